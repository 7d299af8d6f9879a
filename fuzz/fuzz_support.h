// What every fuzz target shares: a scratch folder removed at exit, a console
// that swallows what the code under test prints, and a check that names the
// property that failed.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "screen/console.h"

// A broken property is a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// A fresh folder under the temporary folder, removed when the process exits.
inline const std::string& scratchFolder() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorbelitune-fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return path;
}

inline void writeFile(const std::string& path, std::string_view content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// Points the tool's console at /dev/null: the code under test prints, and
// the fuzzer's own output must stay readable.
inline void silenceConsole() {
    static const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    stdConsole.out = devNull;
    stdConsole.h = 0;
    stdConsole.isConsole = false;
}

// An in-memory file to write into and read back.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }

    void clear() {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }

    std::string contents() const {
        std::string all;
        char block[65536];
        for (off_t at = 0;;) {
            ssize_t n = ::pread(fd_, block, sizeof block, at);
            if (n <= 0) break;
            all.append(block, static_cast<std::size_t>(n));
            at += n;
        }
        return all;
    }

private:
    int fd_;
};

// The lowest free descriptor: the same before and after an operation that
// released everything it opened.
inline int lowestFreeDescriptor() {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

}  // namespace fuzz
