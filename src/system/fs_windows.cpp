// The file system on Windows: every call takes UTF-16 (long paths in their
// "\\?\" form), descriptors are the C runtime's in binary mode over handles
// opened here, and errors carry the system's own message.
#include "system/fs.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "system/error_text.h"
#include "system/fs_common.h"
#include "system/handle_windows.h"
#include "system/unique_name.h"
#include "system/wide_windows.h"

namespace {

constexpr PathStyle windows = PathStyle::windows;
// Others may read, write, rename or delete a file we hold open, as on POSIX;
// a temporary file can then be deleted before it is closed.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened for its information only, links followed.
HANDLE openForInformation(const std::string& path) {
    // Access 0 asks for neither reading nor writing, so a file that another program holds without
    // sharing can still be examined. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a
    // folder.
    return CreateFileW(systemPath(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// The index comes in two halves: high 1 and low 2 make 0x100000002. The high half is widened
// before the shift, since shifting a 32-bit value by 32 is undefined.
FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Takes the loose fields because fileStat gets them from two different structures, one filled by
// name and one by handle.
FileInfo infoFrom(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
    FileInfo info;
    info.isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.isRegular = !info.isDir && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow);
    return info;
}

// The C runtime's descriptor for the handle, in binary mode; the handle
// belongs to it from then on.
std::expected<FileHandle, std::string> descriptorFor(HANDLE handle, int flags, std::string_view path) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        // The runtime did not take the handle over, so it is still ours to close.
        CloseHandle(handle);
        // EMFILE, no free descriptor, is reported whatever the runtime's own reason was.
        return std::unexpected(errnoFailure(opOpen, path, EMFILE));
    }
    return FileHandle(fd);
}

// access is what the system grants, flags how the runtime treats the descriptor; the two have to
// agree, as in GENERIC_READ with _O_RDONLY.
std::expected<FileHandle, std::string> openFile(const std::string& path, DWORD access, DWORD disposition, int flags) {
    HANDLE handle =
        CreateFileW(systemPath(path).c_str(), access, shareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(failure(opOpen, path, GetLastError()));
    return descriptorFor(handle, flags, path);
}

// PATH split like the system does it: ";" between entries, double quotes
// around an entry that holds one.
std::vector<std::string> pathEntries(std::string_view list) {
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false;
    for (char c : list) {
        if (c == '"') {
            // Quotes only switch the state and are dropped: "C:\a;b";D:\c gives C:\a;b and D:\c.
            // One that is never closed makes the rest a single entry.
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            entries.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last entry has no ";" behind it. An empty list therefore gives one empty entry, not
    // none.
    entries.push_back(current);
    return entries;
}

bool isBatchExtension(std::string_view ext) { return equalFold(ext, ".bat") || equalFold(ext, ".cmd"); }

// PATHEXT in lower case, without the batch extensions: a batch file is
// never run in place of a program (see startChild).
std::vector<std::string> executableExtensions() {
    std::string list = getEnv("PATHEXT").value_or("");
    // Batch extensions in this default are dropped below, just as they are from the user's own
    // list.
    if (list.empty()) list = ".com;.exe;.bat;.cmd";
    std::vector<std::string> extensions;
    for (std::string& ext : pathEntries(list)) {
        ext = toLower(trimSpace(ext));
        // The extension is appended to the name as it stands, so one without its dot would give
        // "toolexe".
        if (ext.empty() || ext[0] != '.' || isBatchExtension(ext)) continue;
        extensions.push_back(ext);
    }
    return extensions;
}

}  // namespace

std::expected<FileInfo, std::string> fileStat(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The cheap way first, without opening the file. For a link it describes the link itself,
    // which is why reparse points take the second way below.
    if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return std::unexpected(failure(opStat, path, GetLastError()));
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return infoFrom(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
    }
    // A link (or another reparse point): what it leads to.
    HandleGuard file(openForInformation(path));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !GetFileInformationByHandle(file.h, &info)) {
        return std::unexpected(failure(opStat, path, GetLastError()));
    }
    FileInfo result = infoFrom(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow);
    // A link can lead to a pipe or a character device, which the attributes alone need not show.
    if (GetFileType(file.h) != FILE_TYPE_DISK) result.isRegular = false;
    return result;
}

std::optional<std::string> currentDir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return std::nullopt;
        // On success n leaves out the terminator, but when the buffer is too small n is the size
        // needed with it. A path of 300 characters gives 301 against 260, and then 300 against
        // 301, which fits. The loop allows for the folder changing between two calls.
        if (n < buffer.size()) return narrow(withoutLongPrefix(std::wstring(buffer.data(), n)));
        buffer.resize(n);
    }
}

