/*
 * Picks the name an output is written under, falling back to a short random one when the usual
 * name is too long.
 */
#include "system/temporary_name.h"

#include "base/text.h"
#include "system/fs.h"
#include "system/part_file.h"

std::size_t nameLength(std::string_view name, PathStyle style) {
    return style == PathStyle::windows ? toUTF16(name).size() : name.size();
}

bool partNameFits(std::string_view output, PathStyle style) {
    // With the five units of ".part", a name of 250 units still fits and one of 251 does not.
    return nameLength(baseName(output, style), style) + partSuffix.size() <= longestName;
}

std::expected<TemporaryOutput, std::string> temporaryFor(const std::string& output) {
    if (partNameFits(output)) return TemporaryOutput{partPath(output), false};
    auto made = createUnique(dirName(output), shortTemporaryPattern, 0644);
    if (!made) return std::unexpected(made.error());
    (void)made->file.close();
    return TemporaryOutput{std::move(made->path), true};
}
