// The names the tool shows and looks for, which differ per system.
#pragma once

#include <string_view>

inline constexpr std::string_view programName = "sorbelitune";
// The build defines the version (CMakeLists.txt, project VERSION).
#ifndef SORBELITUNE_VERSION
#error "SORBELITUNE_VERSION is not defined: build with CMake"
#endif
inline constexpr std::string_view programVersion = SORBELITUNE_VERSION;

#ifdef _WIN32
inline constexpr std::string_view exeSuffix = ".exe";
inline constexpr std::string_view programFileName = "sorbelitune.exe";
inline constexpr std::string_view ffmpegFileName = "ffmpeg.exe";
#else
inline constexpr std::string_view exeSuffix = "";
inline constexpr std::string_view programFileName = "sorbelitune";
inline constexpr std::string_view ffmpegFileName = "ffmpeg";
#endif
