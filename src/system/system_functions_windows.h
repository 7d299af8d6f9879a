// Windows functions found by name at their first call: the library is loaded
// from the system folder by its full path (never from the program's folder
// or the current one), then the function is looked up in it. So the program
// still starts where one is missing, and the caller decides what to do
// without it. Libraries stay loaded until the process ends.
//
// This is also why the program imports nothing but KERNEL32 and msvcrt
// (both KnownDLLs, always the system's): an imported DLL is looked for in
// the program's own folder first, where a downloaded winhttp.dll could sit.
#pragma once

#include <string>

// Makes the system folder the only place where libraries, and the libraries
// they need in turn, are looked for (SetDefaultDllDirectories, found by name:
// Windows 7 without update KB2533623 lacks it, and then the full paths above
// are the protection). The first thing the program does.
void loadLibrariesFromSystemFolderOnly();

// The address, or nullptr with `why` set to a message naming the library and
// the function.
void* findSystemFunction(const wchar_t* library, const char* name, std::string& why);

// Loads a library of the system folder ahead of a system library that loads
// it by name later on: a library already loaded is what such a load gets.
// False with `why` set when it cannot be loaded.
bool preloadSystemLibrary(const wchar_t* library, std::string& why);

template <typename Function>
struct SystemFunction {
    SystemFunction(const wchar_t* libraryName, const char* functionName) : library(libraryName), name(functionName) {}

    const wchar_t* library;  // such as L"kernel32.dll"
    const char* name;        // such as "WriteConsoleW"
    bool looked = false;
    Function* address = nullptr;
    std::string why;  // set when the lookup failed

    // The function, or nullptr when it cannot be had; looked up once.
    Function* get() {
        if (!looked) {
            looked = true;
            address = reinterpret_cast<Function*>(findSystemFunction(library, name, why));
        }
        return address;
    }

    // Called like the function itself, once get() gave an address.
    operator Function*() const { return address; }
};

// A systemFunction made from the function's own name, so that its type and
// the name looked up cannot differ:
//   auto getStdHandle = SYSTEM_FUNCTION(L"kernel32.dll", GetStdHandle);
#define SYSTEM_FUNCTION(library, function) SystemFunction<decltype(::function)>(library, #function)

// Looks each function up; why the first one that cannot be had is missing,
// or an empty text when all of them are there.
template <typename... Functions>
std::string whyUnavailable(SystemFunction<Functions>&... functions) {
    for (const std::string* why : {(functions.get() ? nullptr : &functions.why)...}) {
        if (why) return *why;
    }
    return {};
}
