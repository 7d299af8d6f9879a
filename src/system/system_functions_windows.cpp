/*
 * Finds Windows functions at run time in libraries of the system folder. A lookup first gets the
 * library from a table that lives as long as the process, loading it by full path the first time
 * it is asked for, and then searches it for the function. Failures come back as a null result and
 * a message in why.
 */
#include "system/system_functions_windows.h"

#include <windows.h>

#include <map>
#include <vector>

#include "system/wide_windows.h"

namespace {

std::wstring systemFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        UINT n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return {};
        // On success n leaves out the terminating zero, so it is below the buffer size. For a
        // short buffer it is the size needed, zero included, and the next round fits.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n);
    }
}

// Loaded once each; a failure is remembered too.
HMODULE loadSystemLibrary(const wchar_t* library, std::string& why) {
    struct Loaded {
        HMODULE module = nullptr;
        std::string why;
    };
    static std::map<std::wstring, Loaded> libraries;
    auto [it, added] = libraries.try_emplace(library);
    // Only the first request for a library gets here. Later ones, even after a failure, take the
    // stored module and message.
    if (added) {
        std::wstring folder = systemFolder();
        if (folder.empty()) {
            it->second.why = "无法确定系统文件夹: " + systemErrorText(GetLastError());
        } else {
            std::wstring path = folder + L"\\" + library;
            it->second.module = LoadLibraryW(path.c_str());
            if (!it->second.module) {
                it->second.why = "无法加载系统库 " + narrow(path) + ": " + systemErrorText(GetLastError());
            }
        }
    }
    // For a loaded library this empties the caller's text, so an old message does not linger.
    why = it->second.why;
    return it->second.module;
}

}  // namespace

void* findSystemFunction(const wchar_t* library, const char* name, std::string& why) {
    HMODULE module = loadSystemLibrary(library, why);
    if (!module) return nullptr;
    FARPROC address = GetProcAddress(module, name);
    if (!address) {
        why = "系统库 " + narrow(library) + " 里没有函数 " + name;
        return nullptr;
    }
    why.clear();
    return reinterpret_cast<void*>(address);
}

bool preloadSystemLibrary(const wchar_t* library, std::string& why) {
    return loadSystemLibrary(library, why) != nullptr;
}

void loadLibrariesFromSystemFolderOnly() {
    using SetDefaultDllDirectoriesType = BOOL WINAPI(DWORD);
    SystemFunction<SetDefaultDllDirectoriesType> setDefaultDllDirectories{L"kernel32.dll", "SetDefaultDllDirectories"};
    // get() must come first: the call itself uses the stored address without looking it up.
    if (setDefaultDllDirectories.get()) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
