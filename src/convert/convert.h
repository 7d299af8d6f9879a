// One FFmpeg run for one job: start the child, follow its standard error
// for the length, position and speed, keep the last diagnostic lines, wait,
// and check that an output file was written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "ffmpeg/diagnose.h"
#include "ffmpeg/ffmpeg_run.h"
#include "ffmpeg/ffmpeg_stderr.h"
#include "ffmpeg/ffmpeg_streams.h"
#include "convert/job.h"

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
    // -music: the cover the output holds, why a cover was left out (empty:
    // none was due or it is there), and the chapters the output holds.
    std::optional<CoverArt> cover;
    std::string coverProblem;
    std::size_t chapters = 0;
};

// FFmpeg writes "<Output>.part" (a short temporary name in the same folder
// when that name would be too long), which replaces Output only once the run
// succeeded and the file is there and not empty; every other way out
// deletes it, so an older Output stays as it was.
// verbose echoes every diagnostic line, indented by four spaces, to echo.
// A job that needs a look (Job::needsLook) starts on its first pick and
// follows FFmpeg's listing of the input (input_look.h): a right pick runs on;
// a wrong one is ended as soon as the listing is complete and the job starts
// once more on the chosen track, never more; no sound track, or not the one
// asked for, ends the run and fails the job. The ended run's output is
// discarded, and its -v lines are never shown.
// -music takes a picture file beside the input when there is one, and its
// run is judged like a look, for the tags the source lacks; otherwise a short
// run takes the cover first (frame_grab.h), and its listing settles the job.
// A run that fails with a cover is run once more without it.
ConvertResult runConvert(const std::string& ffmpegPath, const Job& job, bool verbose,
                         const ProgressReceiver& onProgress, const EchoSink& echo);
