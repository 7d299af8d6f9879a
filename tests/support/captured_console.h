// Points stdConsole at a pipe for the life of the object, so that a test can
// read back exactly what the tool printed; the console is given back
// (restoreConsole) when it ends.
#pragma once

#include <string>
#include <vector>

#include "screen/console.h"

struct CapturedConsole {
    // real: behave as a real console (colours and title as escapes), else as
    // redirected output.
    explicit CapturedConsole(bool real);
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    // Everything printed since the last take.
    std::string take();

    int fds[2] = {-1, -1};
    Console saved;
};

// The printed text as lines; a test fails when it does not end with a line break.
std::vector<std::string> printedLines(const std::string& text);
