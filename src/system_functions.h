// Windows functions found by name at their first call: the library is loaded
// from the system folder by its full path (never from the program's folder
// or the current one), then the function is looked up in it. So the program
// still starts where one is missing, and the caller decides what to do
// without it. Libraries stay loaded until the process ends.
#pragma once

#include <string>

// The address, or nullptr with `why` set to a message naming the library and
// the function.
void* findSystemFunction(const wchar_t* library, const char* name, std::string& why);

template <typename Function>
struct systemFunction {
    systemFunction(const wchar_t* libraryName, const char* functionName)
        : library(libraryName), name(functionName) {}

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
};
