// A stand-in for a DLL that a web page dropped into Downloads beside
// sorbelitune.exe: once loaded into a process it leaves "<its own path>.loaded"
// behind. Built twice, as winhttp.dll and bcrypt.dll (the .def files name the
// functions each exports); every function fails, as a stand-in's should.
#include <windows.h>

#include <string>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return TRUE;
    const std::wstring marker = std::wstring(path, n) + L".loaded";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}

// WinHTTP's functions fail with FALSE or a null handle.
void* plantedFailsWithZero() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

// BCrypt's fail with an NTSTATUS error (STATUS_NOT_SUPPORTED).
LONG plantedFailsWithStatus() { return static_cast<LONG>(0xC00000BB); }
}
