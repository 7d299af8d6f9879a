#include "system/process.h"

childProcess::childProcess(childProcess&& other) noexcept
    : pid(other.pid), stderrFd(other.stderrFd), waited(other.waited) {
    other.pid = 0;
    other.stderrFd = -1;
    other.waited = true;
}

childProcess& childProcess::operator=(childProcess&& other) noexcept {
    if (this != &other) {
        if (stderrFd >= 0 || (pid != 0 && !waited)) wait();
        pid = other.pid;
        stderrFd = other.stderrFd;
        waited = other.waited;
        other.pid = 0;
        other.stderrFd = -1;
        other.waited = true;
    }
    return *this;
}

childProcess::~childProcess() {
    if (stderrFd >= 0 || (pid != 0 && !waited)) wait();
}
