// Starting a child process (FFmpeg, the file dialog) from a program path
// and an argument vector (never a shell): standard input on the null device,
// standard error a pipe that the parent reads and standard output on the
// null device, or the other way round to capture what a dialog prints, or
// each on a pipe of its own to hear a dialog's answer and its complaints.
// The child inherits no other handle, starts with default signal handling,
// is listed for interruptions while it runs (interruption.h), and dies with
// this process however that ends. process_posix.cpp and process_windows.cpp
// supply it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// How a child ended, or that waiting for it failed.
struct ChildExit {
    bool waitFailed = false;                // the wait itself failed: see message
    std::optional<std::uint32_t> exitCode;  // set when the child exited by itself
    std::optional<int> signal;              // set when a signal ended the child
    std::string message;                    // the platform's text for this outcome

    bool success() const { return !waitFailed && exitCode && *exitCode == 0; }
};

// A wait for a child that was never started or was already waited for.
inline constexpr const char* noChildToWait = "等待子进程失败: 没有可等待的子进程";

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Closes the pipe and, if the child was not waited for yet, waits for it.
    ~ChildProcess();

    // Reads the pipe: bytes read, 0 at its end, negative on an error.
    long readPipe(char* buffer, std::size_t size);

    // Closes the read ends of the pipes, then waits for the child once.
    ChildExit wait();

    // Ends the child at once, without the chance to finish what it writes;
    // wait() still reaps it. Nothing happens once it was waited for.
    void stop();

    std::intptr_t pid = 0;  // process id (or handle)
    int pipeFd = -1;        // read end of the pipe (standard error, or standard output when captured)
    int errorPipeFd = -1;   // read end of standard error's own pipe (ChildPipe::standardOutputAndError)
    bool waited = false;
};

// A signal's name as the system's manuals write it ("SIGXFSZ"); empty when
// unknown, and always on Windows, where no signal ends a child.
std::string signalName(int number);

// Which of the child's streams the pipe carries; the other one goes to the
// null device, or with standardOutputAndError to a second pipe (errorPipeFd).
enum class ChildPipe { standardError, standardOutput, standardOutputAndError };

// Starts the program. The error text is the platform's own (no such file,
// not executable, ...).
std::expected<ChildProcess, std::string> startChild(const std::string& program, const std::vector<std::string>& args,
                                                    ChildPipe piped = ChildPipe::standardError);
