// The one line at the foot of the console that redraws itself in place: the
// progress of a conversion or of a download. Whoever shows something there
// goes through one statusLine, and so does every other line printed while it
// is shown: the line is erased, the text printed, and the line drawn again
// below it, so nothing is ever glued onto it.
//
// The line never wraps. It is never wider than the console's width - 1
// columns (the last column would move the cursor to the next row on some
// consoles): a line is made of parts, and when it does not fit, parts are
// dropped by their rank, highest first; the parts of rank 0 stay, and are cut
// at the limit only when they alone are too wide. A line that fits is
// written exactly as its parts give it. Off a real console nothing is drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"

struct LinePart {
    std::string text;
    int dropRank = 0;  // dropped before every part of a lower rank; 0 never
};

struct StatusText {
    std::vector<LinePart> parts;
    // The text ends in fill of its own that covers a shorter redraw: it is
    // padded only when parts had to be dropped. Otherwise a narrower redraw
    // is padded to cover the widest line shown since the last erase.
    bool fillsItself = false;
};

// The parts joined, all of them.
std::string wholeText(const StatusText& line);

// The parts that fit in `limit` columns, joined; all of them when limit is 0
// (no limit known).
std::string fitText(const StatusText& line, int limit);

struct StatusLine {
    StatusLine() = default;
    // A status line on that console, as wide as the console is.
    explicit StatusLine(const Console& console);

    const Console* out = &stdConsole;
    int (*columnsOf)(const Console&) = nullptr;  // the console's width; 0 unknown
    std::optional<StatusText> shown;             // what is on screen, to draw again
    int lastWidth = 0;                           // columns the line on screen covers, fill included; 0 none

    bool enabled() const { return out->isTerminal(); }
    // The widest a line may be; 0 when the width is unknown.
    int limit() const;

    // Draws the line in place of the one shown ("\r", the text, fill).
    void show(const StatusText& line);
    // Takes the line off the screen ("\r", spaces, "\r") and forgets it.
    // atLeast: columns to blank even if less was shown.
    void erase(int atLeast = 0);
    // Prints whole lines above the status line: off, print, on again.
    void printAbove(std::string_view lines);
    // For a caller that prints by other means (coloured lines): hide takes
    // the line off the screen but keeps it, redraw puts it back.
    void hide();
    void redraw();
};

// The status line of stdConsole, shared by everything that draws there.
StatusLine& screenStatus();
