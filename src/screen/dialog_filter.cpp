/*
 * Builds the pattern list of a filter: ".mov" and ".mp4" with ';' give "*.mov;*.mp4", and no
 * extensions give an empty text.
 */
#include "screen/dialog.h"

std::string filterPatterns(std::span<const std::string_view> extensions, char separator) {
    std::string patterns;
    for (std::string_view extension : extensions) {
        if (!patterns.empty()) patterns += separator;
        patterns += '*';
        patterns += extension;
    }
    return patterns;
}
