// On POSIX a real console is a terminal on standard output; colours and the
// title are terminal escapes.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.h"
#include "screen/console.h"
#include "screen/console_platform.h"

namespace {

bool writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// What restoring has to undo; a signal handler reads them.
volatile sig_atomic_t colourSet = 0;
volatile sig_atomic_t titlePushed = 0;

}  // namespace

void platformStartUp() {
    // A reader that went away must not kill the tool mid-batch; writes then
    // just fail, which print ignores.
    ::signal(SIGPIPE, SIG_IGN);
}

std::intptr_t stdOutputConsole() { return ::isatty(1) ? 1 : 0; }

bool platformWriteConsole(std::intptr_t h, std::string_view text) {
    return writeFully(static_cast<int>(h), sanitizeUTF8(text));
}

void platformSetColor(std::intptr_t h, int code) {
    const char* escape = "\x1b[0m";
    switch (code) {
        case colorRed: escape = "\x1b[91m"; break;
        case colorGreen: escape = "\x1b[92m"; break;
        case colorYellow: escape = "\x1b[93m"; break;
        default: break;
    }
    writeFully(static_cast<int>(h), escape);
    colourSet = code == colorRed || code == colorGreen || code == colorYellow;
}

void platformSetTitle(std::intptr_t h, std::string_view text) {
    // A NUL ends the title, as it would for the system's title call.
    std::string_view title = text.substr(0, text.find('\0'));
    std::string escape;
    if (!titlePushed) {
        // The xterm title stack keeps the user's title for the way out.
        escape = "\x1b[22;0t";
        titlePushed = 1;
    }
    escape += "\x1b]0;";
    escape += sanitizeUTF8(title);
    escape += '\x07';
    writeFully(static_cast<int>(h), escape);
}

bool platformUsesEscapes() { return true; }

bool platformTabProgress(std::intptr_t h, std::string_view sequence) {
    return writeFully(static_cast<int>(h), sequence);
}

void platformRestoreConsole(std::intptr_t h) {
    if (colourSet) {
        writeFully(static_cast<int>(h), "\x1b[0m");
        colourSet = 0;
    }
    if (titlePushed) {
        writeFully(static_cast<int>(h), "\x1b[23;0t");
        titlePushed = 0;
    }
}

bool platformAlone(std::intptr_t) { return ::getsid(0) == ::getpid(); }

// A session of its own is a terminal that closes with the tool (a tmux pane,
// ssh -t, xterm -e), never a drop: the command there was typed.
bool platformTakesDroppedFiles() { return false; }

void writeBytes(int fd, std::string_view bytes) { writeFully(fd, bytes); }

long readBytes(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}
