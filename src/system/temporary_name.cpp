#include "system/temporary_name.h"

#include "base/text.h"
#include "system/fs.h"
#include "system/part_file.h"

std::size_t nameLength(std::string_view name, pathStyle style) {
    return style == pathStyle::windows ? toUTF16(name).size() : name.size();
}

bool partNameFits(std::string_view output, pathStyle style) {
    return nameLength(baseName(output, style), style) + partSuffix.size() <= longestName;
}

std::expected<temporaryOutput, std::string> temporaryFor(const std::string& output) {
    if (partNameFits(output)) return temporaryOutput{partPath(output), false};
    auto made = createUnique(dirName(output), shortTemporaryPattern, 0644);
    if (!made) return std::unexpected(made.error());
    (void)made->file.close();
    return temporaryOutput{std::move(made->path), true};
}
