// The child of the process tests. It writes what it received to standard
// error (the only handle it can be read on): one line per argument, each
// argument's UTF-16 units in hex, so that nothing gets lost or changed on
// the way back. Then "stdin: <bytes read>", "stdout: <write result>", and
// "handle: inherited|closed" for the handle value in TEST_CHILD_HANDLE.
// Exits with TEST_CHILD_EXIT (unsigned 32 bits), default 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void say(const std::string& line) {
    DWORD written = 0;
    std::string text = line + "\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string hexUnits(const wchar_t* arg) {
    std::string hex;
    char unit[8];
    for (const wchar_t* p = arg; *p; ++p) {
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(*p));
        hex += unit;
    }
    return hex;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) say("arg: " + hexUnits(argv[i]));

    char first;
    DWORD got = 0;
    BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &first, 1, &got, nullptr);
    say("stdin: " + std::string(read ? "ok " : "failed ") + std::to_string(got));
    DWORD put = 0;
    BOOL wrote = WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &put, nullptr);
    say("stdout: " + std::string(wrote ? "ok " : "failed ") + std::to_string(put));

    if (const char* value = std::getenv("TEST_CHILD_HANDLE")) {
        auto handle = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10));
        DWORD flags = 0;
        say(std::string("handle: ") + (GetHandleInformation(handle, &flags) ? "inherited" : "closed"));
    }
    if (const char* ms = std::getenv("TEST_CHILD_SLEEP_MS")) Sleep(std::strtoul(ms, nullptr, 10));
    const char* code = std::getenv("TEST_CHILD_EXIT");
    ExitProcess(code ? static_cast<UINT>(std::strtoul(code, nullptr, 10)) : 0);
}
