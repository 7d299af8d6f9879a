/*
 * Computes a file's SHA-256 by starting a digest, reading the file through one reused buffer,
 * adding what each read gave, and turning the finished value into hex text.
 */
#include "supply/sha256.h"

#include "supply/sha256_digest.h"
#include "system/fs.h"

#include <vector>

namespace {

constexpr std::size_t readSize = 64 * 1024;

std::string toHex(const Sha256Value& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first, so 0xA7 becomes "a7".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

}  // namespace

std::expected<std::string, std::string> sha256File(const std::string& path) {
    auto digest = sha256Begin();
    if (!digest) return std::unexpected(digest.error());
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());

    std::vector<unsigned char> buffer(readSize);
    for (;;) {
        auto n = readSome(file->get(), buffer.data(), buffer.size());
        if (!n) return std::unexpected("无法读取 " + path + ": " + n.error());
        // Zero bytes mean the end of the file; an empty file stops here at once and gets the
        // digest of no data.
        if (*n == 0) break;
        if (auto added = sha256Add(**digest, buffer.data(), *n); !added) return std::unexpected(added.error());
    }
    auto value = sha256End(**digest);
    if (!value) return std::unexpected(value.error());
    return toHex(*value);
}
