/*
 * Creates the part, lets the caller fill its descriptor, closes it and renames it over path.
 */
#include "system/part_file.h"

#include "system/fs.h"

std::string partPath(std::string_view path) { return std::string(path) + std::string(partSuffix); }

std::expected<void, std::string> writeThroughPart(
    const std::string& path, int mode, const std::function<std::expected<void, std::string>(int fd)>& write) {
    const std::string part = partPath(path);
    auto file = createTruncate(part, mode);
    if (!file) return std::unexpected(file.error());
    auto written = write(file->get());
    // Closed even after a failed write, and before the rename, so an error that only the close
    // reports still keeps the part from replacing path.
    auto closed = file->close();
    if (!written || !closed) {
        removeFile(part);
        return std::unexpected(!written ? written.error() : closed.error());
    }
    if (auto renamed = renameReplace(part, path); !renamed) {
        removeFile(part);
        return std::unexpected(renamed.error());
    }
    return {};
}
