// The progress shown on the program's taskbar button (Windows), through the
// shell's ITaskbarList3. Where there is no such button, or the system does
// not offer the interface, there is no taskbar and every call does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "screen/console.h"

struct TaskbarButton;
struct TaskbarClose {
    void operator()(TaskbarButton* button) const;
};
using Taskbar = std::unique_ptr<TaskbarButton, TaskbarClose>;

// The button of the console's window, only when the console is the tool's
// own (started by a double-click or a drop): in a shared window the button
// belongs to the shell that started the tool. Null otherwise.
Taskbar openConsoleTaskbar(const Console& c);

// The button of a given window (a platform window handle); null for 0.
Taskbar openTaskbar(std::intptr_t window);

// A fraction done in [0, 1].
void showTaskbarProgress(TaskbarButton* button, double fraction);
// The error state (red), keeping the fraction shown.
void showTaskbarError(TaskbarButton* button);
// No progress at all.
void clearTaskbar(TaskbarButton* button);
