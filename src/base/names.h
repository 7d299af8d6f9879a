// The names the tool shows and looks for, which differ per system.
#pragma once

#include <string_view>

#include "base/paths.h"

inline constexpr std::string_view programName = "sorbelitune";
// The build defines the version (CMakeLists.txt, project VERSION).
#ifndef SORBELITUNE_VERSION
#error "SORBELITUNE_VERSION is not defined: build with CMake"
#endif
inline constexpr std::string_view programVersion = SORBELITUNE_VERSION;

#ifdef _WIN32
inline constexpr std::string_view exeSuffix = ".exe";
inline constexpr std::string_view programFileName = "sorbelitune.exe";
#else
inline constexpr std::string_view exeSuffix = "";
inline constexpr std::string_view programFileName = "sorbelitune";
#endif

// FFmpeg's file name in either system's form, so that both are tested
// everywhere: "ffmpeg.exe" / "ffmpeg".
constexpr std::string_view ffmpegExeName(PathStyle style = hostPathStyle) {
    return style == PathStyle::windows ? "ffmpeg.exe" : "ffmpeg";
}
inline constexpr std::string_view ffmpegFileName = ffmpegExeName();
