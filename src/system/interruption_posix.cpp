// Signals: the handlers touch only lock-free atomics and call only kill,
// setitimer, sigaction, raise and write (through the console restorer).
#include "system/interruption.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

ConsoleRestorer restorer = nullptr;

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The running children, a slot each (a pid or 0). The handlers only read the
// published table; a table is replaced by a larger one outside them and the
// old one is kept, so that a handler still reading it reads valid memory.
struct ChildTable {
    std::unique_ptr<std::atomic<pid_t>[]> slots;
    std::size_t size = 0;
};
std::mutex tablesLock;
std::vector<ChildTable> tables;  // every table made; the last is published
std::atomic<std::atomic<pid_t>*> childSlots{nullptr};
std::atomic<std::size_t> childSlotCount{0};

// Publishes a table of at least count slots holding the listed children.
// Called with tablesLock held.
void growTo(std::size_t count) {
    if (count <= childSlotCount.load()) return;
    ChildTable grown{std::make_unique<std::atomic<pid_t>[]>(count), count};
    for (std::size_t i = 0; i < count; ++i) grown.slots[i].store(0);
    std::atomic<pid_t>* current = childSlots.load();
    const std::size_t currentCount = childSlotCount.load();
    for (std::size_t i = 0; i < currentCount; ++i) grown.slots[i].store(current[i].load());
    // The count goes up only after the larger table is in place.
    childSlots.store(grown.slots.get());
    childSlotCount.store(count);
    tables.push_back(std::move(grown));
}

// The first stop signal. Worker threads read it too: an atomic, and a
// lock-free one, or the handler could not touch it safely.
std::atomic<int> recorded{0};
std::atomic<int> batchDepth{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<std::atomic<pid_t>*>::is_always_lock_free);

void signalChildren(int sig) {
    // The count first: a table is published before its larger count, so the
    // table read next has at least that many slots.
    const std::size_t count = childSlotCount.load();
    std::atomic<pid_t>* slots = childSlots.load();
    for (std::size_t i = 0; i < count; ++i) {
        pid_t pid = slots[i].load();
        if (pid > 0) ::kill(pid, sig);
    }
}

// A child that ignores the polite stop is killed half a second later.
void onAlarm(int) { signalChildren(SIGKILL); }

void armKill() {
    itimerval once{};
    once.it_value.tv_usec = 500'000;
    ::setitimer(ITIMER_REAL, &once, nullptr);
}

[[noreturn]] void dieBy(int sig) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);  // the default action of these signals ends the process
}

void onStop(int sig) {
    int none = 0;
    recorded.compare_exchange_strong(none, sig);
    signalChildren(SIGTERM);
    if (batchDepth.load() > 0) {
        armKill();
        return;
    }
    // No batch to wind down: nothing of the user's is being written.
    signalChildren(SIGKILL);
    if (restorer != nullptr) restorer();
    dieBy(sig);
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);  // one handler at a time
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
}

}  // namespace

void installInterruptHandlers(ConsoleRestorer restore) {
    restorer = restore;
    for (int sig : stopSignals) {
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        struct sigaction current {};
        ::sigaction(sig, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        handle(sig, onStop);
    }
    handle(SIGALRM, onAlarm);
}

InterruptibleBatch::InterruptibleBatch() { batchDepth.fetch_add(1); }

InterruptibleBatch::~InterruptibleBatch() { batchDepth.fetch_sub(1); }

bool interrupted() { return recorded.load() != 0; }

void reserveRunningChildren(std::size_t count) {
    std::lock_guard<std::mutex> hold(tablesLock);
    growTo(count);
}

void addRunningChild(std::intptr_t pid) {
    {
        std::lock_guard<std::mutex> hold(tablesLock);
        bool listed = false;
        while (!listed) {
            std::atomic<pid_t>* slots = childSlots.load();
            const std::size_t count = childSlotCount.load();
            for (std::size_t i = 0; i < count && !listed; ++i) {
                pid_t empty = 0;
                listed = slots[i].compare_exchange_strong(empty, static_cast<pid_t>(pid));
            }
            if (!listed) growTo(std::max<std::size_t>(2 * count, 16));
        }
    }
    // A stop that came before the child was listed reaches it now.
    if (recorded.load() != 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        armKill();
    }
}

void removeRunningChild(std::intptr_t pid) {
    std::lock_guard<std::mutex> hold(tablesLock);
    std::atomic<pid_t>* slots = childSlots.load();
    const std::size_t count = childSlotCount.load();
    for (std::size_t i = 0; i < count; ++i) {
        pid_t listed = static_cast<pid_t>(pid);
        if (slots[i].compare_exchange_strong(listed, 0)) break;
    }
}

void endInterrupted() {
    const int sig = recorded.load();
    dieBy(sig != 0 ? sig : SIGINT);
}
