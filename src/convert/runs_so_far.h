// What a job's runs so far have settled, read from their records: the
// questions both the next decision (job_runs.h) and the job's end
// (job_end.h) ask.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "convert/job_runs.h"

const DoneRun* lastRunOf(const JobSoFar& soFar, RunKind kind);
const DoneRun* firstRunOf(const JobSoFar& soFar, RunKind kind);
std::size_t runsOf(const JobSoFar& soFar, RunKind kind);

// What of -music a conversion run itself carries: all of it, unless its
// cover is a picture file that coverInRun leaves for later; then the cover
// and the tags join the finished output in a run of their own.
std::optional<MusicExtras> musicInRun(const Run& run);

// An encoding that has no track to settle takes its cover beside its
// conversion: both start at once, and the cover and the tags join the
// finished output afterwards.
bool coverBesideConversion(const Job& job, const JobSoFar& soFar);

// Whether the finished output takes its cover and tags in a run of their own.
bool joinedAfterwards(const Job& job, const JobSoFar& soFar, const Run& conversion);

// The cover as far as the runs settled it. The whole output's: a picture
// file, else the input's own picture (written out as a file beside an
// encoding), else a keyframe that shows something. A split's: the same, the
// own picture as a file when copied.
struct CoverSoFar {
    std::optional<Run> next;  // the run it still needs
    std::optional<CoverArt> art;
    std::optional<CoverProblem> problem;  // why it has none, when it has none
};
CoverSoFar wholeCover(const Job& job, const JobSoFar& soFar);
CoverSoFar splitCover(const JobSoFar& soFar, const SplitSource& source, bool copy);

// The listing of the cover run that settles the conversion before it starts.
const InputFacts* settlingListing(const Job& job, const JobSoFar& soFar);

// The split source as known: the look before the batch, else the look run.
std::optional<SplitSource> splitSourceSoFar(const Job& job, const JobSoFar& soFar);

// The track a split converts; none when its source cannot be converted.
std::optional<AudioTrack> splitTrack(const Job& job, const SplitSource& source);

// A source without chapters is converted whole, on the track its look chose.
Job wholeJobOf(const Job& job, const SplitSource& source, const AudioTrack& track);
