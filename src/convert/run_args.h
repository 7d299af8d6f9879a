// FFmpeg's arguments for a run decided by job_runs.h, and the command the
// user is shown for it.
#pragma once

#include <string>
#include <vector>

#include "convert/job_runs.h"

// The files a run writes, as the conversion loop made them.
struct RunFiles {
    std::string part;                // the whole output's temporary file
    std::vector<std::string> parts;  // a split's, one per chapter file
    std::string picture;             // the frame or own picture being written
    std::string covered;             // the finished output with its cover
};

// The arguments, with every path as FFmpeg is to read it.
std::vector<std::string> runArgs(const Job& job, const JobSoFar& soFar, const Run& run, const RunFiles& files);

// "ffmpeg" and the arguments as the user reads them: the input and the
// outputs as planned, never their temporary files.
std::string runCommand(const Job& job, const JobSoFar& soFar, const Run& run);

// The extension of the picture file a run writes; empty when it writes none.
std::string pictureExtension(const Run& run);
