// The file system and process environment, as the tool needs them.
// fs_posix.cpp and fs_windows.cpp supply it, fs.cpp what is the same on both;
// texts are UTF-8, and errors carry the system's own message together with
// the path concerned.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FileInfo {
    bool isDir = false;
    bool isRegular = false;
    std::int64_t size = 0;
};

// Information on the path, links followed.
std::expected<FileInfo, std::string> fileStat(const std::string& path);

// True when the path exists and, links followed, names a regular file.
bool statIsFile(const std::string& path);

// True when both paths exist and name the very same file (a link or a second
// hard link included).
bool sameExistingFile(const std::string& a, const std::string& b);

// What tells one file from every other: the device and inode numbers (on
// Windows the volume serial number and the file index). Two paths name the
// same file exactly when their identities are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<std::string> currentDir();

// An open file descriptor, closed when the owner goes away.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; the close's error text, if any.
    std::expected<void, std::string> close();

private:
    int fd_ = -1;
};

// Creates every missing folder of the path (mode 0755).
std::expected<void, std::string> createDirs(const std::string& path);

// Creates a new file in dir whose name is the pattern with "*" replaced by a
// random number; never opens an existing file. Gives the descriptor and path.
struct CreatedFile {
    FileHandle file;
    std::string path;
};
std::expected<CreatedFile, std::string> createUnique(const std::string& dir, std::string_view pattern, int mode);

// Creates the file, or truncates it if it exists, open for writing.
std::expected<FileHandle, std::string> createTruncate(const std::string& path, int mode);

std::expected<FileHandle, std::string> openForReading(const std::string& path);

// The identity of the file the path names, links followed: one look-up.
std::expected<FileIdentity, std::string> fileIdentityOf(const std::string& path);

// The identity of the file the path names, links followed, and whether it
// is a folder: one look-up.
struct IdentifiedFile {
    FileIdentity identity;
    bool isDir = false;
};
std::expected<IdentifiedFile, std::string> identifyFile(const std::string& path);

// The identity of an open file, without a look-up by name.
std::expected<FileIdentity, std::string> fileIdentityOf(const FileHandle& file);

std::expected<void, std::string> writeAll(int fd, const char* data, std::size_t size);

// Reading an open file. Their errors are the system's text alone: the caller
// knows what the file is to the user and says so.

// Reads up to size bytes at the file's position; 0 at its end.
std::expected<std::size_t, std::string> readSome(int fd, void* data, std::size_t size);

// Reads size bytes from offset on, fewer only where the file ends; gives how
// many. Where the file's position is afterwards is not defined.
std::expected<std::size_t, std::string> readAt(int fd, std::uint64_t offset, void* data, std::size_t size);

// The open file's size in bytes.
std::expected<std::uint64_t, std::string> fileSize(int fd);

// A file read whole, or its first bytes up to a limit.
struct FileContent {
    std::string bytes;
    bool complete = true;  // false: the file holds more than the limit
};

// Reads the file from its start until its end, or until it has read more
// than limit bytes, of which it keeps limit. Errors carry the path.
std::expected<FileContent, std::string> readWholeFile(const std::string& path, std::size_t limit);

// Renames, replacing an existing target.
std::expected<void, std::string> renameReplace(const std::string& from, const std::string& to);

// Deletes the file; errors are ignored.
void removeFile(const std::string& path);

// True when a new file can be created in dir: a ".sorbelitune-*.tmp" probe,
// made exclusively and deleted at once.
bool dirWritable(const std::string& dir);

// The running program's own full path.
std::optional<std::string> executablePath();

// The variable's value; nullopt when unset.
std::optional<std::string> getEnv(const char* name);

std::expected<std::string, std::string> homeDir();

// The system's folder for temporary files.
std::string tempDir();

// The executable of that bare name in the PATH folders (never the current
// folder), or nullopt.
std::optional<std::string> searchPath(std::string_view name);

// The names in a folder, without "." and "..", in the system's order.
std::expected<std::vector<std::string>, std::string> listDir(const std::string& path);
