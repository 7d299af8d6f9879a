// What FFmpeg's words mean, in plain words: why a run failed, why FFmpeg
// could not be started, and what a run that succeeded left out.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"

// What a name too long for the file system is told with, by FFmpeg's words or
// found before it runs.
inline constexpr const char* outputNameTooLong =
    "文件名或路径太长，请用 -o 指定短一些的输出文件名，或把文件移到路径短一些的目录";

// First the earliest tail line holding "does not contain any stream", "No
// such file or directory" or "Permission denied" decides; then the first of
// the further phrases (a full disk, a read-only place, a name too long, a
// file-size limit, a damaged input) found anywhere in the tail; otherwise an
// exit gives "ffmpeg 失败（退出码 %d）", a signal names the signal (SIGXFSZ
// in words), and a failed wait keeps its own text.
std::string describeFailure(const childExit& failure, const std::vector<std::string>& tail);

// The one message for an FFmpeg that could not be started at all: the start
// error (which names the program), what to do about it, and, when files were
// left, that they were not converted.
// ffmpegNamed: the program came from -ffmpeg; the user is told to check that
// path, never to delete what it names.
std::string describeStartFailure(std::string_view startError, bool filesLeft, bool ffmpegNamed = false);

// What the standard error of a run said about its input, beyond progress.
struct inputNotes {
    bool inInputSection = false;            // between "Input #" and the output or mapping lines
    std::vector<std::string> audioStreams;  // "0:1", ... of the input's audio streams, in order
    std::string mappedAudio;                // the input stream that was converted, "0:1"
    bool endedEarly = false;                // FFmpeg said the input was cut short or damaged
    bool outputUnfinished = false;          // FFmpeg could not finish the output file (it may still exit 0)
    std::chrono::nanoseconds total{0};      // the input's length; 0 when unknown
    std::chrono::nanoseconds reached{0};    // the last position reported
};

// Takes one trimmed diagnostic line into account.
void noteLine(inputNotes& notes, std::string_view line);

// Why an output FFmpeg could not finish is no success, even with exit code 0:
// the reason the tail names (a full disk, ...), or a plain statement.
std::string describeUnfinishedOutput(const std::vector<std::string>& tail);

// The notices for a run that succeeded: empty when nothing was left out.
std::vector<std::string> describeNotices(const inputNotes& notes);
