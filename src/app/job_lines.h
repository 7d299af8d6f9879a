// How the course of a batch reads on screen: each job's header, its result
// and the notes under it, worded from the facts and outcomes batch/ reports.
#pragma once

#include <string>
#include <vector>

#include "base/reporter.h"
#include "batch/batch_reporter.h"

struct ShownLine {
    Tone tone = Tone::plain;
    std::string text;

    bool operator==(const ShownLine&) const = default;
};

// "[k/n] <name>" and the arrow to its output.
std::vector<ShownLine> jobHeaderLines(const JobFacts& job);

// A landed job's "[OK]" line and the notes under it, a skipped job's
// "[跳过]", a failure's "[失败]" with the command and FFmpeg's last lines;
// nothing for an interrupted job.
std::vector<ShownLine> jobResultLines(const JobOutcome& outcome);

// The line after a job's -v lines that says how many more it printed in the
// background than were kept, with its line break.
std::string leftOutLinesNote(long count);
