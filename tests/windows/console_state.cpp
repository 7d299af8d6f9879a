// Sets or shows the console's state, run on the same console as the tool:
//   console_state set <hex attributes> <title>
//   console_state show        prints "attributes=XX title=<title>"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"set" && argc > 3) {
        SetConsoleTextAttribute(out, static_cast<WORD>(std::wcstoul(argv[2], nullptr, 16)));
        SetConsoleTitleW(argv[3]);
        return 0;
    }
    if (command == L"show") {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out, &info);
        wchar_t title[512] = {};
        GetConsoleTitleW(title, 512);
        wchar_t line[700];
        int n = std::swprintf(line, 700, L"attributes=%02X title=%ls\r\n", info.wAttributes, title);
        DWORD written = 0;
        WriteConsoleW(out, line, static_cast<DWORD>(n), &written, nullptr);
        return 0;
    }
    return 2;
}
