// The job loop of a batch: up to `atOnce` conversions run side by side, while
// the user reads what one-at-a-time would show, strictly in job order: each
// job's header and arrow, its progress line while it is the job on screen,
// its -v lines and its result. A job that finished in the background shows
// its result when its turn comes; the -v lines it printed meanwhile are held
// (at most 256 KiB per job and 2 MiB in all; one line says how many lines
// were left out past that). With atOnce 1 the jobs simply run in turn.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_reporter.h"
#include "convert/job.h"

struct Tally {
    int successes = 0;
    int failures = 0;
    int skipped = 0;  // jobs whose existing output was kept
};

// How the batch ended: every job run, or stopped by an interruption. After an
// interruption no FFmpeg runs any more and no .part is left; a job that
// finished in the background by then is shown in its turn and counted.
enum class BatchEnd { done, interrupted };

// How the jobs of a batch run.
struct BatchSettings {
    std::string ffmpeg;        // the FFmpeg to run
    bool verbose = false;      // -v: FFmpeg's own lines are shown
    int atOnce = 1;            // conversions side by side
    bool ffmpegNamed = false;  // given with -ffmpeg: a start failure points there, not at a file the tool may replace
};

// An FFmpeg that cannot be started stops the batch after that job is shown:
// jobs not started by then are never started, and count as failures.
// A job settled before the batch (Skip, Refusal) shows its header and its
// outcome in its turn, and no FFmpeg runs for it.
BatchEnd runJobs(const std::vector<Job>& jobs, const BatchSettings& settings, Tally& counts, BatchReporter& reporter);

inline constexpr std::size_t heldPerJob = 256 * 1024;
inline constexpr std::size_t heldInAll = 2 * 1024 * 1024;
