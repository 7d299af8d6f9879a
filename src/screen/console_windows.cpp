// On Windows a real console is one that GetConsoleMode accepts for standard
// output; text reaches it as UTF-16 through WriteConsoleW, whatever the
// console's code page. The console functions are looked up by name at their
// first call; without one the tool degrades (bytes, no colour, no pause) and
// says once on standard error what is missing.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <string>

#include "base/text.h"
#include "screen/console.h"
#include "screen/console_platform.h"
#include "system/system_functions_windows.h"
#include "system/wide_windows.h"

namespace {

auto getStdHandle = SYSTEM_FUNCTION(L"kernel32.dll", GetStdHandle);
auto getConsoleMode = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleMode);
auto setConsoleMode = SYSTEM_FUNCTION(L"kernel32.dll", SetConsoleMode);
auto writeConsoleW = SYSTEM_FUNCTION(L"kernel32.dll", WriteConsoleW);
auto setConsoleTextAttribute = SYSTEM_FUNCTION(L"kernel32.dll", SetConsoleTextAttribute);
auto setConsoleTitleW = SYSTEM_FUNCTION(L"kernel32.dll", SetConsoleTitleW);
auto getConsoleProcessList = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleProcessList);
auto readConsoleW = SYSTEM_FUNCTION(L"kernel32.dll", ReadConsoleW);
auto getConsoleScreenBufferInfo = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleScreenBufferInfo);
auto getConsoleTitleW = SYSTEM_FUNCTION(L"kernel32.dll", GetConsoleTitleW);

constexpr DWORD stdOutputHandle = 0xFFFFFFF5;  // STD_OUTPUT_HANDLE, -11
constexpr DWORD stdInputHandle = 0xFFFFFFF6;   // STD_INPUT_HANDLE, -10

// The reset colour, then bright red, bright green, bright yellow on black.
// Reset means the colours the console had when the tool started (a blue
// PowerShell window, "color 1F"), light grey on black only if unknown.
WORD colorAttributes[] = {0x07, 0x0C, 0x0A, 0x0E};

// What restoring has to undo.
bool colourSet = false;
bool titleSaved = false;
std::wstring savedTitle;

bool toldMissing = false;  // once for all of them: the first says enough

template <typename Function>
Function* available(SystemFunction<Function>& function) {
    Function* address = function.get();
    if (!address && !toldMissing) {
        toldMissing = true;
        writeBytes(2, "sorbelitune: " + function.why + "\n");
    }
    return address;
}

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The standard handle, or 0 for none or INVALID_HANDLE_VALUE.
std::intptr_t stdHandle(DWORD device) {
    auto call = available(getStdHandle);
    if (!call) return 0;
    auto handle = reinterpret_cast<std::intptr_t>(call(device));
    if (handle == 0 || (static_cast<std::uint64_t>(handle) & 0xFFFFFFFF) == 0xFFFFFFFF) return 0;
    return handle;
}

bool isConsoleHandle(std::intptr_t h) {
    auto call = available(getConsoleMode);
    DWORD mode = 0;
    return call && call(asHandle(h), &mode) != 0;
}

// Console input arrives as UTF-16 and leaves as UTF-8; a code-page read
// would turn a typed 是 into the console's local encoding.
struct ConsoleInput {
    bool checked = false;
    std::intptr_t h = 0;
    std::string pending;  // UTF-8 bytes not handed out yet
    wchar_t highSurrogate = 0;
};

ConsoleInput& stdConsoleInput() {
    static ConsoleInput input;
    if (!input.checked) {
        input.checked = true;
        std::intptr_t h = stdHandle(stdInputHandle);
        if (h != 0 && isConsoleHandle(h) && readConsoleW.get()) input.h = h;
    }
    return input;
}

