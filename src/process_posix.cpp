/*
 * Starts a child with its standard error on a pipe, lets the caller read that pipe and reports how
 * the child ended. startChild hands the process id and the read end to a childProcess. The caller
 * should read until readStderr returns 0 and call wait only then, since wait closes the pipe
 * before it waits and unread output is lost.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Closes a descriptor on every way out of startChild.
struct fdGuard {
    int fd = -1;
    ~fdGuard() {
        if (fd >= 0) ::close(fd);
    }
    // Gives up ownership: with fd back at -1 the destructor closes nothing.
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

struct spawnActions {
    posix_spawn_file_actions_t actions;
    spawnActions() { posix_spawn_file_actions_init(&actions); }
    ~spawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct spawnAttributes {
    posix_spawnattr_t attributes;
    spawnAttributes() { posix_spawnattr_init(&attributes); }
    ~spawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

std::string startError(const std::string& program, int error) {
    return "无法启动 " + program + ": " + std::strerror(error);
}

std::string signalText(int sig) {
    // Both calls return null for a number they do not know, and the text then falls back to the
    // number; signal 9 reads "SIGKILL" with its description.
    const char* abbrev = sigabbrev_np(sig);
    const char* description = sigdescr_np(sig);
    std::string text = "被信号 ";
    text += abbrev ? std::string("SIG") + abbrev : std::to_string(sig);
    text += " 终止";
    if (description) {
        text += "（";
        text += description;
        text += "）";
    }
    return text;
}

}  // namespace

long childProcess::readStderr(char* buffer, std::size_t size) {
    // After wait the descriptor is -1, so a late read reports an error, not an end.
    if (stderrFd < 0) return -1;
    for (;;) {
        ssize_t n = ::read(stderrFd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

childExit childProcess::wait() {
    // Closed before the wait: a child blocked on a full pipe then gets a write error or SIGPIPE,
    // where otherwise both sides would wait for ever.
    if (stderrFd >= 0) {
        ::close(stderrFd);
        stderrFd = -1;
    }
    childExit result;
    if (pid <= 0 || waited) {
        result.waitFailed = true;
        result.message = "等待子进程失败: 没有可等待的子进程";
        return result;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (got < 0 && errno == EINTR);
    // Set even when waitpid failed, so a later call does not wait on an id the system may have
    // reused.
    waited = true;
    if (got < 0) {
        result.waitFailed = true;
        result.message = std::string("等待子进程失败: ") + std::strerror(errno);
    } else if (WIFEXITED(status)) {
        result.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
        result.message = "退出码 " + std::to_string(*result.exitCode);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.message = signalText(*result.signal);
    } else {
        result.waitFailed = true;
        result.message = "等待子进程失败: 无法识别的子进程状态 " + std::to_string(status);
    }
    return result;
}

std::expected<childProcess, std::string> startChild(const std::string& program,
                                                    const std::vector<std::string>& args) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string("无法创建管道: ") + std::strerror(errno));
    fdGuard readEnd{ends[0]};
    // The guard closes this end when the function returns; while the parent held it open,
    // readStderr would never see the end.
    fdGuard writeEnd{ends[1]};

    spawnActions files;
    int rc = posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, so only descriptor 2 survives.
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&files.actions, writeEnd.fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Descriptors this process was handed without close-on-exec (a test
    // runner's log, a parent's pipe) stay here too, as on Windows.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
#endif
    if (rc != 0) return std::unexpected(startError(program, rc));

    // The child starts with default signal handling and nothing blocked,
    // whatever this process changed for itself.
    spawnAttributes attributes;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    // The two signal sets take effect only with these flags.
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    // The pointers borrow from program and args, which outlive the call; the two extra places are
    // for argv[0] and the closing null that posix_spawn needs.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    rc = posix_spawn(&pid, program.c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
    if (rc != 0) return std::unexpected(startError(program, rc));

    childProcess child;
    child.pid = pid;
    // Released only after the spawn succeeded; on the failures above the guards close both ends.
    child.stderrFd = readEnd.release();
    return child;
}
