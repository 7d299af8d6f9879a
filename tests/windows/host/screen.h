// What a terminal shows after a stream of bytes: enough of a VT100 model
// to follow Wine's console, which redraws with cursor and erase escapes, so
// that tests compare the screen and its colours rather than bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TerminalScreen {
public:
    explicit TerminalScreen(int columns) : columns_(columns) {}

    void feed(std::string_view bytes);

    // The lines as shown, trailing blanks removed, trailing empty lines dropped.
    std::vector<std::string> lines() const;
    std::string text() const;  // the lines joined by "\n"
    // The SGR foreground (0 default, 91 red, 92 green, 93 yellow) of the first
    // character of the first occurrence of needle; -1 when it is not shown.
    int colorOf(std::string_view needle) const;
    const std::string& title() const { return title_; }

private:
    struct Cell {
        char32_t ch = U' ';
        int color = 0;
        bool continuation = false;  // right half of a wide character
    };

    void put(char32_t ch);
    void control(std::string_view params, char final);
    std::vector<Cell>& row(int r);
    int foreground(int code) const;

    int columns_;
    std::vector<std::vector<Cell>> rows_;
    int row_ = 0, column_ = 0, color_ = 0;
    std::string pending_;  // an escape or UTF-8 sequence cut by the end of a read
    std::string title_;
};
