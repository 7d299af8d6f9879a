/*
 * Carries the file layer out with POSIX calls and hands failures back as values, mostly texts
 * built from errno. Opening goes through openRaw, whose negative error numbers let createUnique
 * tell a taken name from other failures, while openFile makes the text at once. Open descriptors
 * leave in a FileHandle, which owns them until its close. Opens, reads and writes that a signal
 * interrupts are repeated. No state is kept between calls, but errno must be read before another
 * call can change it.
 */
#include "system/fs.h"

#include "system/fs_common.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "system/error_text.h"
#include "system/unique_name.h"

namespace {

std::string failure(std::string_view operation, std::string_view path, int error) {
    return errnoFailure(operation, path, error);
}

// The descriptor, or minus the error number.
int openRaw(const std::string& path, int flags, int mode) {
    int fd;
    do {
        // O_CLOEXEC is set by the open itself, so a program started from another thread at that
        // moment does not inherit the descriptor.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // Descriptors are 0 or more and error numbers are positive, so the sign tells the two apart.
    return fd < 0 ? -errno : fd;
}

std::expected<FileHandle, std::string> openFile(const std::string& path, int flags, int mode) {
    int fd = openRaw(path, flags, mode);
    if (fd < 0) return std::unexpected(failure(opOpen, path, -fd));
    return FileHandle(fd);
}

// The last character always stays, so "/" remains the root, while "/a//" becomes "/a".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// One execute bit of the three is enough; whether this very user may run the file is not asked.
// Folders carry these bits too, hence the test for a regular file.
bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::expected<FileInfo, std::string> fileStat(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(failure(opStat, path, errno));
    return FileInfo{S_ISDIR(st.st_mode), S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

std::optional<std::string> currentDir() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        // Only a buffer that is too small is worth another try, with 8192 bytes after 4096.
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<void, std::string> FileHandle::close() {
    if (fd_ < 0) return {};
    // Given up before the close, so that the destructor or a second call finds -1 and cannot close
    // a number that has since gone to another file.
    int fd = release();
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(std::string(opClose) + ": " + errnoText(errno));
    return {};
}

// Climbs to the nearest folder that exists and makes the missing ones on the way back. For
// "/a/b/c" with only "/a" present, the call for "/a/b" finds "/a" and runs mkdir first, then
// "/a/b/c" follows. Folders already made stay when a later one fails.
std::expected<void, std::string> createDirs(const std::string& path) {
    // With its last slash kept, "a/b/" would have "a/b" as its parent, the same folder again.
    std::string dir = withoutTrailingSlashes(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(failure(opMakeFolder, path, ENOTDIR));
    }
    std::size_t slash = dir.find_last_of('/');
    // Without a slash the parent is the current folder, and with the only slash at 0 it is the
    // root; neither has to be made.
    if (slash != std::string::npos && slash > 0) {
        auto parent = createDirs(dir.substr(0, slash));
        if (!parent) return parent;
    }
    if (::mkdir(dir.c_str(), 0755) != 0) {
        // Saved because the stat below may overwrite errno, and the report is to give mkdir's
        // reason.
        int error = errno;
        // Someone else may have made it in the meantime.
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return std::unexpected(failure(opMakeFolder, path, error));
    }
    return {};
}

std::expected<CreatedFile, std::string> createUnique(const std::string& dir, std::string_view pattern, int mode) {
    auto names = parseUniqueNamePattern(dir, pattern);
    if (!names) return std::unexpected(names.error());

    std::string path;
    for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt) {
        path = uniqueNamePath(*names, randomNumber());
        // O_EXCL makes the open fail on any existing name, even a dangling link, so the file is
        // certainly new.
        int fd = openRaw(path, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd >= 0) return CreatedFile{FileHandle(fd), path};
        // Only a taken name is worth another random number; a missing folder or a lack of
        // permission would fail the same way again.
        if (fd != -EEXIST) return std::unexpected(failure(opOpen, path, -fd));
    }
    // Every attempt met a taken name; the text names the last one tried.
    return std::unexpected(failure(opOpen, path, EEXIST));
}

std::expected<FileHandle, std::string> createTruncate(const std::string& path, int mode) {
    // The mode counts only for a file made here, less the umask; an existing file keeps its own
    // and loses its content at the open.
    return openFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

std::expected<FileHandle, std::string> openForReading(const std::string& path) { return openFile(path, O_RDONLY, 0); }

std::expected<FileIdentity, std::string> fileIdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(failure(opStat, path, errno));
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<IdentifiedFile, std::string> identifyFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(failure(opStat, path, errno));
    return IdentifiedFile{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                          S_ISDIR(st.st_mode)};
}

// Asks the descriptor, so the answer still holds after the file was renamed or its name went to
// another file.
std::expected<FileIdentity, std::string> fileIdentityOf(const FileHandle& file) {
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return std::unexpected(std::string(opStat) + ": " + errnoText(errno));
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<void, std::string> writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take only part of the data, so both data and size move on by what it took.
        // After an error the earlier parts are already in the file.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(opWrite) + ": " + errnoText(errno));
        }
        // No progress and no error number: trying again could loop forever.
        if (n == 0) return std::unexpected(std::string(opWrite) + ": 写入不完整");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::size_t, std::string> readSome(int fd, void* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(errnoText(errno));
    }
}

std::expected<std::size_t, std::string> readOnceAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
    for (;;) {
        // pread leaves the file's position alone, but callers cannot build on that, because the
        // Windows counterpart moves it.
        ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(errnoText(errno));
    }
}

std::expected<std::uint64_t, std::string> fileSize(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::unexpected(errnoText(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::string> renameReplace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(failure(opRename, from + " " + to, errno));
    return {};
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::optional<std::string> executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long path without saying so and adds no terminator, so a result that
        // fills the buffer may be incomplete. Only a shorter one is taken, and its length comes
        // from n.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            // The kernel marks a program file that was replaced after the start.
            constexpr std::string_view deleted = " (deleted)";
            if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> getEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::expected<std::string, std::string> homeDir() {
    if (auto home = getEnv("HOME"); home && !home->empty()) return *home;
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system has no suggestion; the size is only a start, as the loop
    // below doubles it while it is too small.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // An unknown user is no error to getpwuid_r: rc is 0 and found stays null. pw_dir points into
    // buffer, so it is copied before buffer goes away.
    if (rc == 0 && found && found->pw_dir && found->pw_dir[0] != '\0') return std::string(found->pw_dir);
    return std::unexpected(std::string("$HOME is not defined"));
}

std::string tempDir() {
    if (auto dir = getEnv("TMPDIR"); dir && !dir->empty()) return *dir;
    return "/tmp";
}

std::optional<std::string> searchPath(std::string_view name) {
    // A name with a slash is already a path and would escape the PATH folder it is joined to.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string path = getEnv("PATH").value_or("");
    std::size_t start = 0;
    // With "<=" the last entry is visited even when it is empty: "/a:" gives "/a", then "" at
    // start 3, and start 4 ends the loop.
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        if (colon == std::string::npos) colon = path.size();
        std::string dir = path.substr(start, colon - start);
        start = colon + 1;
        // Relative entries (empty and "." among them) would name the current folder.
        if (dir.empty() || dir[0] != '/') continue;
        std::string candidate = dir;
        if (candidate.back() != '/') candidate += '/';
        candidate.append(name);
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> listDir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::unexpected(failure(opOpen, path, errno));
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells which, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return std::unexpected(failure(opReadFolder, path, error));
    return names;
}
