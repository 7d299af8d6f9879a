// One FFmpeg run for one job: start the child, follow its standard error
// for the length, position and speed, keep the last diagnostic lines, wait,
// and check that an output file was written.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose.h"
#include "job.h"
#include "line_scanner.h"
#include "progress.h"

struct convertResult {
    std::chrono::nanoseconds elapsed{0};  // start of the child to the end of the wait
    std::int64_t size = 0;                // output size; only on success
    std::optional<std::string> err;       // the failure, none on success
    std::vector<std::string> tail;        // last diagnostic lines (at most 8), oldest first
    bool notStarted = false;              // FFmpeg itself could not be started: err says why
    inputNotes notes;                     // what FFmpeg said about the input on the way
    bool interrupted = false;             // stopped by an interruption; err is set too
};

inline constexpr std::size_t tailLines = 8;
inline constexpr std::size_t scanInitialSize = 64 * 1024;
inline constexpr std::size_t scanMaxLine = 1024 * 1024;

// FFmpeg writes "<Output>.part", which replaces Output only once the run
// succeeded and the file is there and not empty; every other way out
// deletes it, so an older Output stays as it was.
// Takes one echoed line, its indent and line break included.
using echoSink = std::function<void(std::string_view)>;

// verbose echoes every diagnostic line, indented by four spaces, to echo;
// without one, above the status line of the screen.
convertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const progressReceiver& onProgress, const echoSink& echo = {});

// Lines end at LF or CR; the unterminated rest is a line at the end of input.
splitResult splitFFmpegLines(std::string_view data, bool atEnd);

// h:m:s to a duration; 0 when any part fails to read, is negative, or the
// result does not fit.
std::chrono::nanoseconds hms(std::string_view h, std::string_view m, std::string_view s);

// The three patterns FFmpeg's standard error is searched with, each giving
// its groups at the leftmost match; the length only at the start of a line
// (after spaces), where FFmpeg writes its own, never inside a metadata value:
//   "^\s*Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?)"
//   "time=\s*(-?\d+):(\d+):(\d+(?:\.\d+)?)"
//   "speed=\s*([0-9.]+x)"
struct hmsGroups {
    std::string_view h, m, s;
};
std::optional<hmsGroups> matchDuration(std::string_view line);
std::optional<hmsGroups> matchTime(std::string_view line);
std::optional<std::string_view> matchSpeed(std::string_view line);

// The whole state of following one run's standard error, apart from the
// child: what each line does to the progress and the tail.
struct stderrFollower {
    bool verbose = false;
    const progressReceiver* onProgress = nullptr;
    const echoSink* echo = nullptr;  // none: above the screen's status line
    std::chrono::nanoseconds total{0};
    std::string speed;
    std::vector<std::string> tail;
    inputNotes notes;

    void line(std::string_view raw);
};
