// The parts of the file-system layer that read the same on every platform.
#include "system/fs.h"

#include "system/fs_common.h"

namespace {

constexpr std::size_t wholeFileReadSize = 8192;

}  // namespace

bool statIsFile(const std::string& path) {
    auto info = fileStat(path);
    return info && info->isRegular;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
    auto first = fileIdentityOf(a);
    auto second = fileIdentityOf(b);
    // Two failed look-ups are not a match: both identities must be there before they are compared.
    return first && second && *first == *second;
}

std::expected<std::size_t, std::string> readAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // One read may give less than asked, so offset and target move on together: 60 of 100
        // bytes leave 40 to read at offset + 60.
        auto n = readOnceAt(fd, offset + done, at + done, size - done);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        done += *n;
    }
    return done;
}

std::expected<FileContent, std::string> readWholeFile(const std::string& path, std::size_t limit) {
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());
    FileContent content;
    char buffer[wholeFileReadSize];
    for (;;) {
        auto n = readSome(file->get(), buffer, sizeof buffer);
        if (!n) return std::unexpected("read " + path + ": " + n.error());
        if (*n == 0) return content;
        content.bytes.append(buffer, *n);
        // Only a byte beyond the limit proves the file is longer, so one of exactly limit bytes
        // reads on to the 0 and stays complete. With a limit of 10000, two full reads make 16384
        // bytes, cut back to 10000.
        if (content.bytes.size() > limit) {
            content.bytes.resize(limit);
            content.complete = false;
            return content;
        }
    }
}

bool dirWritable(const std::string& dir) {
    auto probe = createUnique(dir, ".sorbelitune-*.tmp", 0600);
    if (!probe) return false;
    (void)probe->file.close();
    removeFile(probe->path);
    return true;
}
