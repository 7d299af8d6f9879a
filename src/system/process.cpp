#include "system/process.h"

childProcess::childProcess(childProcess&& other) noexcept : pid(other.pid), pipeFd(other.pipeFd), waited(other.waited) {
    other.pid = 0;
    other.pipeFd = -1;
    other.waited = true;
}

childProcess& childProcess::operator=(childProcess&& other) noexcept {
    if (this != &other) {
        if (pipeFd >= 0 || (pid != 0 && !waited)) wait();
        pid = other.pid;
        pipeFd = other.pipeFd;
        waited = other.waited;
        other.pid = 0;
        other.pipeFd = -1;
        other.waited = true;
    }
    return *this;
}

childProcess::~childProcess() {
    if (pipeFd >= 0 || (pid != 0 && !waited)) wait();
}
