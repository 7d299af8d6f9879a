// The plan of a batch: one Job per usable input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "job.h"
#include "options.h"

struct plan {
    std::vector<Job> jobs;
    int failures = 0;    // entries that were missing, unreadable or folders
    int exitCode = 0;    // 2 when -o was given with other than one entry
};

// Plans the entries. A missing entry or a folder is reported in red at once
// and counted. fromDialog: the entries were picked in the file-open dialog, so
// each is an input (never the two-argument "video target.m4a" form).
// No job writes over a file the batch reads or an earlier job wrote: such an
// output gets "_2" (then "_3", ...) before its extension.
plan planJobs(const std::vector<std::string>& entries, const options& opts,
              const std::string& bitrate, bool fromDialog);

// Whether two paths name the same file: equal once made absolute and cleaned,
// ignoring case, or the same existing file.
bool samePath(std::string_view a, std::string_view b);

// An entry as typed, without surrounding white space and double quotes.
std::string cleanEntry(std::string_view entry);
