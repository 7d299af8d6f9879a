/*
 * Lands a part with one rename call and sorts a failure's errno into the header's three messages.
 */
#include "system/part_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/formatting.h"
#include "system/error_text.h"

std::expected<void, std::string> landPart(const std::string& part, const std::string& path) {
    if (::rename(part.c_str(), path.c_str()) == 0) return {};
    // Saved first, because a failing unlink would overwrite errno and the switch would then
    // explain the wrong call.
    const int error = errno;
    ::unlink(part.c_str());
    switch (error) {
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST: return std::unexpected(formatText(landIsFolder, path.c_str()));
        case EBUSY:
        case ETXTBSY: return std::unexpected(formatText(landInUse, path.c_str()));
        default: return std::unexpected(formatText(landFailed, path.c_str(), errnoText(error).c_str()));
    }
}
