// What the tests of the Windows layer share: a scratch folder under the
// temporary folder, removed with everything in it (long paths included),
// the helper programs built beside the test, and environment variables set
// for one test.
#pragma once

#include <windows.h>
#include <io.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/paths.h"
#include "system/fs.h"
#include "system/wide_windows.h"

namespace wintest {

inline void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

struct ScratchDir {
    ScratchDir() {
        std::random_device random;
        path = joinPath(tempDir(), "sorbelitune-test-" + std::to_string(random()));
        createDirs(path);
    }
    ~ScratchDir() {
        std::string full = path;
        if (!isAbsolute(full)) full = joinPath(currentDir().value_or(""), full);
        removeTree(L"\\\\?\\" + wide(full));
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return joinPath(path, name); }

    // Writes a file below the folder (parents made) and gives its path.
    std::string file(const std::string& name, const std::string& content = "video") const {
        std::string target = *this / name;
        createDirs(dirName(target));
        auto out = createTruncate(target, 0644);
        if (out) writeAll(out->get(), content.data(), content.size());
        return target;
    }

    std::string path;
};

// A program built beside the running test.
inline std::string helperProgram(const std::string& name) { return joinPath(dirName(*executablePath()), name); }

// Sets (or with nullopt removes) a variable until the end of the scope.
class EnvironmentChange {
public:
    EnvironmentChange(const std::string& name, const std::optional<std::string>& value)
        : name_(wide(name)), saved_(getEnv(name.c_str())) {
        SetEnvironmentVariableW(name_.c_str(), value ? wide(*value).c_str() : nullptr);
    }
    ~EnvironmentChange() { SetEnvironmentVariableW(name_.c_str(), saved_ ? wide(*saved_).c_str() : nullptr); }
    EnvironmentChange(const EnvironmentChange&) = delete;
    EnvironmentChange& operator=(const EnvironmentChange&) = delete;

private:
    std::wstring name_;
    std::optional<std::string> saved_;
};

inline std::string readAll(const std::string& path) {
    std::string content;
    auto in = openForReading(path);
    if (!in) return "<" + in.error() + ">";
    char buffer[4096];
    for (int n; (n = _read(in->get(), buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    return content;
}

}  // namespace wintest
