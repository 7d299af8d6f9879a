#include "wine_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr auto runLimit = std::chrono::seconds(120);
constexpr int terminalColumns = 120;
constexpr int terminalRows = 60;

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& change : changes) {
        std::string key = change.substr(0, change.find('=')) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(key); });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts) result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

[[noreturn]] void execWine(const std::string& exe, const std::vector<std::string>& args,
                           const wineSettings& settings) {
    if (!settings.cwd.empty() && chdir(settings.cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> argv{WINE_RUN, exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentWith(settings.env);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    execve(argv[0].c_str(), argvPointers.data(), envPointers.data());
    _exit(127);
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool past(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start > runLimit; }

}  // namespace

std::string built(const std::string& name) { return std::string(WINDOWS_BUILD) + "/" + name; }

std::string windowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

scratchFolder::scratchFolder() {
    std::random_device random;
    path = (fs::temp_directory_path() / ("sorbelitune-wine-" + std::to_string(random()))).string();
    fs::create_directories(path);
}

scratchFolder::~scratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string scratchFolder::file(const std::string& name, const std::string& content) const {
    fs::path target = fs::path(path) / name;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    return target.string();
}

std::string scratchFolder::dir(const std::string& name) const {
    fs::path target = fs::path(path) / name;
    fs::create_directories(target);
    return target.string();
}

wineOutcome runWindows(const std::string& exe, const std::vector<std::string>& args, const wineSettings& settings) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execWine(exe, args, settings);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!settings.input.empty()) {
        [[maybe_unused]] auto n = write(in[1], settings.input.data(), settings.input.size());
    }
    close(in[1]);

    wineOutcome outcome;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    auto start = std::chrono::steady_clock::now();
    while (open > 0 && !past(start)) {
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) kill(pid, SIGKILL);
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = exitCodeOf(status);
    return outcome;
}

wineOutcome runWindowsOnTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const wineSettings& settings, const std::vector<typedAnswer>& answers,
                                 terminalScreen* screen) {
    int master = -1, slave = -1;
    winsize size{terminalRows, terminalColumns, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    // Raw before Wine starts: otherwise an early Enter arrives as ^J and is lost.
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);

    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        if (settings.errorsAway) {
            int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 2);
        } else {
            dup2(slave, 2);
        }
        if (slave > 2) close(slave);
        execWine(exe, args, settings);
    }
    close(slave);

    terminalScreen ownScreen(terminalColumns);
    terminalScreen& shown = screen ? *screen : ownScreen;
    wineOutcome outcome;
    std::size_t next = 0;
    auto start = std::chrono::steady_clock::now();
    while (!past(start)) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 500) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the terminal's other side is closed everywhere
        outcome.out.append(buffer, static_cast<size_t>(n));
        shown.feed(std::string_view(buffer, static_cast<size_t>(n)));
        // The screen shows no blanks at the ends of lines.
        auto awaited = [&] {
            std::string_view text = answers[next].waitFor;
            while (text.ends_with(' ')) text.remove_suffix(1);
            return text;
        };
        if (next < answers.size() && shown.text().find(awaited()) != std::string::npos) {
            const typedAnswer& answer = answers[next++];
            if (answer.act) answer.act();
            [[maybe_unused]] auto w = write(master, answer.type.data(), answer.type.size());
        }
    }
    if (past(start)) kill(pid, SIGKILL);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = exitCodeOf(status);
    return outcome;
}

int runLinux(const std::vector<std::string>& argv, std::string* out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<std::string> copy = argv;
        auto p = pointers(copy);
        execvp(p[0], p.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return exitCodeOf(status);
}

std::vector<int> processesWith(const std::vector<std::string>& texts) {
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readFile(entry.path().string() + "/cmdline");
        bool all = !commandLine.empty();
        for (const auto& text : texts) all = all && commandLine.find(text) != std::string::npos;
        if (all) found.push_back(std::stoi(name));
    }
    return found;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}
