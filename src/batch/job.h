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
    // How the "[k/n]" line names the input: its path below the folder it was
    // found in; empty for the base name.
    std::string Label = {};
    // Settled before any FFmpeg runs: the output exists and is kept, or the
    // job fails with this reason.
    bool Skip = false;
    std::optional<std::string> Refusal = std::nullopt;

    // The FFmpeg arguments: -hide_banner -nostdin -y -i <Input> -vn
    // -c:a aac -b:a <Bitrate> -f mp4 <Output>.part, both paths as
    // ffmpegSafePath gives them. FFmpeg writes beside the output, which only a
    // finished, checked run replaces (runConvert).
    std::vector<std::string> ffmpegArgs() const;
    // The same, with FFmpeg writing to `temporary` instead of the .part.
    std::vector<std::string> ffmpegArgsWritingTo(const std::string& temporary) const;

    // The name the "[k/n]" line shows.
    std::string shownName() const;

    // "ffmpeg" and the arguments joined by spaces, with Input and Output as
    // planned (the output itself, never its .part); an argument holding a
    // space or a tab is put between double
    // quotes, nothing is escaped.
    std::string shellCommand() const;
};

// Trimmed and lower-cased when it is two to seven digits with an optional
// k/K; nullopt otherwise.
std::optional<std::string> normalizeBitrate(std::string_view text);
