// The tool's words for what failed, and the system's error numbers as a
// Chinese-reading user reads them. Error texts read "<operation> <path>: <reason>".
#pragma once

#include <string>
#include <string_view>

// The operations the file-system and process layers name in their errors.
inline constexpr std::string_view opOpen = "无法打开";
inline constexpr std::string_view opMakeFolder = "无法创建文件夹";
inline constexpr std::string_view opWrite = "无法写入";
inline constexpr std::string_view opPipe = "无法创建管道";
inline constexpr std::string_view opStart = "无法启动";
inline constexpr std::string_view opWait = "等待子进程失败";
inline constexpr std::string_view opStat = "无法读取文件信息";
inline constexpr std::string_view opReadFolder = "无法读取文件夹";
inline constexpr std::string_view opRename = "无法重命名";
inline constexpr std::string_view opClose = "无法关闭文件";

// The common errors (permission, not found, not a folder, exists, no space,
// read-only, name too long, quota, busy) in Chinese; any other number in the
// C library's own words.
std::string errnoText(int error);

// "<operation> <path>: <errnoText>".
std::string errnoFailure(std::string_view operation, std::string_view path, int error);

// The reason of a failure text "<operation> <path>: <reason>" that names path
// or a folder above it, so that a message of its own can say it once: the
// reason alone for path itself, "<folder> <reason>" for a folder above it,
// and the whole text when it names neither.
std::string failureReason(std::string_view failure, std::string_view operation, std::string_view path);
