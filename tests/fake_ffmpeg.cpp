// A stand-in for FFmpeg. Each setting comes from FAKE_FFMPEG_<KEY>, or from a
// line KEY=VALUE in "<input>.fake" (the input is the argument after "-i"),
// which wins; a line KEY@WORD=VALUE wins over both, but only in a run that
// has WORD among its arguments ("EXIT@copy=1", "SLEEP_MS@0:a:0=30000").
// In this order it:
//   IGNORE_STOP     (any value) ignores SIGINT and SIGTERM, as a stuck FFmpeg;
//   ARGS_LOG        appends every argument on its own line, then "--end--";
//   MARK            creates that file;
//   WAIT            waits up to 30 s for that file to exist, and fails
//                   without it;
//   STDERR          writes the text to standard error (\n \r \t \\ \xNN);
//   STDERR_FILE     copies that file's bytes to standard error;
//   PROGRESS_LINES  writes a Duration line, then N "time=" lines ending in CR;
//   OUTPUT          write (default, 4096 bytes) | empty | none | copy (the input)
//                   to every output named after "-f <format>" (not null),
//                   else to the last argument;
//   WAIT_FOR        waits up to 60 s for that file to exist (another job's
//                   landed output, say);
//   SLEEP_MS        sleeps;
//   SIGNAL          raises that signal; otherwise exits with EXIT (default 0).
// TIMES_LOG appends "<input> <start> <end>" (monotonic clock, nanoseconds)
// just before it exits by itself.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> settings;

std::string setting(const std::string& key, const std::string& fallback = "") {
    auto found = settings.find(key);
    return found == settings.end() ? fallback : found->second;
}

void loadSettings(const std::string& input, const std::set<std::string>& args) {
    for (const char* key : {"STDERR", "STDERR_FILE", "EXIT", "OUTPUT", "SIGNAL", "ARGS_LOG", "PROGRESS_LINES",
                            "SLEEP_MS", "IGNORE_STOP", "TIMES_LOG", "MARK", "WAIT", "WAIT_FOR"}) {
        if (const char* value = std::getenv(("FAKE_FFMPEG_" + std::string(key)).c_str())) settings[key] = value;
    }
    if (input.empty()) return;
    std::ifstream sidecar(input + ".fake");
    std::string line;
    std::map<std::string, std::string> ruling;
    while (std::getline(sidecar, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        auto at = key.find('@');
        if (at == std::string::npos) {
            settings[key] = line.substr(equals + 1);
        } else if (args.count(key.substr(at + 1))) {
            ruling[key.substr(0, at)] = line.substr(equals + 1);
        }
    }
    for (auto& [key, value] : ruling) settings[key] = value;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == 't')
            out += '\t';
        else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void writeProgress(long lines) {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    std::fputs("  Duration: 00:01:00.00, start: 0.000000, bitrate: 1 kb/s\n", stderr);
    for (long i = 0; i < lines; ++i) {
        std::fprintf(stderr, "size=  1kB time=00:00:%02ld.%02ld bitrate= 1kbits/s speed=12.3x\r", (i / 100) % 60,
                     i % 100);
    }
    std::fflush(stderr);
}

long long monotonicNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const long long started = monotonicNanos();
    std::string input;
    std::vector<std::string> outputs;
    std::set<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-i" && i + 1 < argc && input.empty()) input = argv[i + 1];
        if (i >= 3 && std::string(argv[i - 2]) == "-f" && std::string(argv[i - 1]) != "null")
            outputs.push_back(argv[i]);
        args.insert(argv[i]);
    }
    if (outputs.empty() && argc > 1) outputs.push_back(argv[argc - 1]);
    loadSettings(input, args);
    if (!setting("IGNORE_STOP").empty()) {
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
    }

    if (auto log = setting("ARGS_LOG"); !log.empty()) {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        out << "--end--\n";
    }
    if (auto mark = setting("MARK"); !mark.empty()) writeFile(mark, "");
    if (auto other = setting("WAIT"); !other.empty()) {
        for (int i = 0; i < 3000 && !std::ifstream(other); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!std::ifstream(other)) {
            std::fputs("the other run never came\n", stderr);
            return 1;
        }
    }
    std::string text = unescape(setting("STDERR"));
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (auto file = setting("STDERR_FILE"); !file.empty()) {
        std::string bytes = readFile(file);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    }
    // Out before anything slow, as FFmpeg's lines are: a C runtime may
    // buffer standard error on a pipe.
    std::fflush(stderr);
    if (auto lines = setting("PROGRESS_LINES"); !lines.empty()) writeProgress(std::stol(lines));

    std::string mode = setting("OUTPUT", "write");
    for (const std::string& output : outputs) {
        if (mode == "write")
            writeFile(output, std::string(4096, 'm'));
        else if (mode == "empty")
            writeFile(output, "");
        else if (mode == "copy")
            writeFile(output, readFile(input));
    }

    if (auto other = setting("WAIT_FOR"); !other.empty()) {
        for (int i = 0; i < 6000 && !std::ifstream(other); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (auto ms = setting("SLEEP_MS"); !ms.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(ms)));
    std::fflush(stderr);
    if (auto log = setting("TIMES_LOG"); !log.empty()) {
        std::ofstream(log, std::ios::app) << input << ' ' << started << ' ' << monotonicNanos() << '\n';
    }
    if (auto sig = setting("SIGNAL"); !sig.empty()) {
        std::signal(std::stoi(sig), SIG_DFL);
        std::raise(std::stoi(sig));
    }
    return std::atoi(setting("EXIT", "0").c_str());
}
