// Starting FFmpeg: a child process from a program path and an argument
// vector (never a shell), standard input and output on the null device,
// standard error a pipe that the parent reads. process_posix.cpp and
// process_windows.cpp supply it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// How a child ended, or that waiting for it failed.
struct childExit {
    bool waitFailed = false;        // the wait itself failed: see message
    std::optional<std::uint32_t> exitCode;  // set when the child exited by itself
    std::optional<int> signal;      // set when a signal ended the child
    std::string message;            // the platform's text for this outcome

    bool success() const { return !waitFailed && exitCode && *exitCode == 0; }
};

class childProcess {
public:
    childProcess() = default;
    childProcess(childProcess&& other) noexcept;
    childProcess& operator=(childProcess&& other) noexcept;
    childProcess(const childProcess&) = delete;
    childProcess& operator=(const childProcess&) = delete;
    // Closes the pipe and, if the child was not waited for yet, waits for it.
    ~childProcess();

    // Reads standard error: bytes read, 0 at its end, negative on an error.
    long readStderr(char* buffer, std::size_t size);

    // Closes the read end of the pipe, then waits for the child once.
    childExit wait();

    std::intptr_t pid = 0;    // process id (or handle)
    int stderrFd = -1;        // read end of the pipe
    bool waited = false;
};

// Starts the program. The error text is the platform's own (no such file,
// not executable, ...).
std::expected<childProcess, std::string> startChild(const std::string& program,
                                                    const std::vector<std::string>& args);
