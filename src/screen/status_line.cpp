/*
 * Draws one line in place and keeps what is needed to remove it and put it back. show fits the
 * text to the console, pads over what the previous line left, and records the line in shown and
 * its covered columns in lastWidth. hide blanks those columns but leaves shown for redraw, while
 * erase clears both.
 */
#include "screen/status_line.h"

#include <algorithm>

#include "base/formatting.h"
#include "base/text.h"
#include "screen/console_width.h"

namespace {

// The longest prefix of text that takes at most `columns` columns; a wide
// character is never split.
std::string cutToColumns(std::string_view text, int columns) {
    int used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedRune d = decodeRune(text, pos);
        const int w = runeWidth(d.rune);
        // Three characters of two columns with a limit of 5: two take 4, the third would make 6,
        // so the text ends at 4 columns.
        if (used + w > columns) break;
        used += w;
        pos += static_cast<std::size_t>(d.length);
    }
    return std::string(text.substr(0, pos));
}

}  // namespace

std::string wholeText(const StatusText& line) {
    std::string text;
    for (const LinePart& part : line.parts) text += part.text;
    return text;
}

std::string fitText(const StatusText& line, int limit) {
    std::string text = wholeText(line);
    if (limit <= 0 || dispWidth(text) <= limit) return text;
    std::vector<LinePart> kept = line.parts;
    for (;;) {
        // Among equal ranks max_element finds the first, so the leftmost part goes first.
        auto highest = std::max_element(kept.begin(), kept.end(),
                                        [](const LinePart& a, const LinePart& b) { return a.dropRank < b.dropRank; });
        if (highest == kept.end() || highest->dropRank == 0) break;
        kept.erase(highest);
        text = wholeText(StatusText{kept, false});
        if (dispWidth(text) <= limit) return text;
    }
    return cutToColumns(text, limit);
}

int StatusLine::limit() const {
    // A default-made line has no columnsOf; its width counts as unknown, and nothing is cut.
    const int columns = columnsOf ? columnsOf(*out) : 0;
    return columns > 1 ? columns - 1 : 0;
}

void StatusLine::show(const StatusText& line) {
    if (!enabled()) return;
    const int most = limit();
    const std::string text = fitText(line, most);
    // Fitting only ever removes text, so comparing byte lengths is enough.
    const bool shortened = text.size() != wholeText(line).size();
    const int w = dispWidth(text);
    // A console made narrower keeps no more than a row of the old line.
    const int widest = most > 0 ? std::min(lastWidth, most) : lastWidth;
    // After a line of 40 columns, one of 30 gets 10 spaces; a whole line that fills itself gets
    // none.
    const int pad = (!line.fillsItself || shortened) && w < widest ? widest - w : 0;
    out->print("\r" + text + std::string(static_cast<std::size_t>(pad), ' '));
    // Keeps the wider figure even when nothing was padded, so that a later hide blanks all the
    // columns.
    lastWidth = std::max(widest, w + pad);
    shown = line;
}

void StatusLine::hide() {
    if (!enabled()) return;
    if (lastWidth == 0) return;
    const int most = limit();
    const int blank = most > 0 ? std::min(lastWidth, most) : lastWidth;
    // The last "\r" puts the cursor back at the start of the row, where the next text begins.
    out->print("\r" + std::string(static_cast<std::size_t>(blank), ' ') + "\r");
    lastWidth = 0;
}

void StatusLine::erase(int atLeast) {
    lastWidth = std::max(lastWidth, atLeast);
    hide();
    // Off a real console hide returns before it clears the width raised above, so it is cleared
    // here as well.
    lastWidth = 0;
    shown.reset();
}

void StatusLine::redraw() {
    if (shown) show(*shown);
}

void StatusLine::printAbove(std::string_view lines) {
    hide();
    // The lines must end in a newline: redraw starts with "\r" and would write over an unfinished
    // last row.
    out->print(lines);
    redraw();
}

StatusLine::StatusLine(const Console& console) : out(&console), columnsOf(&consoleColumns) {}

StatusLine& screenStatus() {
    static StatusLine line(stdConsole);
    return line;
}
