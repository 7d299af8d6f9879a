// One conversion and what is passed to FFmpeg for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paths.h"

struct Job {
    std::string Input;    // the cleaned source path
    std::string Output;   // the target path
    std::string Bitrate;  // normalised, such as "128k"

    // The 13 FFmpeg arguments: -hide_banner -nostdin -y -i <Input> -vn
    // -c:a aac -b:a <Bitrate> -f mp4 <Output>.part. FFmpeg writes beside the
    // output, which only a finished, checked run replaces (runConvert).
    std::vector<std::string> ffmpegArgs() const;

    // "ffmpeg" and the arguments joined by spaces, naming <Output> itself as
    // the target; an argument holding a space or a tab is put between double
    // quotes, nothing is escaped.
    std::string shellCommand() const;
};

// Trimmed and lower-cased when it is two to seven digits with an optional
// k/K; nullopt otherwise.
std::optional<std::string> normalizeBitrate(std::string_view text);

// Whether the trimmed path's extension is ".m4a", ignoring case.
bool isM4AName(std::string_view path, pathStyle style = hostPathStyle);

// The stem of the input's base name plus ".m4a", in outdir when it is not
// empty, else beside the input.
std::string deriveOutput(std::string_view input, std::string_view outdir,
                         pathStyle style = hostPathStyle);

// The output with "_converted" before its extension (or at its end).
std::string withConvertedSuffix(std::string_view output, pathStyle style = hostPathStyle);
