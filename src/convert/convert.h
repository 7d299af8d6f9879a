// The conversion of one job, whole output or chapter files: its FFmpeg runs,
// their progress, and how it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "convert/job.h"
#include "ffmpeg/diagnose.h"
#include "ffmpeg/ffmpeg_run.h"
#include "ffmpeg/ffmpeg_stderr.h"
#include "ffmpeg/ffmpeg_streams.h"

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::landed;
    std::string error;                    // why it did not land; empty when it landed
    std::chrono::nanoseconds elapsed{0};  // start of the child to the end of the wait
    std::int64_t size = 0;                // output size; only on success
    std::vector<std::string> tail;        // last diagnostic lines (at most tailLines), oldest first
    InputNotes notes;                     // what FFmpeg said about the input on the way
    std::string command;                  // the command shown under a failure; empty: none to show
    std::optional<AudioTrack> track;      // the track chosen by its listing (-copy, -track)
    bool copied = false;                  // the track was copied as it is, not encoded
    // -music: the cover the output holds, why a cover was left out (none:
    // none was due or it is there), and the chapters the output holds.
    std::optional<CoverArt> cover;
    std::optional<CoverProblem> coverProblem;
    std::size_t chapters = 0;
    // -split: the chapters (from 1) that start where the sound has already
    // ended; their files hold nothing and are not written.
    std::vector<int> chaptersAfterSound = {};
};

// The job's runs, decided one step at a time (job_runs.h) and run by the
// executor (run_executor.h) until none is left; then how it ended (job_end.h).
// FFmpeg writes "<Output>.part" (a short temporary name in the same folder
// when that name would be too long; one per chapter file for a split), which
// replaces Output only once the runs succeeded and the file is there and not
// empty; every other way out deletes it, so an older Output stays as it was.
// A split's chapter files land together or not at all.
// verbose echoes every diagnostic line of the conversion, indented by four
// spaces, to echo; a run ended because its listing asked for another is
// never shown.
ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo);
