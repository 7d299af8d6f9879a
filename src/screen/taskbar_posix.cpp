// Terminals have no taskbar button of their own: the title says it all.
#include "screen/taskbar.h"

void taskbarClose::operator()(taskbarButton*) const {}

taskbar openConsoleTaskbar(const console&) { return nullptr; }

taskbar openTaskbar(std::intptr_t) { return nullptr; }

void showTaskbarProgress(taskbarButton*, double) {}

void showTaskbarError(taskbarButton*) {}

void clearTaskbar(taskbarButton*) {}
