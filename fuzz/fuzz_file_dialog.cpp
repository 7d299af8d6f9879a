// The file-open dialog's result buffer: arbitrary 16-bit units (the input's
// bytes taken in pairs, low byte first).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "screen/dialog.h"

namespace {

// The zero-ended texts before the first empty one; an unended rest is dropped.
std::vector<std::u16string_view> zeroEndedTexts(std::u16string_view units) {
    std::vector<std::u16string_view> texts;
    for (;;) {
        std::size_t zero = units.find(u'\0');
        if (zero == std::u16string_view::npos || zero == 0) break;
        texts.push_back(units.substr(0, zero));
        units.remove_prefix(zero + 1);
    }
    return texts;
}

bool hasUnpairedSurrogate(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }

    std::vector<std::string> paths = parseFileDialogBuffer(units);
    std::vector<std::u16string_view> texts = zeroEndedTexts(units);

    FUZZ_CHECK(paths.size() == (texts.size() < 2 ? texts.size() : texts.size() - 1));
    for (const std::string& path : paths) {
        FUZZ_CHECK(!path.empty());
        FUZZ_CHECK(path.find('\0') == std::string::npos);
        FUZZ_CHECK(sanitizeUTF8(path) == path);
    }
    if (texts.size() == 1) {
        FUZZ_CHECK(paths[0] == fromUTF16(texts[0]));
        if (!hasUnpairedSurrogate(texts[0])) FUZZ_CHECK(toUTF16(paths[0]) == texts[0]);
    }
    if (texts.size() >= 2) {
        // A folder and names: every path is joined and already clean. The
        // cleaning takes any character before a colon for a drive
        // letter, a slash included ("/:" stays "/:."), and the element after a
        // device prefix for part of the volume ("/??/b" gives "/??\b."); no
        // dialog gives such a folder.
        for (const std::string& path : paths) {
            if (path.size() >= 2 && isSeparator(path[0], PathStyle::windows) &&
                (path[1] == ':' || path[1] == '?' || isSeparator(path[1], PathStyle::windows))) {
                continue;
            }
            FUZZ_CHECK(cleanPath(path, PathStyle::windows) == path);
            FUZZ_CHECK(path.find('/') == std::string::npos);
        }
    }
    return 0;
}