std::expected<void, std::string> FileHandle::close() {
    if (fd_ < 0) return {};
    // Given up first, so that no second close can hit a reused number. _close also closes the
    // system handle underneath.
    int fd = release();
    if (_close(fd) != 0) return std::unexpected(std::string(opClose) + ": " + errnoText(errno));
    return {};
}

std::expected<void, std::string> createDirs(const std::string& path) {
    // A look-up that fails for whatever reason counts as "not there yet"; if something else is
    // wrong, CreateDirectoryW reports it below.
    if (auto info = fileStat(path)) {
        if (info->isDir) return {};
        return std::unexpected(failure(opMakeFolder, path, ERROR_ALREADY_EXISTS));
    }
    std::string parent = dirName(path, windows);
    // Only a shorter parent is followed, so the recursion ends at the root, and "." needs no
    // making. For "C:\a\b" the folder "C:\a" comes first.
    if (parent.size() < path.size() && parent != ".") {
        if (auto made = createDirs(parent); !made) return made;
    }
    if (!CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
        // Saved because fileStat makes system calls of its own that may replace the last error.
        DWORD error = GetLastError();
        // Someone else may have made it in the meantime.
        if (auto info = fileStat(path); info && info->isDir) return {};
        return std::unexpected(failure(opMakeFolder, path, error));
    }
    return {};
}

// The mode is ignored: without security attributes the file gets the default access rights.
std::expected<CreatedFile, std::string> createUnique(const std::string& dir, std::string_view pattern, int) {
    auto names = parseUniqueNamePattern(dir, pattern, windows);
    if (!names) return std::unexpected(names.error());

    std::string path;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt) {
        path = uniqueNamePath(*names, randomNumber());
        // CREATE_NEW fails on an existing name, so the handle always belongs to a file made here.
        // It is open for reading too, which the descriptor's _O_RDWR has to match.
        HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            auto file = descriptorFor(handle, _O_RDWR | _O_BINARY, path);
            if (!file) return std::unexpected(file.error());
            return CreatedFile{std::move(*file), path};
        }
        error = GetLastError();
        // Both codes mean the name is taken, and another random number may help. Anything else
        // would fail again, so its code goes into the report.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return std::unexpected(failure(opOpen, path, error));
}

std::expected<FileHandle, std::string> createTruncate(const std::string& path, int) {
    // CREATE_ALWAYS empties an existing file. Without _O_BINARY the runtime would write each "\n"
    // as "\r\n", and the file would differ from the bytes given.
    return openFile(path, GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY | _O_BINARY);
}

std::expected<FileHandle, std::string> openForReading(const std::string& path) {
    // In text mode the runtime would drop the "\r" of "\r\n" and take a Ctrl-Z byte for the end of
    // the file.
    return openFile(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY);
}

// Windows tells the index only through a handle, so even this look-up by name opens the file, for
// its information alone.
std::expected<FileIdentity, std::string> fileIdentityOf(const std::string& path) {
    HandleGuard file(openForInformation(path));
    if (!file.valid()) return std::unexpected(failure(opStat, path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.h, &info)) return std::unexpected(failure(opStat, path, GetLastError()));
    return identityFrom(info);
}

std::expected<IdentifiedFile, std::string> identifyFile(const std::string& path) {
    HandleGuard file(openForInformation(path));
    if (!file.valid()) return std::unexpected(failure(opStat, path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.h, &info)) return std::unexpected(failure(opStat, path, GetLastError()));
    // Identity and kind come from one handle, so they describe the same file even if the path is
    // changed meanwhile.
    return IdentifiedFile{identityFrom(info), (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

std::expected<FileIdentity, std::string> fileIdentityOf(const FileHandle& file) {
    // The handle is only borrowed: the descriptor still owns it, so it is not closed here.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.get()));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return std::unexpected(std::string(opStat) + ": " + systemErrorText(GetLastError()));
    }
    return identityFrom(info);
}

std::expected<void, std::string> writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // _write returns an int, so one piece must not exceed INT_MAX; 3 GiB take at least two
        // rounds.
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
        int n = _write(fd, data, chunk);
        if (n < 0) return std::unexpected(std::string(opWrite) + ": " + errnoText(errno));
        if (n == 0) return std::unexpected(std::string(opWrite) + ": 写入不完整");
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::size_t, std::string> readSome(int fd, void* data, std::size_t size) {
    // A request above INT_MAX is cut, because the count comes back as an int. The caller sees a
    // short read, not an error.
    int n = _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (n < 0) return std::unexpected(errnoText(errno));
    return static_cast<std::size_t>(n);
}

// The C runtime has no pread: a seek, then a read.
std::expected<std::size_t, std::string> readOnceAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
    // This moves the position that readSome goes on from, and seek and read are two steps: two
    // threads must not use one descriptor here at the same time.
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return std::unexpected(errnoText(errno));
    }
    // At most 1 GiB a call, within what an int can report; readAt comes back for the rest.
    int n = _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (n < 0) return std::unexpected(errnoText(errno));
    return static_cast<std::size_t>(n);
}

