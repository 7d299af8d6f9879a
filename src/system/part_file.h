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

// The temporary sibling a file is written under: "<path>.part".
std::string partPath(std::string_view path);

// Moves a finished part over path, replacing an older file there. On failure
// the part is deleted and the error is a plain Chinese message saying why
// (the name is a folder, the old file is open in another program, or the
// system's own reason). part_file_posix.cpp and part_file_windows.cpp.
std::expected<void, std::string> landPart(const std::string& part, const std::string& path);

// The texts of landPart's failures, each filled with the final path.
inline constexpr const char* landIsFolder = "无法保存输出文件: %s 是一个文件夹，请换一个输出文件名或把这个文件夹移走";
inline constexpr const char* landInUse = "无法替换输出文件: %s 正被其他程序使用（例如播放器），请关闭它后再试";
inline constexpr const char* landFailed = "无法保存输出文件 %s: %s";

// write fills the open file; its error, or the close's or the rename's, is
// the result. mode is the new file's permission bits (ignored on Windows).
std::expected<void, std::string> writeThroughPart(const std::string& path, int mode,
                                                  const std::function<std::expected<void, std::string>(int fd)>& write);
