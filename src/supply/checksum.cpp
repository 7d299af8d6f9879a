/*
 * Finds the published SHA-256 for one archive in a checksum text and compares it with a computed
 * one. urlFileName gives the name to look for, expectedDigest finds its entry through
 * parseSumLine, and verifyDigest makes the final comparison. Digests are lowered to one case
 * before they are compared, while names must match exactly.
 */
#include "supply/checksum.h"

#include <algorithm>
#include <optional>

#include "base/text.h"

namespace {

constexpr std::size_t digestLength = 64;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isDigestText(std::string_view text) {
    return text.size() == digestLength && std::all_of(text.begin(), text.end(), isHexDigit);
}

// Both views point into the checksum text, which must outlive them.
struct SumLine {
    std::string_view digest;
    std::string_view name;
};

// "<hex>  name" (text mode), "<hex> *name" (binary mode), or "<hex> name" as
// some tools write it.
std::optional<SumLine> parseSumLine(std::string_view line) {
    // Needs 64 hex digits, a space and at least one character more, which also keeps the read of
    // line[nameStart] in bounds.
    if (line.size() <= digestLength + 1 || !isDigestText(line.substr(0, digestLength)) || line[digestLength] != ' ') {
        return std::nullopt;
    }
    std::size_t nameStart = digestLength + 1;
    if (line[nameStart] == ' ' || line[nameStart] == '*') ++nameStart;
    // Two separators with nothing after them: a line of 66 characters reaches nameStart 66 and so
    // has no name.
    if (nameStart >= line.size()) return std::nullopt;
    return SumLine{line.substr(0, digestLength), line.substr(nameStart)};
}

}  // namespace

std::string urlFileName(std::string_view url) {
    // Cut first, so that a slash inside the query or fragment is not taken for a path separator.
    url = url.substr(0, url.find_first_of("?#"));
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        const auto pathStart = url.find('/');
        if (pathStart == std::string_view::npos) return {};
        url.remove_prefix(pathStart);
    }
    const auto lastSlash = url.rfind('/');
    return std::string(lastSlash == std::string_view::npos ? url : url.substr(lastSlash + 1));
}

std::expected<std::string, std::string> expectedDigest(std::string_view checksumText, std::string_view archiveName) {
    if (const auto whole = trimASCIISpace(checksumText); isDigestText(whole)) return toLowerASCII(whole);

    bool anyEntry = false;
    std::optional<std::string> found;
    std::string_view rest = checksumText;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        const auto entry = parseSumLine(line);
        if (!entry) continue;
        anyEntry = true;
        if (entry->name != archiveName) continue;
        std::string digest = toLowerASCII(entry->digest);
        // sha256sum -c would fail one of two differing lines: so do we.
        if (found && *found != digest) {
            return std::unexpected("校验文件里 " + std::string(archiveName) + " 的 SHA-256 前后不一致");
        }
        found = std::move(digest);
    }
    if (found) return *found;
    // No line parsed at all, as with an empty text; past this point the file had entries, but for
    // other names.
    if (!anyEntry) return std::unexpected(std::string("校验文件格式不正确"));
    return std::unexpected("校验文件里没有 " + std::string(archiveName) + " 的 SHA-256");
}

std::expected<void, std::string> verifyDigest(std::string_view actual, std::string_view expected) {
    // An empty actual digest fails even against an empty expected one.
    if (actual.empty() || toLowerASCII(actual) != toLowerASCII(expected)) {
        return std::unexpected(std::string("SHA-256 校验失败: 下载的文件与发布的校验值不一致"));
    }
    return {};
}
