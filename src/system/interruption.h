// Ctrl+C, Ctrl+Break, closing the console window, SIGINT, SIGTERM and SIGHUP.
// While a batch runs, an interruption is only recorded and every running
// child is stopped (asked politely first on POSIX, killed if it has not gone
// within half a second); the batch driver notices the record, cleans up and
// ends the process with endInterrupted. Outside a batch the console is given
// back and the process ends at once, as it would on that signal.
// interruption_posix.cpp and interruption_windows.cpp supply it.
#pragma once

#include <cstddef>
#include <cstdint>

// Called by a handler that ends the process outside a batch, to give the
// console back first; it must be async-signal-safe.
using ConsoleRestorer = void (*)();

// Installs the handlers; once, before anything that starts a child.
void installInterruptHandlers(ConsoleRestorer restore);

// Marks the span in which interruptions are recorded instead of ending the
// process at once.
class InterruptibleBatch {
public:
    InterruptibleBatch();
    ~InterruptibleBatch();
    InterruptibleBatch(const InterruptibleBatch&) = delete;
    InterruptibleBatch& operator=(const InterruptibleBatch&) = delete;
};

// Whether an interruption was recorded.
bool interrupted();

// Every running child is known here, so that an interruption can stop them
// all. A child is added right after it starts and removed once it has exited
// and before it is reaped (the id is never reused while listed). Adding a
// child after an interruption was recorded stops it at once.
// The list grows as needed; reserving room for the batch's children before it
// starts spares the growth while children start.
void reserveRunningChildren(std::size_t count);
void addRunningChild(std::intptr_t pid);
void removeRunningChild(std::intptr_t pid);

// Ends the process the way a console program ends on the recorded
// interruption: on POSIX the signal again with its default action, on
// Windows exit code 0xC000013A (STATUS_CONTROL_C_EXIT).
[[noreturn]] void endInterrupted();
