// The name an output is written under until it is complete: "<output>.part"
// beside it, or, when that name would be longer than the file system allows
// for one name (255 bytes on Linux, 255 UTF-16 units on Windows), a short
// name in the same folder, made exclusively so that it never takes a file
// of the user's. Either is deleted on every way out that does not land it.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/paths.h"

inline constexpr std::size_t longestName = 255;

// The length of one name as the file system counts it: bytes on POSIX,
// UTF-16 units on Windows.
std::size_t nameLength(std::string_view name, PathStyle style = hostPathStyle);

// Whether "<output>.part" fits as one name.
bool partNameFits(std::string_view output, PathStyle style = hostPathStyle);

// The pattern of the short name, "*" a random number.
inline constexpr std::string_view shortTemporaryPattern = ".sorbelitune-*.part";

struct TemporaryOutput {
    std::string path;
    bool created = false;  // a short name made (empty) here; the .part is not
};

// "<output>.part" when it fits; otherwise a new short name, made empty in
// the output's folder. The error is the system's reason.
std::expected<TemporaryOutput, std::string> temporaryFor(const std::string& output);
