// How a job ended, read from its runs (job_runs.h): the result the user is
// told, and the files to move into place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/job_runs.h"
#include "convert/run_args.h"

struct JobEnd {
    ConvertResult result;
    // Each finished temporary file and its final name, landed together;
    // empty unless every check passed.
    std::vector<std::pair<std::string, std::string>> land;
};

// The whole output lands from its temporary file, or from the file its cover
// joined; a split's chapter files land from theirs.
JobEnd jobEnd(const Job& job, const JobSoFar& soFar, const RunFiles& files);
