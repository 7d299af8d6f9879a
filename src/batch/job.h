// One conversion and what is passed to FFmpeg for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/output_names.h"

struct Job {
    std::string Input;    // the cleaned source path
    std::string Output;   // the target path
    std::string Bitrate;  // normalised, such as "128k"

    // The FFmpeg arguments: -hide_banner -nostdin -y -i <Input> -vn
    // -c:a aac -b:a <Bitrate> -f mp4 <Output>.part, both paths as
    // ffmpegSafePath gives them. FFmpeg writes beside the output, which only a
    // finished, checked run replaces (runConvert).
    std::vector<std::string> ffmpegArgs() const;

    // "ffmpeg" and the arguments joined by spaces, with Input and Output as
    // planned (the output itself, never its .part); an argument holding a
    // space or a tab is put between double
    // quotes, nothing is escaped.
    std::string shellCommand() const;
};

// Trimmed and lower-cased when it is two to seven digits with an optional
// k/K; nullopt otherwise.
std::optional<std::string> normalizeBitrate(std::string_view text);
