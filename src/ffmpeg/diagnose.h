// What FFmpeg's words mean: why a run failed and why FFmpeg could not be
// started, in plain words, and what a run that succeeded left out, as
// notices the screen words.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/ffmpeg_stderr.h"
#include "system/process.h"

// What a name too long for the file system is told with, by FFmpeg's words or
// found before it runs.
inline constexpr const char* outputNameTooLong =
    "文件名或路径太长，请用 -o 指定短一些的输出文件名，或把文件移到路径短一些的目录";

// What an input FFmpeg cannot read is told with.
inline constexpr const char* unreadableInputText =
    "源文件已损坏、不完整或不是视频文件，ffmpeg 读不出来；请确认它能正常播放，或换一个完整的文件";

// What an input without a sound track is told with, by FFmpeg's words or
// found by the look before the run.
inline constexpr const char* noSoundTrack = "源文件里没有音轨，没有可转换的音频";

// The output's own name, not its folder, is longer than a name may be.
inline constexpr const char* outputOwnNameTooLong =
    "输出文件名太长：请用 -o 指定短一些的文件名（单个文件时），或把视频改成短一些的名字";

// First the earliest tail line holding "does not contain any stream", "No
// such file or directory" or "Permission denied" decides; then the first of
// the further phrases (a full disk, a read-only place, a name too long, a
// file-size limit, a damaged input) found anywhere in the tail; otherwise an
// exit gives "ffmpeg 失败（退出码 %d）", a signal names the signal (SIGXFSZ
// in words), and a failed wait keeps its own text.
std::string describeFailure(const ChildExit& failure, const std::vector<std::string>& tail);

// What a tail says of the place the output is written to (a full disk, a
// read-only place, no permission, a name too long, a file-size limit), in the
// words describeFailure uses; nullopt when it says nothing of the kind.
std::optional<std::string> describePlaceFailure(const std::vector<std::string>& tail);

// The one message for an FFmpeg that could not be started at all: the start
// error (which names the program), what to do about it, and, when files were
// left, that they were not converted.
// ffmpegNamed: the program came from -ffmpeg; the user is told to check that
// path, never to delete what it names.
std::string describeStartFailure(std::string_view startError, bool filesLeft, bool ffmpegNamed = false);

// Why an output FFmpeg could not finish is no success, even with exit code 0:
// the reason the tail names (a full disk, ...), or a plain statement.
std::string describeUnfinishedOutput(const std::vector<std::string>& tail);
// The same, when the line that said the output was unfinished
// (InputNotes::unfinishedLine) may have left the tail.
std::string describeUnfinishedOutput(const std::vector<std::string>& tail, const std::string& unfinishedLine);

// Something a run that succeeded left out.
struct InputNotice {
    enum class Kind {
        cutShort,           // the input is cut short or damaged, so the sound may be too
        oneTrackOfSeveral,  // the input has several sound tracks and one was converted
        mixedDown,          // a track of more than two channels became stereo
        tagsLeftOut         // the output holds no tags of its own (InputNotes::tagsLeftOut)
    };
    Kind kind = Kind::cutShort;
    // cutShort: how far the sound goes, 0 when unknown; the input's length,
    // 0 when unknown or not past that.
    std::chrono::nanoseconds reached{0};
    std::chrono::nanoseconds total{0};
    // oneTrackOfSeveral: the track converted, from 1, of how many; the
    // language that names it, when given.
    int track = 0;
    int tracks = 0;
    std::string language = {};
    // mixedDown: the converted track's layout as FFmpeg names it ("5.1(side)").
    std::string layout = {};

    bool operator==(const InputNotice&) const = default;
};

// The notices for a run that succeeded, a cut first, then the track, its
// downmix and missing tags: empty when nothing was left out.
// convertedLanguage, when given, names the converted track.
std::vector<InputNotice> describeNotices(const InputNotes& notes, std::string_view convertedLanguage = {});

// A notice as a test's message shows it: its kind and values.
std::ostream& operator<<(std::ostream& out, const InputNotice& notice);
