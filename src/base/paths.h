// Lexical path operations in two flavours: Windows (drive letters, UNC,
// "\" and "/" both separators) and POSIX ("/"). The host's flavour is the
// default; the other is compiled everywhere so that both are tested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle hostPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle hostPathStyle = PathStyle::posix;
#endif

bool isSeparator(char c, PathStyle style = hostPathStyle);

// The separator that joining puts between elements.
char preferredSeparator(PathStyle style = hostPathStyle);

// The last element: trailing separators and any drive part removed;
// "." for an empty path, a lone separator for the root.
std::string baseName(std::string_view path, PathStyle style = hostPathStyle);

// Everything but the last element, cleaned; "." when there is no folder part.
std::string dirName(std::string_view path, PathStyle style = hostPathStyle);

// From the last "." to the end, unless a separator ("\" or "/" on Windows,
// "/" on POSIX) or the start comes first: then empty.
std::string extension(std::string_view path, PathStyle style = hostPathStyle);

// The base name without its extension; the whole base name when that would
// leave nothing (".mp4").
std::string fileStem(std::string_view path, PathStyle style = hostPathStyle);

// Lexical clean: separators made preferred, repeats collapsed, "." elements
// dropped, "name/.." pairs removed; "." for an empty result.
std::string cleanPath(std::string_view path, PathStyle style = hostPathStyle);

// Joins two parts with one separator and cleans the result; an empty part
// is left out.
std::string joinPath(std::string_view a, std::string_view b, PathStyle style = hostPathStyle);

bool isAbsolute(std::string_view path, PathStyle style = hostPathStyle);

// The path made absolute against the given current folder (on Windows also a
// drive-relative path such as "C:a" or "\a" against the current folder's
// drive), cleaned. nullopt when that is not possible.
std::optional<std::string> absolutePath(std::string_view path, std::string_view currentDir,
                                        PathStyle style = hostPathStyle);

// The path as FFmpeg must be given it so that it cannot take it for an
// option or a protocol: a relative path that begins with "-", or whose first
// element holds ":" (a drive letter aside), gets "./" (".\" on Windows) in front.
std::string ffmpegSafePath(std::string_view path, PathStyle style = hostPathStyle);

// An entry as typed (an input, or the path given to -ffmpeg): surrounding
// white space, then surrounding double quotes removed; spaces inside the
// quotes stay.
std::string cleanEntry(std::string_view entry);
