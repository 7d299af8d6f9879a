// -split: what is known of a source before its run, read by one look at the
// input (an FFmpeg run that lists it and exits) before the batch starts, so
// that the chapter files' names are known to the existing-outputs question
// and to the "->" line. The run itself is decided with the others
// (job_runs.h).
#pragma once

#include <string>
#include <vector>

#include "convert/job.h"
#include "convert/job_runs.h"

// Looks at the input of every split job that is to run (up to atOnce looks
// at a time) and fills its SplitSource.
void readSplitSources(std::vector<Job>& jobs, const std::string& ffmpegPath, int atOnce);

// The look at one input, and the chapter files of the job's output.
SplitSource readSplitSource(const std::string& ffmpegPath, const Job& job);

// The same from how a look went.
SplitSource splitSourceFrom(const RunResult& look, const Job& job);

// The same from the lines of a look, for tests: the listing and the job.
SplitSource splitSourceOf(const std::vector<std::string>& lookLines, const Job& job);

// FFmpeg with the input alone lists it and exits: what the names need.
std::vector<std::string> lookArgs(const std::string& input);

// The files the job is to write: its chapter files, or its one output.
std::vector<std::string> plannedOutputs(const Job& job);

// Its output as the "->" line and the summary name it: "<name> - 01…12.m4a"
// for chapter files.
std::string shownOutput(const Job& job);
