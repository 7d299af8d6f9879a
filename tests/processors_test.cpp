#include "system/processors.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(Processors, CountsTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(availableProcessors(), CPU_COUNT(&set));
    EXPECT_GE(availableProcessors(), 1);
}

TEST(Processors, ARestrictedProcessSeesOne) {
    // In a child, so that the test's own mask stays.
    EXPECT_EXIT(
        {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(0, sizeof set, &set) != 0) std::_Exit(2);
            std::size_t first = 0;
            while (!CPU_ISSET(first, &set)) ++first;
            CPU_ZERO(&set);
            CPU_SET(first, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) std::_Exit(3);
            std::_Exit(availableProcessors() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
