// Signals: the handlers touch only sig_atomic_t and lock-free atomics and call
// only kill, setitimer, sigaction, raise and write (through the console restorer).
#include "system/interruption.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

consoleRestorer restorer = nullptr;

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// More than the batch ever runs at once; a slot holds a pid or 0.
constexpr int childSlots = 64;
std::atomic<pid_t> children[childSlots];

volatile sig_atomic_t recorded = 0;  // the first stop signal
std::atomic<int> batchDepth{0};

void signalChildren(int sig) {
    for (auto& slot : children) {
        pid_t pid = slot.load();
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
    if (recorded == 0) recorded = sig;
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

void installInterruptHandlers(consoleRestorer restore) {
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

interruptibleBatch::interruptibleBatch() { batchDepth.fetch_add(1); }

interruptibleBatch::~interruptibleBatch() { batchDepth.fetch_sub(1); }

bool interrupted() { return recorded != 0; }

void addRunningChild(std::intptr_t pid) {
    for (auto& slot : children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, static_cast<pid_t>(pid))) break;
    }
    // A stop that came before the child was listed reaches it now.
    if (recorded != 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        armKill();
    }
}

void removeRunningChild(std::intptr_t pid) {
    for (auto& slot : children) {
        pid_t listed = static_cast<pid_t>(pid);
        if (slot.compare_exchange_strong(listed, 0)) break;
    }
}

void endInterrupted() {
    int sig = recorded != 0 ? static_cast<int>(recorded) : SIGINT;
    dieBy(sig);
}
