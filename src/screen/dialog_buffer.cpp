/*
 * Turns what the Windows dialog leaves in its result buffer into full paths, and reads from a
 * failed call the size it asked for.
 */
#include "screen/dialog.h"

#include "base/paths.h"
#include "base/text.h"

std::vector<std::string> parseFileDialogBuffer(std::u16string_view units) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != 0) continue;
        // A 0 where a text would start is the empty text that closes the list; a buffer beginning
        // with 0 gives no paths.
        if (i == start) break;
        texts.push_back(fromUTF16(units.substr(start, i - start)));
        start = i + 1;
    }
    // A single text is already a full path; with more, the first is the folder.
    if (texts.size() < 2) return texts;
    const std::string& folder = texts.front();
    std::vector<std::string> paths;
    paths.reserve(texts.size() - 1);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        paths.push_back(joinPath(folder, texts[i], PathStyle::windows));
    }
    return paths;
}

std::optional<std::size_t> largerDialogBuffer(std::uint32_t code, std::u16string_view buffer) {
    if (code != bufferTooSmallError || buffer.empty()) return std::nullopt;
    // Two bytes cannot tell a size beyond 65535 units: then it is cut short.
    const std::size_t needed = buffer.front();
    if (needed <= buffer.size()) return std::nullopt;
    return needed;
}
