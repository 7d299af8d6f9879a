// Console control events arrive on a thread of their own that the system
// starts. Children are ended with TerminateProcess: they run without a
// console of their own to take a polite Ctrl+C. For a closed window the
// system ends the process as soon as the handler returns, so the handler
// waits there while the batch driver cleans up and ends the process.
#include "system/interruption.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

ConsoleRestorer restorer = nullptr;

constexpr UINT controlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr DWORD cleanupWaitMs = 4000;      // the system allows about five seconds

std::mutex childrenLock;
std::vector<HANDLE> children;

// Read by the worker threads; the handler runs on a thread of its own.
std::atomic<bool> recorded{false};
std::atomic<int> batchDepth{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void terminateChildren() {
    std::lock_guard<std::mutex> hold(childrenLock);
    for (HANDLE child : children) TerminateProcess(child, controlCExit);
}

BOOL WINAPI onControl(DWORD) {
    recorded = true;
    terminateChildren();
    if (batchDepth.load() == 0) {
        if (restorer != nullptr) restorer();
        ExitProcess(controlCExit);
    }
    // endInterrupted ends the process, this thread with it, long before.
    Sleep(cleanupWaitMs);
    return TRUE;
}

}  // namespace

void installInterruptHandlers(ConsoleRestorer restore) {
    restorer = restore;
    SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptibleBatch::InterruptibleBatch() { batchDepth.fetch_add(1); }

InterruptibleBatch::~InterruptibleBatch() { batchDepth.fetch_sub(1); }

bool interrupted() { return recorded.load(); }

void reserveRunningChildren(std::size_t count) {
    std::lock_guard<std::mutex> hold(childrenLock);
    children.reserve(count);
}

void addRunningChild(std::intptr_t pid) {
    HANDLE child = reinterpret_cast<HANDLE>(pid);
    {
        std::lock_guard<std::mutex> hold(childrenLock);
        children.push_back(child);
    }
    if (recorded.load()) TerminateProcess(child, controlCExit);
}

void removeRunningChild(std::intptr_t pid) {
    HANDLE child = reinterpret_cast<HANDLE>(pid);
    std::lock_guard<std::mutex> hold(childrenLock);
    std::erase(children, child);
}

void endInterrupted() { ExitProcess(controlCExit); }
