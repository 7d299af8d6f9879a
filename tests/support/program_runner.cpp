/*
 * Starts programs in forked children, feeds them input, collects their output and reports how they
 * ended; the rest are helpers for files, clips and limits. Both runners share execIn, which
 * applies the settings inside the child, and one time limit, after which the program is killed.
 * The pipe runner gathers output and errors separately, while the terminal runner keeps one
 * transcript and searches it to decide when to type the next reply.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr auto runLimit = std::chrono::seconds(120);

// "KEY=VALUE" sets a variable, a bare "KEY" removes it. The terminal the
// tests expect comes first: one that takes escapes and has no tab progress,
// whatever terminal the tests themselves run in.
std::vector<std::string> environmentWith(const std::vector<std::string>& testChanges) {
    // Each change first erases the key's old entries and then adds the new one, so later changes
    // win: a test's "TERM=dumb" replaces the default set just before it. The "=" in the key keeps
    // "NO_COLOR" from matching a longer name.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<std::string> changes{"TERM=xterm-256color", "NO_COLOR", "WT_SESSION", "ConEmuANSI"};
    changes.insert(changes.end(), testChanges.begin(), testChanges.end());
    for (const auto& change : changes) {
        std::string key = change.substr(0, change.find('=')) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers lead into the strings of texts, which must outlive the result and stay unchanged.
// The closing null is what execve takes as the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts) result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Runs in the forked child and never returns. Its own failures show as exit codes: 126 for the
// folder, 125 for the user, 127 when the program cannot be executed.
[[noreturn]] void execIn(const std::string& program, const std::vector<std::string>& args,
                         const RunSettings& settings) {
    if (!settings.cwd.empty() && chdir(settings.cwd.c_str()) != 0) _exit(126);
    if (settings.fileSizeLimit >= 0) limitFileSize(settings.fileSizeLimit);
    if (settings.userId >= 0) {
        const auto id = static_cast<uid_t>(settings.userId);
        // Groups go first, because after setuid the process no longer has the right to change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentWith(settings.env);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    // No PATH search takes place, and a relative program path is resolved from the new working
    // folder.
    execve(program.c_str(), argvPointers.data(), envPointers.data());
    _exit(127);
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool pastDeadline(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start > runLimit;
}

}  // namespace

ScratchDir::ScratchDir() {
    std::random_device random;
    path = (fs::temp_directory_path() / ("sorbelitune-test-" + std::to_string(random()))).string();
    fs::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; open them up before removing.
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // The iterator enters a folder only on the next increment, so the folder is already
        // readable by then.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

std::string ScratchDir::file(const std::string& name, const std::string& content) const {
    fs::path target = fs::path(path) / name;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
    return target.string();
}

std::string ScratchDir::dir(const std::string& name) const {
    fs::path target = fs::path(path) / name;
    fs::create_directories(target);
    return target.string();
}

RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args, const RunSettings& settings) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Only the copies on 0, 1 and 2 may remain. A child still holding in[1] would never see
        // the end of its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execIn(program, args, settings);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A program that exits without reading its input would otherwise end the test process through
    // SIGPIPE. The setting stays in force after this call.
    signal(SIGPIPE, SIG_IGN);
    if (!settings.input.empty()) {
        [[maybe_unused]] auto n = write(in[1], settings.input.data(), settings.input.size());
    }
    close(in[1]);

    RunOutcome outcome;
    // Both streams are watched together, so a program that fills one pipe does not block while the
    // other is being waited for.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    auto start = std::chrono::steady_clock::now();
    while (open > 0 && !pastDeadline(start)) {
        if (poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll skips. A hang-up is also read, since data may
            // still be left in the pipe; read then gives 0 at the end.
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
    // A stream is still open here only when the time limit has passed. The kill makes waitpid
    // return, and the exit code becomes -1.
    if (open > 0) kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = exitCodeOf(status);
    return outcome;
}

RunOutcome runProgramOnPty(const std::string& program, const std::vector<std::string>& args,
                           const RunSettings& settings, const std::string& waitFor) {
    std::vector<PtyReply> replies;
    // The input becomes the first reply, so a single mechanism types everything in order.
    if (!settings.input.empty()) replies.push_back({waitFor, settings.input});
    replies.insert(replies.end(), settings.replies.begin(), settings.replies.end());

    int master = -1, slave = -1;
    winsize size{settings.rows, settings.columns, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    termios mode{};
    tcgetattr(slave, &mode);
    if (settings.rawTerminal) {
        cfmakeraw(&mode);  // before the program starts: an early Enter would otherwise arrive as ^J
    } else {
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // keep the program's bytes exactly as written
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    tcsetattr(slave, TCSANOW, &mode);

    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        if (settings.newSession) {
            // Only a session leader without a controlling terminal can take one, so setsid has to
            // precede the ioctl.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        }
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(settings.errorsAway ? open("/dev/null", O_WRONLY) : slave, 2);
        if (slave > 2) close(slave);
        execIn(program, args, settings);
    }
    // While this process held the slave side, reading the master would not fail after the
    // program's end, and the loop below would run to the time limit.
    close(slave);

    RunOutcome outcome;
    std::size_t next = 0, searchFrom = 0;
    // Types each reply whose text has appeared and stops at the first that has not. The search
    // covers the whole transcript, so text split over two reads is found, and it resumes after the
    // last match. With "? " awaited twice in "A? B? ", the first match is at 1, the search goes on
    // from 3 and the second is at 4.
    auto typeDueReplies = [&] {
        while (next < replies.size()) {
            const auto at = outcome.out.find(replies[next].waitFor, searchFrom);
            if (at == std::string::npos) return;
            const std::string& typed = replies[next].type;
            [[maybe_unused]] auto n = write(master, typed.data(), typed.size());
            searchFrom = at + replies[next].waitFor.size();
            ++next;
        }
    };
    typeDueReplies();  // those that wait for nothing
    auto start = std::chrono::steady_clock::now();
    auto killedAt = start;
    while (!pastDeadline(start)) {
        if (settings.killWhen && !outcome.killed && settings.killWhen()) {
            // A negative pid addresses the process group of that number, which exists once the
            // child has called setsid, as newSession makes it do.
            kill(settings.killGroup ? -pid : pid, settings.killSignal);
            killedAt = std::chrono::steady_clock::now();
            outcome.killed = true;
        }
        pollfd fd{master, POLLIN, 0};
        // A kill condition is checked often, to catch a short-lived state.
        if (poll(&fd, 1, settings.killWhen ? 1 : 1000) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once every copy of the terminal's other side is closed
        outcome.out.append(buffer, static_cast<size_t>(n));
        if (settings.onOutput) {
            const std::string typed = settings.onOutput(std::string_view(buffer, static_cast<size_t>(n)));
            [[maybe_unused]] auto w = write(master, typed.data(), typed.size());
        }
        typeDueReplies();
    }
    if (pastDeadline(start)) kill(pid, SIGKILL);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (outcome.killed) {
        outcome.stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    }
    outcome.exitCode = exitCodeOf(status);
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

int inChild(const std::function<int()>& body, const std::function<void(pid_t)>& whileRunning) {
    pid_t child = fork();
    // Leaving through _exit skips the exit handlers and buffered output copied from the parent.
    // The parent gets the raw wait status, to be taken apart with WIFEXITED and its kin.
    if (child == 0) _exit(body());
    if (whileRunning) whileRunning(child);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

void limitFileSize(long long bytes) {
    // An ignored signal and the limit both carry over execve, so a call in execIn also binds the
    // program started there.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

bool makeClip(const std::string& path, double seconds, bool withAudio) {
    // ffmpeg applies options to the next file named, so the sources come first, then the codecs,
    // and the output path last.
    std::string length = std::to_string(seconds);
    std::vector<std::string> args{
        "-hide_banner", "-loglevel", "error", "-y",
        "-f",           "lavfi",     "-i",    "testsrc=size=64x48:rate=10:duration=" + length};
    if (withAudio) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + length});
    }
    args.insert(args.end(), {"-c:v", "mpeg4", "-shortest"});
    if (withAudio) args.insert(args.end(), {"-c:a", "aac"});
    args.push_back(path);
    return runProgram("/usr/bin/ffmpeg", args).exitCode == 0;
}

int countOf(const std::string& text, const std::string& needle) {
    int count = 0;
    // Advancing by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

int modeOf(const std::string& path) {
    struct stat info {};
    // The mask drops the file type: a regular file's 0100644 gives 0644.
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}
