// The checksum file published beside an archive. The input is the archive's
// name, a NUL, then the file's text; without a NUL the whole input is the
// text and the name is the usual archive's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "supply/checksum.h"

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isLowerHexDigest(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string withCRLF(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool sameOutcome(const std::expected<std::string, std::string>& a, const std::expected<std::string, std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return a ? *a == *b : a.error() == b.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view name = "ffmpeg-release-essentials.zip";
    std::string_view text = input;
    if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
        name = input.substr(0, nul);
        text = input.substr(nul + 1);
    }

    auto digest = expectedDigest(text, name);
    if (digest) {
        FUZZ_CHECK(isLowerHexDigest(*digest));
        FUZZ_CHECK(lower(text).find(*digest) != std::string::npos);
        FUZZ_CHECK(verifyDigest(*digest, *digest).has_value());
        FUZZ_CHECK(verifyDigest(lower(*digest), *digest).has_value());
    } else {
        FUZZ_CHECK(!digest.error().empty());
    }
    // Line ends and a final line break change nothing.
    FUZZ_CHECK(sameOutcome(digest, expectedDigest(std::string(text) + "\n", name)));
    if (text.find('\r') == std::string_view::npos) {
        FUZZ_CHECK(sameOutcome(digest, expectedDigest(withCRLF(text), name)));
    }

    std::string fileName = urlFileName(text);
    FUZZ_CHECK(fileName.find_first_of("/?#") == std::string::npos);
    FUZZ_CHECK(fileName.size() <= text.size());
    return 0;
}
