// All text output and input of the tool. One console record, `stdConsole`,
// settles at start-up whether standard output is a real console; on a real
// console text goes through the platform's console writer with colours and a
// window title, otherwise the UTF-8 bytes go to standard output unchanged.
// Nothing is buffered: every print is one write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/formatting.h"

enum : int {
    colorReset = 0,
    colorRed = 1,
    colorGreen = 2,
    colorYellow = 3,
};

struct Console {
    int out = 1;          // file descriptor of the byte path
    std::intptr_t h = 0;  // platform console handle; 0 when not a real console
    bool isConsole = false;
    bool colours = true;         // off with NO_COLOR and on a dumb terminal
    bool titles = true;          // off on a dumb terminal
    bool tabProgressOn = false;  // the batch's progress on the terminal's tab too

    // Writes the text, adding no line break; an empty text does nothing.
    void print(std::string_view text) const;
    // Byte-writer adapter over print; always reports every byte as written.
    std::size_t write(std::string_view bytes) const;
    void setColor(int code) const;
    void title(std::string_view text) const;
    // The progress on the terminal's tab (OSC 9;4), where the terminal shows
    // one: a state of terminal_traits.h and a percentage.
    void tabProgress(int state, int percent) const;
    bool isTerminal() const { return isConsole; }
    // True when the console belongs to this process alone.
    bool alone() const;
    bool pauseWanted() const { return alone(); }
    // True when the arguments may be files dropped on the program's icon, in
    // any order: Windows with a console of the tool's own. Elsewhere nothing
    // is dropped on an icon, so the arguments were typed, wherever they were.
    bool argumentsMayBeDropped() const;
    // The console write under print; true when the text reached the console.
    bool writeConsole(std::string_view text) const;
};

// A console record for the process's standard output, with what the
// environment allows on it (terminal_traits.h).
Console standardOutputConsole();

// The one console every part of the tool prints through. Made at start-up
// (see startUpConsole); tests may point it elsewhere.
extern Console stdConsole;

// Start-up: makes the standard-input reader and stdConsole, and keeps the
// start-up copy of the console flag.
void startUpConsole();

// Gives the console back as the tool found it: no progress on its tab, the
// colour it had at start-up and, once the tool set a title, the title from
// before. Only write(2) on POSIX, so a signal handler may call it too.
void restoreConsole();

// The console flag as it was at start-up.
bool consoleAtStartUp();

// A buffered reader of lines (4096-byte buffer) over a file descriptor.
struct LineReader {
    int fd = 0;
    std::string buffer;  // bytes read but not yet handed out
    bool ended = false;  // end of input or a read error was seen
};

// The shared reader over standard input.
LineReader& stdInput();

// One answer line: up to and including the next "\n", trimmed of white space
// at both ends; the empty text at the end of input.
std::string readLine(LineReader& reader);
std::string readLine();

void sayLine(std::string_view text);

// One coloured line: the colour, the formatted text and "\n" in one print,
// then the reset colour.
[[gnu::format(printf, 2, 3)]] void sayColor(int code, const char* format, ...);

// Prints the prompt without a line break and reads the answer.
bool askYesNo(std::string_view prompt, bool defaultYes);

// The closing pause: waits for Enter when the console is the tool's alone,
// unless noPause is set.
void pauseIfNeeded(bool noPause);
