// The processors a Windows process may use, and the seek-penalty query on a
// real volume.
#include "system/processors.h"

#include <gtest/gtest.h>

#include <bit>

#include "system/seek_penalty.h"
#include "windows_test_support.h"

namespace {

TEST(WindowsProcessors, CountsTheAffinityMask) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    EXPECT_EQ(availableProcessors(), std::popcount(static_cast<unsigned long long>(process)));
    EXPECT_GE(availableProcessors(), 1);
    if (std::popcount(static_cast<unsigned long long>(process)) < 2) return;
    // Restricted to one processor, the process sees one.
    DWORD_PTR one = process & (~process + 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), one));
    const int restricted = availableProcessors();
    SetProcessAffinityMask(GetCurrentProcess(), process);
    EXPECT_EQ(restricted, 1);
}

TEST(WindowsSeekPenalty, AnswersForAFileAndNotForAMissingOne) {
    wintest::ScratchDir dir;
    std::string file = dir.file("中文.mov");
    // The answer depends on the disk; the query must come back either way.
    const bool answer = hasSeekPenalty(file);
    RecordProperty("seek_penalty", answer ? "yes" : "no");
    EXPECT_FALSE(hasSeekPenalty(dir / "缺少\\缺少.mov"));
}

}  // namespace
