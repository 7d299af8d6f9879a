/*
 * Builds candidate paths for new files: a pattern is checked and split once, then joined with a
 * fresh random number for each try. Nothing here touches the disk, so a path may already be taken.
 */
#include "system/unique_name.h"

#include <algorithm>
#include <chrono>
#include <random>

std::expected<UniqueNamePattern, std::string> parseUniqueNamePattern(const std::string& dir, std::string_view pattern,
                                                                     PathStyle style) {
    if (std::any_of(pattern.begin(), pattern.end(), [style](char c) { return isSeparator(c, style); })) {
        return std::unexpected("createUnique " + std::string(pattern) + ": pattern contains a path separator");
    }
    const std::size_t star = pattern.rfind('*');
    UniqueNamePattern parsed;
    // Without a "*", star is npos and the whole pattern becomes the prefix, so the number goes at
    // its end.
    parsed.prefix = pattern.substr(0, star);
    if (star != std::string_view::npos) parsed.suffix = pattern.substr(star + 1);
    parsed.folder = dir.empty() ? "." : dir;
    if (!isSeparator(parsed.folder.back(), style)) parsed.folder += preferredSeparator(style);
    return parsed;
}

std::string uniqueNamePath(const UniqueNamePattern& pattern, std::uint32_t number) {
    // Folder "/tmp/", prefix "ffmpeg-", suffix ".zip" and number 42 give "/tmp/ffmpeg-42.zip".
    return pattern.folder + pattern.prefix + std::to_string(number) + pattern.suffix;
}

std::uint32_t randomNumber() {
    static std::mt19937 generator = [] {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // Both halves of the clock value are mixed in beside the device's numbers.
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
        return std::mt19937(seed);
    }();
    return static_cast<std::uint32_t>(generator());
}
