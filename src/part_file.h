// Writing a file so that its name never holds a half-written copy: the bytes
// go to "<path>.part", which is renamed over path only once complete and
// closed, and is deleted on any failure. A kill in between can leave the
// ".part" behind; the next write replaces it.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view partSuffix = ".part";

// write fills the open file; its error, or the close's or the rename's, is
// the result. mode is the new file's permission bits (ignored on Windows).
std::expected<void, std::string> writeThroughPart(
    const std::string& path, int mode, const std::function<std::expected<void, std::string>(int fd)>& write);
