/*
 * Builds the file names and fallback title tags for the chapters of a split source. The planned
 * single output is cut into a folder part and a stem, and the chapter number, the cleaned title
 * and the extension are put together after them. Cleaning comes before the length check, so the
 * check measures the name that will really be used. Nothing here touches the disk or keeps state
 * between calls, so the same arguments give the same name each time.
 */
#include "convert/chapter_names.h"

#include <algorithm>

#include "base/text.h"
#include "system/temporary_name.h"

namespace {

constexpr std::string_view m4a = ".m4a";

bool forbiddenInName(char32_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == '\\' || c == '/' || c == ':' || c == '*' ||
           c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// The output's name without its extension, and its folder part.
struct OutputParts {
    std::string folder;  // including its separator; empty beside the current folder
    std::string stem;
};

// Splits "out/song.m4a" into "out/" and "song". Any extension is cut, not just .m4a; a name that
// is all extension serves whole as the stem, so the stem does not come out empty.
OutputParts partsOf(std::string_view output, PathStyle style) {
    const std::string base = baseName(output, style);
    const std::string ext = extension(base, style);
    std::string stem = base.substr(0, base.size() - ext.size());
    if (stem.empty()) stem = base;
    std::string folder(output.substr(0, output.size() - base.size()));
    // baseName drops trailing separators; the folder part never holds the name.
    if (!output.ends_with(base)) folder = dirName(output, style) + (style == PathStyle::windows ? "\\" : "/");
    return {folder, stem};
}

// The text without its last character (a whole UTF-8 sequence).
void dropLastCharacter(std::string& text) {
    // The text must not be empty, or size() - 1 wraps around. Stepping back over continuation
    // bytes (10xxxxxx) finds the lead byte, so no half character is left.
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.resize(at);
}

std::string trimTitleEnd(std::string title) {
    while (!title.empty() && (title.back() == ' ' || title.back() == '.')) title.pop_back();
    return title;
}

}  // namespace

std::string chapterNumber(int k, int count) {
    std::string number = std::to_string(k);
    // Padding to the width of the count keeps the files in order when sorted by name: 3 of 12
    // gives "03", 3 of 120 gives "003".
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return number;
}

std::string cleanChapterTitle(std::string_view title) {
    std::string cleaned;
    // Made valid first, so the loop decodes whole characters and each is replaced by at most one
    // "_": "a/b: c?" becomes "a_b_ c_".
    const std::string valid = sanitizeUTF8(title);
    for (std::size_t i = 0; i < valid.size();) {
        DecodedRune r = decodeRune(valid, i);
        appendUTF8(cleaned, forbiddenInName(r.rune) ? U'_' : r.rune);
        i += r.length;
    }
    std::size_t first = cleaned.find_first_not_of(' ');
    // A title of nothing but spaces is erased whole; chapterOutput then leaves out the title and
    // the space before it.
    cleaned.erase(0, first == std::string::npos ? cleaned.size() : first);
    return trimTitleEnd(std::move(cleaned));
}

std::string chapterOutput(std::string_view output, int k, int count, std::string_view title, PathStyle style) {
    OutputParts parts = partsOf(output, style);
    const std::string number = " - " + chapterNumber(k, count);
    std::string cleaned = cleanChapterTitle(title);
    // Captures by reference, so each call in the loops below measures the name as shortened so
    // far.
    auto nameOf = [&] { return parts.stem + number + (cleaned.empty() ? "" : " " + cleaned) + std::string(m4a); };
    while (nameLength(nameOf(), style) > longestName && !cleaned.empty()) {
        dropLastCharacter(cleaned);
        // A cut can bring a space or dot to the end, so the title is trimmed again after each one:
        // "Part 1. E" goes to "Part 1".
        cleaned = trimTitleEnd(std::move(cleaned));
    }
    while (nameLength(nameOf(), style) > longestName && !parts.stem.empty()) dropLastCharacter(parts.stem);
    return parts.folder + nameOf();
}

std::string chapterOutputsShown(std::string_view output, int count, PathStyle style) {
    OutputParts parts = partsOf(output, style);
    return parts.folder + parts.stem + " - " + chapterNumber(1, count) + "…" + chapterNumber(count, count) +
           std::string(m4a);
}

std::string untitledChapterTag(std::string_view output, int k, int count, PathStyle style) {
    return partsOf(output, style).stem + " " + chapterNumber(k, count);
}
