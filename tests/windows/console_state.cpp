// Sets or shows the console's state, run on the same console as the tool:
//   console_state set <hex attributes> <title>
//   console_state show        prints "attributes=XX title=<title>"
//   console_state ctrl-c|ctrl-break <file> <command line>
//       runs the command on this console, sends the console control event
//       once <file> exists and is not empty, prints "stopped in N ms" when
//       the command has ended, and exits with its exit code.
//   console_state hold <file> <release>
//       keeps the file open as a media player does (others may read it,
//       not delete or replace it), says so by making <file>.held, and lets
//       go once <release> exists (or after two minutes).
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
    if ((command == L"ctrl-c" || command == L"ctrl-break") && argc > 3) {
        // Plain quoting: the tests' paths hold no quotes.
        std::wstring child;
        for (int i = 3; i < argc; ++i) child += (i > 3 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
            return 3;
        }
        for (int i = 0; i < 600; ++i) {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (GetFileAttributesExW(argv[2], GetFileExInfoStandard, &data) && data.nFileSizeLow > 0) break;
            if (WaitForSingleObject(started.hProcess, 50) == WAIT_OBJECT_0) break;
        }
        // This helper stays; the event goes to every process on the console.
        SetConsoleCtrlHandler(nullptr, TRUE);
        ULONGLONG sent = GetTickCount64();
        GenerateConsoleCtrlEvent(command == L"ctrl-c" ? CTRL_C_EVENT : CTRL_BREAK_EVENT, 0);
        WaitForSingleObject(started.hProcess, INFINITE);
        wchar_t line[64];
        int n = std::swprintf(line, 64, L"stopped in %llu ms\r\n", GetTickCount64() - sent);
        DWORD written = 0;
        WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
        DWORD code = 0;
        GetExitCodeProcess(started.hProcess, &code);
        return static_cast<int>(code);
    }
    if (command == L"hold" && argc > 3) {
        HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 3;
        HANDLE held = CreateFileW((std::wstring(argv[2]) + L".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  0, nullptr);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        for (int i = 0; i < 2400 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
        CloseHandle(file);
        return 0;
    }
    return 2;
}
