// A look at an input before its run: FFmpeg is started with the input alone
// (Job::lookArgs), lists the input's streams and exits; its sound tracks are
// read from that listing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/ffmpeg_streams.h"
#include "batch/job.h"

struct LookResult {
    std::vector<AudioTrack> tracks;  // in file order; empty when the input has none
    std::optional<std::string> err;  // FFmpeg could not read the input, or not start
    bool notStarted = false;         // FFmpeg itself could not be started: err says why
    std::vector<std::string> tail;   // the last lines FFmpeg wrote, for a failure
};

// FFmpeg always ends a look with a non-zero code (no output is named), so
// only whether it listed the input decides; a damaged input is explained as
// a failed run is.
LookResult lookAtInput(const std::string& ffmpegPath, const Job& job);
