/*
 * Lands a part with one replacing move; on failure it deletes the part and picks the message from
 * both the move's error code and the target's attributes.
 */
#include "system/part_file.h"

#include <windows.h>

#include "base/formatting.h"
#include "system/wide_windows.h"

std::expected<void, std::string> landPart(const std::string& part, const std::string& path) {
    const std::wstring from = systemPath(part), to = systemPath(path);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    // Read before DeleteFileW and GetFileAttributesW, which can set a last error of their own.
    const DWORD error = GetLastError();
    DeleteFileW(from.c_str());
    const DWORD target = GetFileAttributesW(to.c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::unexpected(formatText(landIsFolder, path.c_str()));
    }
    // A player holding the old file open refuses the replacement with one of
    // these.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        (error == ERROR_ACCESS_DENIED && target != INVALID_FILE_ATTRIBUTES && !(target & FILE_ATTRIBUTE_READONLY))) {
        return std::unexpected(formatText(landInUse, path.c_str()));
    }
    // Access denied on a read-only or missing target ends here with the system's text, since
    // closing another program would not help.
    return std::unexpected(formatText(landFailed, path.c_str(), systemErrorText(error).c_str()));
}
