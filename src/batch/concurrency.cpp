/*
 * Settles how many jobs run side by side: the overload taking a plan gathers the facts from the
 * system, and the other turns them into a number by arithmetic alone.
 */
#include "batch/concurrency.h"

#include <algorithm>

#include "system/processors.h"
#include "system/seek_penalty.h"

int jobsAtOnce(std::optional<int> requested, int processors, bool seekPenalty, std::size_t jobCount) {
    int count = requested ? *requested : (seekPenalty ? 1 : processors);
    if (static_cast<std::size_t>(count) > jobCount) count = static_cast<int>(jobCount);
    // An empty batch brings the count down to 0 above; this lifts it back to 1.
    return std::max(count, 1);
}

int jobsAtOnce(std::optional<int> requested, const Plan& planned) {
    if (requested) return jobsAtOnce(requested, 1, false, planned.jobs.size());
    const bool seekPenalty = std::any_of(planned.deviceSamples.begin(), planned.deviceSamples.end(),
                                         [](const std::string& path) { return hasSeekPenalty(path); });
    return jobsAtOnce(std::nullopt, availableProcessors(), seekPenalty, planned.jobs.size());
}
