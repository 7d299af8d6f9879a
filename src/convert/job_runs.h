// A job's FFmpeg runs, decided as data. One pure function, nextRuns, looks at
// the job, the picture files found beside its input and every run made so
// far with how it ended, and gives the runs to start next (several start
// together), or none when the job is over; jobEnd then says how it ended.
// Nothing here starts a process or touches a file: the conversion loop
// (convert.h) makes the files a run writes, starts it (run_executor.h) and
// records how it went.
//
// The runs of a whole output, in order:
//   - -music without a picture file: the cover run, which lists the input
//     and takes a bright keyframe; it ends as soon as its listing shows a
//     picture of the input's own, or no video. A video dark throughout takes
//     its first keyframe in a second run; an own picture that has to join
//     the output afterwards is written out as a file first. An encoding that
//     needs no track settled starts its conversion beside the cover run.
//   - the conversion. With -copy or -track (or -music's tags unknown) it is
//     judged once its listing is complete: a pick that does not hold ends it,
//     and it starts once more on the track the listing chose. Without -track
//     and -music it starts on FFmpeg's own choice, which the stream mapping
//     confirms. A run that fails with a cover in it runs once more without.
//   - the short run that adds a picture file and the tags to the finished
//     output (an encoding carries neither itself); when the picture makes
//     it fail, once more with the tags alone.
// A split source with chapters: its look (before the batch, else here), the
// cover as above, then one run that writes every chapter file, once more
// without the cover when the cover made it fail. Without chapters it is
// converted whole on the track the look chose.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/cover_choice.h"
#include "convert/job.h"
#include "convert/split_source.h"
#include "ffmpeg/input_listing.h"

enum class RunKind {
    list,        // lists the input and exits
    frame,       // the cover frame: the first bright keyframe, scaled
    darkFrame,   // the first keyframe of a video dark throughout
    ownPicture,  // the input's own picture written out as a file
    convert,     // the whole output, to its temporary file
    split,       // every chapter file, each to its temporary file
    addCover,    // the finished output with a picture file and the tags added
};

struct Run {
    RunKind kind = RunKind::convert;
    // convert: the track; split: its stream number in pick->track.
    std::optional<StreamPick> pick = std::nullopt;
    // convert: what -music gives the output (musicInRun tells what the run
    // itself carries); addCover: what it adds, the cover absent for tags alone.
    std::optional<MusicExtras> music = std::nullopt;
    // ownPicture: the picture written out; split: the cover of every file.
    std::optional<CoverArt> cover = std::nullopt;
    // Its listing decides whether it goes on (runStillWanted); until it does,
    // its progress and -v lines are held back.
    bool judged = false;

    bool operator==(const Run&) const = default;
};

// How a run went, as the loop records it.
struct RunResult {
    std::optional<std::string> notRun;  // why it never started (FFmpeg, or its file could not be made)
    ChildExit exit;
    bool stopped = false;  // ended because its listing showed it was not the run wanted
    InputFacts facts;
    std::vector<std::string> tail;  // the last diagnostic lines, oldest first
    InputNotes notes;
    std::optional<std::chrono::nanoseconds> frameAt;  // the time of the frame written (frame runs)
    std::string file;                                 // the file it writes (the first, for a split)
    std::vector<std::int64_t> sizes;                  // each file written, -1 for one not there
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point ended{};
};

struct DoneRun {
    Run run;
    RunResult outcome;
};

// What the decisions are made from.
struct JobSoFar {
    std::optional<CoverArt> pictureFile;  // -music: beside the input or in its folder, looked up first
    std::vector<DoneRun> done;            // in the order they started
    bool interrupted = false;
};

// Whether a run ended well and left its files whole and not empty.
bool runSucceeded(const RunResult& outcome);

// The runs to start together next; none: the job is over.
std::vector<Run> nextRuns(const Job& job, const JobSoFar& soFar);

// Whether a judged run is still the one wanted, once its listing is
// complete. A run on FFmpeg's own choice of track is asked once more when
// the stream mapping names the track it took (rejudgedOnMapping).
bool runStillWanted(const Job& job, const Run& run, const InputFacts& facts);
bool rejudgedOnMapping(const Run& run);
