// What FFmpeg's standard error says: its lines, the length, position and
// speed patterns, and the follower that turns each line into a progress
// report, a kept diagnostic line and notes about the input.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_scanner.h"
#include "base/progress.h"

// How many of the last diagnostic lines a run keeps.
inline constexpr std::size_t tailLines = 8;

// Takes one echoed line, its indent and line break included.
using EchoSink = std::function<void(std::string_view)>;

// Lines end at LF or CR; the unterminated rest is a line at the end of input.
SplitResult splitFFmpegLines(std::string_view data, bool atEnd);

// h:m:s to a duration; 0 when any part fails to read, is negative, or the
// result does not fit.
std::chrono::nanoseconds hms(std::string_view h, std::string_view m, std::string_view s);

// The three patterns FFmpeg's standard error is searched with, each giving
// its groups at the leftmost match; the length only at the start of a line
// (after spaces), where FFmpeg writes its own, never inside a metadata value:
//   "^\s*Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?)"
//   "time=\s*(-?\d+):(\d+):(\d+(?:\.\d+)?)"
//   "speed=\s*([0-9.]+x)"
struct HmsGroups {
    std::string_view h, m, s;
};
std::optional<HmsGroups> matchDuration(std::string_view line);
std::optional<HmsGroups> matchTime(std::string_view line);
std::optional<std::string_view> matchSpeed(std::string_view line);
// The speed as the progress line shows it: matchSpeed's text, or, for the
// exponent form FFmpeg prints from 1000x on ("5.48e+03x"), the plain number
// ("5480x").
std::optional<std::string> readSpeed(std::string_view line);

// What the standard error of a run said about its input, beyond progress.
struct InputNotes {
    bool inInputSection = false;            // between "Input #" and the output or mapping lines
    bool inOutputSection = false;           // from the first "Output #" on
    std::vector<std::string> audioStreams;  // "0:1", ... of the input's audio streams, in order
    std::vector<std::string> audioLayouts;  // their channel layouts as FFmpeg names them ("5.1(side)")
    std::string mappedAudio;                // the input stream that was converted, "0:1"
    std::string outputLayout;               // the first output's sound, its layout as FFmpeg names it
    bool endedEarly = false;                // FFmpeg said the input was cut short or damaged
    bool outputUnfinished = false;          // FFmpeg could not finish the output file (it may still exit 0)
    // The line that said so: the lines after it (an encoder's figures for
    // each of a split's files) may push it out of the tail.
    std::string unfinishedLine;
    // Not FFmpeg's words: the conversion found the output's tags could not
    // be written (its runs that add them failed).
    bool tagsLeftOut = false;
    std::chrono::nanoseconds total{0};    // the input's length; 0 when unknown
    std::chrono::nanoseconds reached{0};  // the last position reported
};

// Takes one trimmed diagnostic line into account.
void noteLine(InputNotes& notes, std::string_view line);

// The whole state of following one run's standard error, apart from the
// child: what each line does to the progress and the tail.
struct StderrFollower {
    bool verbose = false;
    const ProgressReceiver* onProgress = nullptr;
    const EchoSink* echo = nullptr;  // where verbose lines go; none: nowhere
    std::chrono::nanoseconds total{0};
    std::string speed;
    std::vector<std::string> tail;  // the last tailLines diagnostic lines, trimmed, oldest first
    InputNotes notes;

    // verbose echoes a diagnostic line, indented by four spaces.
    void line(std::string_view raw);
};
