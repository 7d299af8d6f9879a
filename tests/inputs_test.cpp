#include "batch/inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

using Said = std::vector<std::string>;

TEST(CollectInputs, ArgumentsAreTakenAndFoldersOpened) {
    ScratchDir dir;
    dir.file("show/b.mp4");
    dir.file("show/a.mkv");
    dir.file("empty/notes.txt");
    RecordingReporter reporter;
    auto got = collectInputs({"x.mov", dir / "show", dir / "empty"}, reporter);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->paths, (std::vector<std::string>{"x.mov", dir / "show/a.mkv", dir / "show/b.mp4"}));
    EXPECT_EQ(got->below, (std::vector<std::string>{"", "a.mkv", "b.mp4"}));
    EXPECT_FALSE(got->fromDialog);
    EXPECT_EQ(got->failures, 0);
    EXPECT_EQ(reporter.take(), Said{said(Tone::notice, "[提示] 文件夹里没有视频文件: " + dir / "empty")});
}

TEST(CollectInputs, WithNoOneToAskTheUsageInsteadOfTheDialog) {
    RecordingReporter reporter;
    reporter.someoneThere = false;
    auto got = collectInputs({}, reporter);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ExitCode::refused);
    EXPECT_EQ(reporter.take(), Said{"usage"}) << "no pause: the command is to be typed again";
}

}  // namespace
