// Outputs that exist before the batch, end to end: the question on a
// terminal, -y and -skip, and a pipe, where the tool never asks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_output.h"
#include "tool_runner.h"

namespace {

const std::string converted(4096, 'm');  // what the stand-in FFmpeg writes

RunOutcome onPty(const std::vector<std::string>& args, const std::string& answer = {}) {
    std::vector<std::string> full{"-no-pause", "-ffmpeg", fakeFFmpeg};
    full.insert(full.end(), args.begin(), args.end());
    RunSettings settings;
    if (!answer.empty()) settings.replies = {{existingQuestionPrompt, answer}};
    return runToolOnPty(full, settings);
}

RunOutcome onPipe(const std::vector<std::string>& args) {
    std::vector<std::string> full{"-ffmpeg", fakeFFmpeg};
    full.insert(full.end(), args.begin(), args.end());
    return runTool(full);
}

// A typed glob "sorbelitune *" in a folder of clip.mp4 and the user's own
// song.m4a is the two-argument form.
struct GlobFolder {
    ScratchDir dir;
    std::string clip = dir.file("clip.mp4");
    std::string song = dir.file("song.m4a", "my song");
};

TEST(ExistingOutputs, TheQuestionOnATerminalKeepsThemOnEnter) {
    GlobFolder f;
    std::string other = f.dir.file("other.mov");
    f.dir.file("other.m4a", "older other");
    RunOutcome r = onPty({f.clip, f.song}, "\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(f.song), "my song");
    EXPECT_NE(r.out.find("待转文件: 1 个"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("\x1b[93m" + existingQuestionHeader(1) + "\n\x1b[0m  " + f.song + "\n" + existingQuestionPrompt),
        std::string::npos)
        << r.out;
    // The window title changes between the arrow and the result.
    const std::size_t arrow = r.out.find("[1/1] clip.mp4\n      -> " + f.song + "\n");
    EXPECT_NE(arrow, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\x1b[93m" + skippedJobLine, arrow), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\x1b[92m" + skipSummary(0, 1)), std::string::npos) << r.out;

    // Two files, one of them new: the new one is converted, the other kept.
    r = onPty({f.clip, other}, "n\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(f.dir / "other.m4a"), "older other");
    EXPECT_EQ(readFile(f.dir / "clip.m4a"), converted);
    EXPECT_NE(r.out.find("待转文件: 2 个"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(skipSummary(1, 1)), std::string::npos) << r.out;
}

TEST(ExistingOutputs, AYesOrMinusYReplaces) {
    for (const bool byOption : {false, true}) {
        SCOPED_TRACE(byOption ? "-y" : "answered y");
        GlobFolder f;
        RunOutcome r = byOption ? onPty({"-y", f.clip, f.song}) : onPty({f.clip, f.song}, "y\n");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(readFile(f.song), converted);
        EXPECT_EQ(r.out.find(existingQuestionPrompt) != std::string::npos, !byOption) << r.out;
        EXPECT_EQ(r.out.find("[跳过]"), std::string::npos);
        EXPECT_NE(r.out.find("完成: " + f.song), std::string::npos) << r.out;
    }
}

TEST(ExistingOutputs, OffATerminalReplacedUnlessSkipped) {
    GlobFolder f;
    RunOutcome replaced = onPipe({f.clip, f.song});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.out;
    EXPECT_EQ(replaced.out.find(existingQuestionPrompt), std::string::npos);
    EXPECT_EQ(readFile(f.song), converted);

    // -skip: every existing output is kept, and keeps its name (no "_2").
    ScratchDir dir;
    std::string a = dir.file("a.mov"), b = dir.file("b.mov"), c = dir.file("c.mov");
    dir.file("a.m4a", "kept a");
    dir.file("c.m4a", "kept c");
    for (const std::string& skip : {std::string("-skip"), std::string("-n")}) {
        SCOPED_TRACE(skip);
        std::filesystem::remove(dir / "b.m4a");
        RunOutcome r = onPipe({skip, a, b, c});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(maskElapsed(r.out), bannerText(fakeFFmpeg, "128k", 3) + "[1/3] a.mov\n      -> " + dir / "a.m4a" +
                                          "\n" + skippedJobLine + "[2/3] b.mov\n      -> " + dir / "b.m4a" +
                                          "\n      [OK] 4.0 KB，用时 T\n[3/3] c.mov\n      -> " + dir / "c.m4a" + "\n" +
                                          skippedJobLine + "\n" + skipSummary(1, 2));
        EXPECT_EQ(readFile(dir / "a.m4a"), "kept a");
        EXPECT_EQ(readFile(dir / "c.m4a"), "kept c");
    }
    // With a failure the summary counts all three, in yellow on a terminal.
    std::filesystem::remove(dir / "b.m4a");
    dir.file("b.mov.fake", "EXIT=1\nOUTPUT=none\n");
    RunOutcome r = onPipe({"-skip", a, b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with("\n" + skipFailureSummary(0, 1, 1))) << r.out;
}

}  // namespace
