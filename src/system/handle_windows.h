// An owned Windows handle, closed on every way out.
#pragma once

#include <windows.h>

// Owns a handle (a file, a volume, a pipe end, a thread) and closes it when
// it goes away. Both of the system's "no handle" values, nullptr and
// INVALID_HANDLE_VALUE, mean that it owns none.
struct HandleGuard {
    HANDLE h = nullptr;
    HandleGuard() = default;
    explicit HandleGuard(HANDLE handle) : h(handle) {}
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    ~HandleGuard() {
        if (valid()) CloseHandle(h);
    }
    bool valid() const { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    // Hands the handle over: the guard closes nothing then.
    HANDLE release() {
        HANDLE handle = h;
        h = nullptr;
        return handle;
    }
};