long readConsoleText(ConsoleInput& input, char* buffer, std::size_t size) {
    while (input.pending.empty()) {
        wchar_t units[1024];
        DWORD count = 0;
        if (!readConsoleW.get()(asHandle(input.h), units, 1024, &count, nullptr)) return -1;
        if (count == 0) return 0;
        std::wstring text;
        if (input.highSurrogate) text += input.highSurrogate;
        input.highSurrogate = 0;
        text.append(units, count);
        // A pair split between two reads is joined on the next one.
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            input.highSurrogate = text.back();
            text.pop_back();
        }
        // Ctrl+Z at the start of a line is the console's end of input.
        if (text.starts_with(L"\x1a")) return 0;
        input.pending = narrow(text);
    }
    std::size_t n = std::min(size, input.pending.size());
    input.pending.copy(buffer, n);
    input.pending.erase(0, n);
    return static_cast<long>(n);
}

}  // namespace

void platformStartUp() {
    // The byte path writes "\n" as it is, never as CR LF, and reads what
    // arrives unchanged.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

std::intptr_t stdOutputConsole() {
    std::intptr_t h = stdHandle(stdOutputHandle);
    if (h == 0 || !isConsoleHandle(h)) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (auto call = getConsoleScreenBufferInfo.get(); call && call(asHandle(h), &info)) {
        colorAttributes[colorReset] = info.wAttributes;
    }
    return h;
}

bool platformWriteConsole(std::intptr_t h, std::string_view text) {
    std::u16string units = toUTF16(text);
    if (units.empty()) return true;
    auto call = available(writeConsoleW);
    if (!call) return false;
    DWORD written = 0;
    return call(asHandle(h), units.data(), static_cast<DWORD>(units.size()), &written, nullptr) != 0;
}

void platformSetColor(std::intptr_t h, int code) {
    auto call = available(setConsoleTextAttribute);
    if (!call) return;
    WORD attribute = code >= 0 && code < 4 ? colorAttributes[code] : colorAttributes[colorReset];
    call(asHandle(h), attribute);
    colourSet = attribute != colorAttributes[colorReset];
}

void platformSetTitle(std::intptr_t, std::string_view text) {
    auto call = available(setConsoleTitleW);
    if (!call) return;
    if (!titleSaved) {
        wchar_t before[1024] = {};
        if (auto get = getConsoleTitleW.get()) get(before, 1024);
        savedTitle = before;
        titleSaved = true;
    }
    std::wstring title = wide(text);
    call(title.c_str());
}

bool platformUsesEscapes() { return false; }

bool platformTabProgress(std::intptr_t h, std::string_view sequence) {
    // The console passes the sequence on to the terminal only while it
    // interprets escapes; without that mode (before Windows 10) it would show
    // the bytes, so nothing is written. The user's mode is put back at once.
    auto getMode = getConsoleMode.get();
    auto setMode = setConsoleMode.get();
    if (!getMode || !setMode) return false;
    DWORD mode = 0;
    if (!getMode(asHandle(h), &mode)) return false;
    const bool interpreting = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!interpreting && !setMode(asHandle(h), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    const bool written = platformWriteConsole(h, sequence);
    if (!interpreting) setMode(asHandle(h), mode);
    return written;
}

void platformRestoreConsole(std::intptr_t h) {
    if (colourSet) {
        if (auto call = setConsoleTextAttribute.get()) call(asHandle(h), colorAttributes[colorReset]);
        colourSet = false;
    }
    if (titleSaved) {
        if (auto call = setConsoleTitleW.get()) call(savedTitle.c_str());
        titleSaved = false;
    }
}

bool platformAlone(std::intptr_t) {
    auto call = available(getConsoleProcessList);
    if (!call) return false;
    DWORD processes[8];
    return call(processes, 8) == 1;
}

bool platformTakesDroppedFiles() { return true; }

void writeBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
        int n = _write(fd, bytes.data(), chunk);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

long readBytes(int fd, char* buffer, std::size_t size) {
    if (fd == 0) {
        ConsoleInput& input = stdConsoleInput();
        if (input.h != 0) return readConsoleText(input, buffer, size);
    }
    unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    return _read(fd, buffer, chunk);
}
