#include "batch/concurrency.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "system/processors.h"

namespace {

TEST(JobsAtOnce, TheRule) {
    struct RuleCase {
        std::optional<int> requested;
        int processors;
        bool seekPenalty;
        std::size_t jobs;
        int expected;
    };
    const std::vector<RuleCase> cases = {
        {std::nullopt, 8, false, 20, 8},  // one per processor
        {std::nullopt, 8, false, 3, 3},   // never more than the jobs
        {std::nullopt, 8, true, 20, 1},   // a spinning disk reads one file at a time
        {std::nullopt, 1, false, 20, 1},
        {2, 8, true, 20, 2},     // -j wins over the disk
        {16, 4, false, 20, 16},  // and over the processors
        {16, 4, false, 5, 5},
        {INT_MAX, 4, false, 5, 5},
        {1, 8, false, 20, 1},
        {std::nullopt, 8, false, 0, 1},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(jobsAtOnce(c.requested, c.processors, c.seekPenalty, c.jobs), c.expected)
            << c.requested.value_or(0) << " " << c.processors << " " << c.seekPenalty << " " << c.jobs;
    }
}

TEST(JobsAtOnce, FromThePlan) {
    Plan planned;
    planned.jobs.resize(1000);
    // A sample that cannot be looked up tells nothing: no penalty.
    planned.deviceSamples = {"/nonexistent/sorbelitune/a.mov"};
    EXPECT_EQ(jobsAtOnce(std::nullopt, planned), std::min(availableProcessors(), 1000));
    EXPECT_EQ(jobsAtOnce(3, planned), 3);
    planned.jobs.resize(2);
    EXPECT_EQ(jobsAtOnce(3, planned), 2);
}

}  // namespace
