// -split: a source with chapters becomes one file per chapter, made by one
// FFmpeg run and landed together (land_together.h); a source without chapters
// is converted whole, as without -split.
#pragma once

#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/job.h"

// Looks at the input of every split job that is to run (up to atOnce looks
// at a time) and fills its SplitSource.
void readSplitSources(std::vector<Job>& jobs, const std::string& ffmpegPath, int atOnce);

// The look at one input, and the chapter files of the job's output.
SplitSource readSplitSource(const std::string& ffmpegPath, const Job& job);

// The same from the lines of a look, for tests: the listing and the job.
SplitSource splitSourceOf(const std::vector<std::string>& lookLines, const Job& job);

// The files the job is to write: its chapter files, or its one output.
std::vector<std::string> plannedOutputs(const Job& job);

// Its output as the "->" line and the summary name it: "<name> - 01…12.m4a"
// for chapter files.
std::string shownOutput(const Job& job);

// The run of a split job (runConvert hands it over): every chapter file under
// a temporary name, landed together once all are complete; a failure or an
// interruption lands none of them. Without chapters the source is converted
// whole, with the track the look chose.
ConvertResult runSplit(const std::string& ffmpegPath, const Job& job, bool verbose, const ProgressReceiver& onProgress,
                       const EchoSink& echo);
