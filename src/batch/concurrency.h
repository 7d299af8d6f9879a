// How many conversions of a batch run at once.
#pragma once

#include <cstddef>
#include <optional>

#include "batch/plan.h"

// The -j value when given; otherwise the processors, but 1 when an input lies
// on a disk with a seek penalty (several files read at once make it seek
// back and forth). Never more than the jobs, never less than 1.
int jobsAtOnce(std::optional<int> requested, int processors, bool seekPenalty, std::size_t jobCount);

// The same, asking the system: the processors this process may use and, only
// when -j was not given, the disks that hold the inputs.
int jobsAtOnce(std::optional<int> requested, const Plan& planned);
