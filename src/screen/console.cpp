/*
 * Sends text either to a real console or as bytes to a descriptor, and builds the coloured lines,
 * questions and closing pause on top of that. Until startUpConsole has run, stdConsole holds its
 * defaults and prints as bytes. Later calls share that record, and restoreConsole uses it on the
 * way out.
 */
#include "screen/console.h"

#include <csignal>
#include <cstdarg>

#include "base/text.h"
#include "screen/console_platform.h"
#include "screen/terminal_traits.h"
#include "system/fs.h"

Console stdConsole;

namespace {

bool startUpFlag = false;

// A progress on the tab that the way out has to take away; a signal handler
// reads it.
volatile std::sig_atomic_t tabProgressShown = 0;

}  // namespace

void Console::print(std::string_view text) const {
    if (text.empty()) return;
    // A failed console write falls through to the byte path.
    if (isConsole && writeConsole(text)) return;
    writeBytes(out, text);
}

std::size_t Console::write(std::string_view bytes) const {
    print(std::string(bytes));
    return bytes.size();
}

void Console::setColor(int code) const {
    if (!isConsole || h == 0 || !colours) return;
    platformSetColor(h, code);
}

void Console::title(std::string_view text) const {
    if (!isConsole || !titles) return;
    platformSetTitle(h, text);
}

void Console::tabProgress(int state, int percent) const {
    if (!isConsole || h == 0 || !tabProgressOn) return;
    // The flag changes only when the sequence was written, so restoreConsole ends a progress only
    // if one was shown.
    if (platformTabProgress(h, tabProgressSequence(state, percent))) tabProgressShown = state != tabProgressNone;
}

bool Console::alone() const {
    if (!isConsole) return false;
    return platformAlone(h);
}

bool Console::argumentsMayBeDropped() const { return platformTakesDroppedFiles() && alone(); }

bool Console::writeConsole(std::string_view text) const {
    if (h == 0) return false;
    return platformWriteConsole(h, text);
}

Console standardOutputConsole() {
    Console c;
    c.out = 1;
    c.h = stdOutputConsole();
    c.isConsole = c.h != 0;
    const TerminalTraits traits = terminalTraitsFrom(getEnv);
    // A dumb terminal takes no escape; a console's own calls are no escapes.
    const bool escapesRefused = traits.dumb && platformUsesEscapes();
    // NO_COLOR takes away the colours but leaves the title alone.
    c.colours = !traits.noColour && !escapesRefused;
    c.titles = !escapesRefused;
    c.tabProgressOn = traits.tabProgressOn;
    return c;
}

void startUpConsole() {
    platformStartUp();
    // Called only to construct the shared reader now instead of at the first question.
    stdInput();
    stdConsole = standardOutputConsole();
    startUpFlag = stdConsole.isTerminal();
}

void restoreConsole() {
    if (!stdConsole.isConsole) return;
    if (tabProgressShown) {
        platformTabProgress(stdConsole.h, tabProgressEnd);
        // Cleared so that a second call does not send the end sequence again.
        tabProgressShown = 0;
    }
    platformRestoreConsole(stdConsole.h);
}

bool consoleAtStartUp() { return startUpFlag; }

LineReader& stdInput() {
    static LineReader reader{0, {}, false};
    return reader;
}

std::string readLine(LineReader& reader) {
    constexpr std::size_t chunk = 4096;
    std::size_t searched = 0;
    for (;;) {
        std::size_t newline = reader.buffer.find('\n', searched);
        if (newline != std::string::npos) {
            std::string line = reader.buffer.substr(0, newline + 1);
            reader.buffer.erase(0, newline + 1);
            return std::string(trimSpace(line));
        }
        // Skips bytes already searched. With "ab" buffered, searched becomes 2; after "c\nd"
        // arrives the newline is found at 3, "abc" is returned and "d" waits for the next call.
        searched = reader.buffer.size();
        // Checked after the search, so complete lines still in the buffer are handed out even once
        // input has ended.
        if (reader.ended) break;
        char block[chunk];
        long n = readBytes(reader.fd, block, chunk);
        if (n <= 0) {
            reader.ended = true;
            break;
        }
        reader.buffer.append(block, static_cast<std::size_t>(n));
    }
    // A last line without a newline still counts as an answer; calls after it return empty text.
    std::string rest = std::move(reader.buffer);
    reader.buffer.clear();
    return std::string(trimSpace(rest));
}

std::string readLine() { return readLine(stdInput()); }

void sayLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    stdConsole.print(line);
}

void sayColor(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatTextList(format, args);
    va_end(args);
    line += '\n';
    stdConsole.setColor(code);
    stdConsole.print(line);
    stdConsole.setColor(colorReset);
}

bool askYesNo(std::string_view prompt, bool defaultYes) {
    stdConsole.print(prompt);
    return answerMeansYes(toLower(readLine()), defaultYes);
}

void pauseIfNeeded(bool noPause) {
    if (noPause) return;
    // In a console shared with other processes there is no wait.
    if (!stdConsole.pauseWanted()) return;
    sayLine("");
    stdConsole.print("按回车键退出...");
    readLine();
}
