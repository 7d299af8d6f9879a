/*
 * Moves and destroys child handles so that one object at a time owns the pipes and the duty to
 * wait.
 */
#include "system/process.h"

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(other.pid), pipeFd(other.pipeFd), errorPipeFd(other.errorPipeFd), waited(other.waited) {
    other.pid = 0;
    other.pipeFd = -1;
    other.errorPipeFd = -1;
    other.waited = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is waited for before its fields are overwritten, or its pipes and
        // process would leak; this blocks until that child ends.
        if (pipeFd >= 0 || errorPipeFd >= 0 || (pid != 0 && !waited)) wait();
        pid = other.pid;
        pipeFd = other.pipeFd;
        errorPipeFd = other.errorPipeFd;
        waited = other.waited;
        other.pid = 0;
        other.pipeFd = -1;
        other.errorPipeFd = -1;
        other.waited = true;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pipeFd >= 0 || errorPipeFd >= 0 || (pid != 0 && !waited)) wait();
}
