// Starts an FFmpeg run and follows it to its end: the one place in the
// conversion code that starts FFmpeg. Every run's standard error is read by
// the same readers: the listing of the input (input_listing.h), the progress
// and the last diagnostic lines (ffmpeg_stderr.h), the time of a frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "convert/job_runs.h"
#include "ffmpeg/ffmpeg_stderr.h"

// Where a shown run's progress and -v lines go.
struct RunSinks {
    bool verbose = false;
    const ProgressReceiver* onProgress = nullptr;
    const EchoSink* echo = nullptr;
};

// Whether the run is still wanted, asked once input 0 is listed.
using ListingJudge = std::function<bool(const InputFacts&)>;

struct RunRequest {
    std::vector<std::string> args;
    // Its progress and -v lines reach the sinks. A judged run's are held back
    // until its judge lets it go on: a run that is stopped shows nothing.
    bool shown = false;
    ListingJudge judge = {};
    bool rejudgedOnMapping = false;        // asked once more when the stream mapping is printed
    std::vector<std::string> writes = {};  // the files it writes, looked at when it ends
};

// A judge that says no ends the run at once; a run that ended before its
// listing was judged is judged at its end. The outcome says stopped
// whenever the judge said no.
RunResult executeRun(const std::string& ffmpegPath, const RunRequest& request, const RunSinks& sinks);

// Runs that start together: each on a thread of its own but the shown one,
// which follows on this thread; without threads to spare, one after the
// other. The outcomes in the order of the requests.
std::vector<RunResult> executeRuns(const std::string& ffmpegPath, const std::vector<RunRequest>& requests,
                                   const RunSinks& sinks);
