// A terminal's width comes from TIOCGWINSZ; SIGWINCH says when to ask again.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "screen/console_width.h"

namespace {

volatile std::sig_atomic_t resized = 1;
bool watching = false;
int cachedFd = -1;
int cachedColumns = 0;

void onResize(int) { resized = 1; }

void watchResizes() {
    if (watching) return;
    watching = true;
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    // Reads of FFmpeg's pipe and of the answers carry on through a resize.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

}  // namespace

int consoleColumns(const Console& c) {
    if (!c.isConsole || c.h == 0) return 0;
    watchResizes();
    const int fd = static_cast<int>(c.h);
    if (resized || fd != cachedFd) {
        resized = 0;
        cachedFd = fd;
        winsize size{};
        cachedColumns = ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return cachedColumns;
}
