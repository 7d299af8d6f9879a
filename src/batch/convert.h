// One FFmpeg run for one job: start the child, follow its standard error
// for the length, position and speed, keep the last diagnostic lines, wait,
// and check that an output file was written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/line_scanner.h"
#include "base/progress.h"
#include "batch/diagnose.h"
#include "batch/ffmpeg_stderr.h"
#include "batch/ffmpeg_streams.h"
#include "batch/job.h"

// How a conversion ended.
enum class ConvertOutcome {
    landed,       // the output is in place
    failed,       // FFmpeg failed, or a check refused the job
    notStarted,   // FFmpeg itself could not be started
    interrupted,  // stopped by an interruption
};

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::landed;
    std::string error;                    // why it did not land; empty when it landed
    std::chrono::nanoseconds elapsed{0};  // start of the child to the end of the wait
    std::int64_t size = 0;                // output size; only on success
    std::vector<std::string> tail;        // last diagnostic lines (at most tailLines), oldest first
    InputNotes notes;                     // what FFmpeg said about the input on the way
    std::string command;                  // the command shown under a failure; empty: none to show
    std::optional<AudioTrack> track;      // the track a look chose (-copy, -track)
    bool copied = false;                  // the track was copied as it is, not encoded
};

// The scanner over FFmpeg's standard error: its first buffer, its longest line.
inline constexpr std::size_t scanInitialSize = 64 * 1024;
inline constexpr std::size_t scanMaxLine = 1024 * 1024;

// FFmpeg writes "<Output>.part" (a short temporary name in the same folder
// when that name would be too long), which replaces Output only once the run
// succeeded and the file is there and not empty; every other way out
// deletes it, so an older Output stays as it was.
// verbose echoes every diagnostic line, indented by four spaces, to echo.
// A job that needs a look (Job::needsLook) has it first, in this same call:
// the chosen track is mapped, and copied when -copy allows. A look that
// finds no sound track, or not the one asked for, fails the job without a
// second run.
ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo);
