// The names the tool shows and looks for, which differ per system.
#pragma once

#include <string_view>

inline constexpr std::string_view programName = "sorbelitune";
inline constexpr std::string_view programVersion = "1.0.0";

#ifdef _WIN32
inline constexpr std::string_view exeSuffix = ".exe";
inline constexpr std::string_view programFileName = "sorbelitune.exe";
inline constexpr std::string_view ffmpegFileName = "ffmpeg.exe";
#else
inline constexpr std::string_view exeSuffix = "";
inline constexpr std::string_view programFileName = "sorbelitune";
inline constexpr std::string_view ffmpegFileName = "ffmpeg";
#endif
