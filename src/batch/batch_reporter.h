// What a batch reports besides messages and questions: the usage where no
// input can be chosen, and the course of the jobs. The job on screen is the
// one whose lines the user reads; its progress and FFmpeg's lines belong to it.
#pragma once

#include <string_view>

#include "base/progress.h"
#include "base/reporter.h"

struct BatchReporter : virtual Reporter {
    // The command's usage, where the command line has to be given again.
    virtual void showUsage() = 0;

    // A batch of n jobs begins; batchEnded comes on every way out of it.
    virtual void batchStarted(int jobs) = 0;
    // Job k (from 1) is the one on screen; its header has been said.
    virtual void jobShown(int k) = 0;
    // How far the job on screen is.
    virtual void progress(const Progress& p) = 0;
    // FFmpeg's own lines of the job on screen (-v), each with its line break.
    virtual void ffmpegLines(std::string_view lines) = 0;
    // The job's run is over, before its result is said; failed: it is a failure.
    virtual void jobEnded(bool failed) = 0;
    virtual void batchEnded() = 0;
};
