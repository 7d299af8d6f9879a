// The names a new, uniquely named file is tried under: a pattern such as
// "ffmpeg-*.zip" with its "*" replaced by a random number. Both systems'
// forms compile everywhere so that each is tested on Linux; fs_posix.cpp and
// fs_windows.cpp do the exclusive creation.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/paths.h"

struct UniqueNamePattern {
    std::string folder;  // ends in a separator; "." when none was given
    std::string prefix;  // before the last "*"; the whole pattern without one
    std::string suffix;  // after it
};

// How many names are tried before giving up.
inline constexpr int uniqueNameAttempts = 10000;

// The pattern split at its last "*", in dir. Error when the pattern holds a
// path separator: the file must land in dir itself.
std::expected<UniqueNamePattern, std::string> parseUniqueNamePattern(const std::string& dir, std::string_view pattern,
                                                                     PathStyle style = hostPathStyle);

// The path to try with this number in place of the "*".
std::string uniqueNamePath(const UniqueNamePattern& pattern, std::uint32_t number);

// A random number for the next try, from a generator seeded once per process
// by the system's random source.
std::uint32_t randomNumber();
