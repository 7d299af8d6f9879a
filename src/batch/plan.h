// The plan of a batch: one Job per usable input.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_code.h"
#include "base/reporter.h"
#include "batch/options.h"
#include "convert/job.h"

struct Plan {
    std::vector<Job> jobs;
    int failures = 0;  // entries that were missing, unreadable or folders
    // One input for each device the inputs lie on, for asking what kind of
    // disk it is.
    std::vector<std::string> deviceSamples;
};

// Plans the entries. A missing entry, a folder and a file that cannot be read
// are reported as errors at once and counted. An entry that names a file already
// planned (the same path again, another spelling, a link, a folder given
// twice) is dropped, and one notice counts those. fromDialog: the
// entries were picked in the file-open dialog, so each is an input (never
// the two-argument "video target.m4a" form). foundBelow: for each entry,
// its path below the folder it was found in (empty when named directly): the
// "[k/n]" line shows it, and -d keeps those folders.
// A job whose output the user named (-o, "video target.m4a") says so.
// No job writes over a file the batch reads or an earlier job wrote: such an
// output gets "_2" (then "_3", ...) before its extension; nor is an output
// named like an existing folder. -o with other than one entry, or naming a
// folder, is refused (ExitCode::refused).
// A 0-byte input is planned with its refusal. Each input and each candidate
// output is looked up once.
std::expected<Plan, ExitCode> planJobs(const std::vector<std::string>& entries, const Options& opts,
                                       const std::string& bitrate, bool fromDialog, Reporter& reporter,
                                       const std::vector<std::string>& foundBelow = {});
