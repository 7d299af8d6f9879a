#include "captured_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

CapturedConsole::CapturedConsole(bool real) {
    if (pipe(fds) == 0) fcntl(fds[0], F_SETFL, O_NONBLOCK);
    saved = stdConsole;
    stdConsole = Console{fds[1], real ? fds[1] : 0, real};
}

CapturedConsole::~CapturedConsole() {
    // What a test left on the console (colour, title, tab) is given back, so
    // that the next test starts from a console as the tool finds it.
    restoreConsole();
    stdConsole = saved;
    close(fds[0]);
    close(fds[1]);
}

std::string CapturedConsole::take() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

std::vector<std::string> printedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "output ends without a line break";
    return lines;
}
