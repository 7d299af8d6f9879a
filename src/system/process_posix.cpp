#include "system/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/error_text.h"
#include "system/interruption.h"

extern char** environ;

namespace {

// Closes a descriptor on every way out of startChild.
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Blocks every signal for its lifetime: a handler of ours must never run in
// the child between fork and exec.
struct SignalsBlocked {
    sigset_t before;
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

std::string startError(const std::string& program, int error) { return errnoFailure(opStart, program, error); }

std::string signalText(int sig) {
    const std::string name = signalName(sig);
    const char* description = sigdescr_np(sig);
    std::string text = "被信号 ";
    text += name.empty() ? std::to_string(sig) : name;
    text += " 终止";
    if (description) {
        text += "（";
        text += description;
        text += "）";
    }
    return text;
}

}  // namespace

std::string signalName(int number) {
    const char* abbrev = sigabbrev_np(number);
    return abbrev ? std::string("SIG") + abbrev : std::string();
}

long ChildProcess::readPipe(char* buffer, std::size_t size) {
    if (pipeFd < 0) return -1;
    for (;;) {
        ssize_t n = ::read(pipeFd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

// The id cannot have been reused: the child is only reaped by wait().
void ChildProcess::stop() {
    if (pid > 0 && !waited) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

ChildExit ChildProcess::wait() {
    for (int* fd : {&pipeFd, &errorPipeFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    ChildExit result;
    if (pid <= 0 || waited) {
        result.waitFailed = true;
        result.message = noChildToWait;
        return result;
    }
    // Listed until it has exited, unlisted before it is reaped: an
    // interruption never signals a process id that was reused meanwhile.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    removeRunningChild(pid);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (got < 0 && errno == EINTR);
    waited = true;
    if (got < 0) {
        result.waitFailed = true;
        result.message = std::string(opWait) + ": " + errnoText(errno);
    } else if (WIFEXITED(status)) {
        result.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
        result.message = "退出码 " + std::to_string(*result.exitCode);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.message = signalText(*result.signal);
    } else {
        result.waitFailed = true;
        result.message = std::string(opWait) + ": 无法识别的子进程状态 " + std::to_string(status);
    }
    return result;
}

namespace {

bool moveTo(int fd, int target) {
    while (::dup2(fd, target) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void closeFrom(int first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 ? limit : 65536); ++fd) ::close(fd);
}

// Above the standard numbers, so that no dup2 below closes it by accident.
int aboveStandard(int fd) {
    if (fd > 2) return fd;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Between fork and exec: async-signal-safe calls only. A failure is sent
// back as errno through the close-on-exec report pipe.
[[noreturn]] void becomeChild(const char* program, char* const* argv, int pipeEnd, int errorEnd, ChildPipe piped,
                              int report, pid_t parent) {
    report = aboveStandard(report);
    auto fail = [&report](int error) {
        [[maybe_unused]] auto n = ::write(report, &error, sizeof error);
        ::_exit(127);
    };
    // Dies with this process, even by SIGKILL; the parent may be gone already.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);

    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);

    int null = aboveStandard(::open("/dev/null", O_RDWR | O_CLOEXEC));
    pipeEnd = aboveStandard(pipeEnd);
    if (null < 0 || pipeEnd < 0 || report < 0) fail(errno);
    if (piped == ChildPipe::standardOutputAndError) {
        errorEnd = aboveStandard(errorEnd);
        if (errorEnd < 0) fail(errno);
    }
    const bool capture = piped != ChildPipe::standardError;
    const int otherStream = piped == ChildPipe::standardOutputAndError ? errorEnd : null;
    if (!moveTo(null, 0) || !moveTo(pipeEnd, capture ? 1 : 2) || !moveTo(otherStream, capture ? 2 : 1)) fail(errno);
    // Descriptors this process was handed without close-on-exec (a test
    // runner's log, a parent's pipe) stay here too, as on Windows. The report
    // pipe moves to 3 and closes with the exec.
    if (report != 3) {
        if (::dup3(report, 3, O_CLOEXEC) < 0) fail(errno);
        report = 3;
    }
    closeFrom(4);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, environ);
    fail(errno);
    ::_exit(127);
}

}  // namespace

std::expected<ChildProcess, std::string> startChild(const std::string& program, const std::vector<std::string>& args,
                                                    ChildPipe piped) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(opPipe) + ": " + errnoText(errno));
    FdGuard readEnd{ends[0]};
    FdGuard writeEnd{ends[1]};
    int reportEnds[2];
    if (::pipe2(reportEnds, O_CLOEXEC) != 0) return std::unexpected(std::string(opPipe) + ": " + errnoText(errno));
    FdGuard reportRead{reportEnds[0]};
    FdGuard reportWrite{reportEnds[1]};
    FdGuard errorRead, errorWrite;
    if (piped == ChildPipe::standardOutputAndError) {
        int errorEnds[2];
        if (::pipe2(errorEnds, O_CLOEXEC) != 0) return std::unexpected(std::string(opPipe) + ": " + errnoText(errno));
        errorRead.fd = errorEnds[0];
        errorWrite.fd = errorEnds[1];
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_t pid;
    {
        SignalsBlocked quiet;
        pid = ::fork();
        if (pid == 0) {
            becomeChild(program.c_str(), argv.data(), writeEnd.fd, errorWrite.fd, piped, reportWrite.fd, parent);
        }
    }
    if (pid < 0) return std::unexpected(startError(program, errno));
    addRunningChild(pid);
    ::close(reportWrite.release());
    ::close(writeEnd.release());
    if (errorWrite.fd >= 0) ::close(errorWrite.release());

    ChildProcess child;
    child.pid = pid;
    child.pipeFd = readEnd.release();
    child.errorPipeFd = errorRead.release();

    int error = 0;
    ssize_t got;
    do {
        got = ::read(reportRead.fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error)) {
        child.wait();
        return std::unexpected(startError(program, error));
    }
    return child;
}
