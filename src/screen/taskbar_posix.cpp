// Terminals have no taskbar button of their own: the title says it all.
#include "screen/taskbar.h"

void TaskbarClose::operator()(TaskbarButton*) const {}

Taskbar openConsoleTaskbar(const Console&) { return nullptr; }

Taskbar openTaskbar(std::intptr_t) { return nullptr; }

void showTaskbarProgress(TaskbarButton*, double) {}

void showTaskbarError(TaskbarButton*) {}

void clearTaskbar(TaskbarButton*) {}