std::expected<std::uint64_t, std::string> fileSize(int fd) {
    // The 64-bit form, so that sizes of 2 GiB and more come out whole.
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0) return std::unexpected(errnoText(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::string> renameReplace(const std::string& from, const std::string& to) {
    // Copying is not allowed by the flags, so a target on another volume is an error and does not
    // turn into a slow copy.
    if (!MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return std::unexpected(failure(opRename, from + " " + to, GetLastError()));
    }
    return {};
}

void removeFile(const std::string& path) { DeleteFileW(systemPath(path).c_str()); }

std::optional<std::string> executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // GetModuleFileNameW cuts a long path and returns the buffer's size, without telling how
        // much it needs. A full buffer therefore means another try with twice the room: 260, then
        // 520.
        if (n < buffer.size()) return narrow(withoutLongPrefix(std::wstring(buffer.data(), n)));
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> getEnv(const char* name) {
    std::wstring key = wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        DWORD n = GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
        // For a buffer that is too small, n is the size needed, terminator included. The next
        // round checks again, as the variable may have grown.
        buffer.resize(n);
    }
}

std::expected<std::string, std::string> homeDir() {
    if (auto home = getEnv("USERPROFILE"); home && !home->empty()) return *home;
    return std::unexpected(std::string("%USERPROFILE% is not defined"));
}

std::string tempDir() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return ".";
        if (n < buffer.size()) {
            std::wstring dir(buffer.data(), n);
            // "C:\Temp\" becomes "C:\Temp"; a drive root keeps its separator.
            if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
            return narrow(dir);
        }
        buffer.resize(n + 1);
    }
}

std::optional<std::string> searchPath(std::string_view name) {
    // The colon is refused as well, since "C:tool" names a drive and not a bare program.
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    const std::vector<std::string> extensions = executableExtensions();
    const std::string givenExt = extension(name, windows);
    for (const std::string& dir : pathEntries(getEnv("PATH").value_or(""))) {
        // A relative entry ("", ".", "bin") would be looked up in the current folder.
        if (!isAbsolute(dir, windows)) continue;
        const std::string base = joinPath(dir, name, windows);
        // A name with an extension is tried as it stands before others are added. "tool.bat" is
        // not: it can only match as "tool.bat.exe" or the like.
        if (!givenExt.empty() && !isBatchExtension(givenExt) && statIsFile(base)) return base;
        // All extensions are tried in one folder before the next folder, so the order of PATH
        // weighs more than that of PATHEXT.
        for (const std::string& ext : extensions) {
            if (statIsFile(base + ext)) return base + ext;
        }
    }
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> listDir(const std::string& path) {
    std::wstring pattern = systemPath(path);
    // FindFirstFileW wants a pattern: "C:\a" becomes "C:\a\*". After a colon no separator is
    // added, because "C:*" means the drive's current folder and "C:\*" its root.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::unexpected(failure(opOpen, path, GetLastError()));
    std::vector<std::string> names;
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        // FindFirstFileW has already delivered the first name, so each round takes a name before
        // asking for the next.
        std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.push_back(narrow(name));
        if (!FindNextFileW(search, &found)) {
            // Saved before FindClose can replace it.
            error = GetLastError();
            break;
        }
    }
    FindClose(search);
    // The loop ends only by a failed call, and this code marks the normal end. Any other means the
    // list is incomplete, so it is not returned.
    if (error != ERROR_NO_MORE_FILES) return std::unexpected(failure(opReadFolder, path, error));
    return names;
}
