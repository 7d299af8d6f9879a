/*
 * Checks the lines shown for a job: the two that announce it and those that tell how it ended.
 * Each test fills a JobOutcome by hand, and jobResultLines turns it into lines of a tone and a
 * text, which are compared whole, so wording, indent, rounding and order are all fixed here. For a
 * job that landed, the OK line comes first, then the split's note, the cover and the notices.
 * Other ends have lines of their own, or none.
 */
#include "app/job_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Shown = std::vector<ShownLine>;

// These four pair a text with its tone, so a line with the right words in the wrong tone still
// fails a test.
ShownLine plain(std::string text) { return {Tone::plain, std::move(text)}; }
ShownLine success(std::string text) { return {Tone::success, std::move(text)}; }
ShownLine notice(std::string text) { return {Tone::notice, std::move(text)}; }
ShownLine error(std::string text) { return {Tone::error, std::move(text)}; }

CoverArt frameAt(std::chrono::nanoseconds at) {
    CoverArt cover;
    cover.kind = CoverKind::frame;
    cover.at = at;
    return cover;
}

// end keeps its default, which jobResultLines has to treat as a job that landed.
JobOutcome landed(std::int64_t size, std::chrono::nanoseconds elapsed) {
    JobOutcome outcome;
    outcome.size = size;
    outcome.elapsed = elapsed;
    return outcome;
}

// Both names are shown as given, folder and ellipsis included; shortening them is not the job of
// these lines.
TEST(JobLines, TheHeaderNamesTheJobAndWhereItGoes) {
    EXPECT_EQ(jobHeaderLines(JobFacts{3, 12, "sub/第三集.mkv", "/out/第三集 - 01…12.m4a"}),
              (Shown{plain("[3/12] sub/第三集.mkv"), plain("      -> /out/第三集 - 01…12.m4a")}));
}

TEST(JobLines, TheOkLineWithWhatItAddsInBrackets) {
    struct OkCase {
        const char* what;
        JobOutcome outcome;
        std::string line;
    };
    // 2,500,000 bytes are 2.38 times 1024 * 1024, shown as 2.4 MB, and 1,234,567 us round to
    // 1.235s.
    JobOutcome copied = landed(2'500'000, 1'234'567us);
    copied.copied = true;
    // 1536 / 1024 gives 1.5 KB. 849.6 ms round up to 850ms, whereas the 400 us of the plain case
    // round down to nothing and show as 0s.
    JobOutcome withChapters = landed(1536, 849'600us);
    withChapters.chapters = 3;
    // Both remarks share one pair of brackets, the copy first.
    JobOutcome both = copied;
    both.chapters = 12;
    JobOutcome split = landed(3 * 1024 * 1024, 75s);
    // Twelve files made from twelve listed chapters. The size is the total of them all, and 75 s
    // turns into 1m15s.
    split.split = SplitMade{12, 12};
    split.chapters = 12;  // the files carry them; the line counts the files
    JobOutcome splitCopied = split;
    splitCopied.copied = true;
    const std::vector<OkCase> cases = {
        {"plain", landed(512, 400us), "      [OK] 512 B，用时 0s"},
        {"copied", copied, "      [OK] 2.4 MB，用时 1.235s（原音轨直接复制）"},
        {"chapters", withChapters, "      [OK] 1.5 KB，用时 850ms（含 3 个章节）"},
        {"copied, chapters", both, "      [OK] 2.4 MB，用时 1.235s（原音轨直接复制，含 12 个章节）"},
        {"split", split, "      [OK] 分成 12 个文件，共 3.0 MB，用时 1m15s"},
        {"split, copied", splitCopied, "      [OK] 分成 12 个文件，共 3.0 MB，用时 1m15s（原音轨直接复制）"},
    };
    for (const OkCase& c : cases) EXPECT_EQ(jobResultLines(c.outcome), (Shown{success(c.line)})) << c.what;
}

TEST(JobLines, ASourceSplitWholeSaysWhy) {
    // No files made means the source was converted whole. The count of listed chapters then picks
    // the sentence, none or only one, while the OK line stays that of an ordinary conversion.
    for (const std::size_t listed : {0u, 1u}) {
        JobOutcome outcome = landed(4096, 2s);
        outcome.copied = true;
        outcome.split = SplitMade{0, listed};
        EXPECT_EQ(jobResultLines(outcome),
                  (Shown{success("      [OK] 4.0 KB，用时 2s（原音轨直接复制）"),
                         notice(listed == 0 ? "      注意: 没有章节，整个文件转成了一个 .m4a"
                                            : "      注意: 只有一个章节，整个文件转成了一个 .m4a")}));
    }
}

TEST(JobLines, ChaptersAfterTheSoundAreNamedInRuns) {
    // Neighbouring numbers are joined as first-last, and two are enough for that: 3, 5, 6, 9
    // becomes 3、5-6、9.
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{12}, "第 12 章"},
        {{8, 9, 10, 11, 12}, "第 8-12 章"},
        {{3, 5, 6, 9}, "第 3、5-6、9 章"},
    };
    for (const auto& [numbers, named] : cases) {
        JobOutcome outcome = landed(4096, 2s);
        // The third member holds the chapters that got no file. Two files were made, so the note
        // about a source converted whole must not appear, although the listed count is 0.
        outcome.split = SplitMade{2, 0, numbers};
        const Shown lines = jobResultLines(outcome);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], notice("      注意: " + named + "在声音结束之后，没有生成"));
    }
}

TEST(JobLines, WhereTheCoverCameFrom) {
    struct CoverCase {
        CoverArt cover;
        std::string line;
    };
    // Only the file name is shown, and a picture that serves the whole folder is marked as such.
    // The 2 of the source's own picture appears nowhere in its line. 83.6 s round to 84 s, hence
    // 01:24.
    const std::vector<CoverCase> cases = {
        {CoverArt{CoverKind::besideImage, "/videos/第一集.jpg"}, "      封面: 第一集.jpg"},
        {CoverArt{CoverKind::folderImage, "/videos/cover.png"}, "      封面: 文件夹里的 cover.png"},
        {CoverArt{CoverKind::ownPicture, "", 2}, "      封面: 源文件自带的封面"},
        {frameAt(83'600ms), "      封面: 01:24 的画面"},
    };
    for (const CoverCase& c : cases) {
        JobOutcome outcome = landed(1024, 1s);
        outcome.cover = c.cover;
        EXPECT_EQ(jobResultLines(outcome), (Shown{success("      [OK] 1.0 KB，用时 1s"), plain(c.line)}));
    }
}

TEST(JobLines, WhyTheCoverWasLeftOut) {
    struct ProblemCase {
        CoverProblem problem;
        std::string line;
    };
    // What the text means depends on the kind: for pictureUnreadable it is a path, cut down to its
    // file name, and for placeTrouble it is the reason itself, shown unchanged. The other two
    // kinds need none.
    const std::vector<ProblemCase> cases = {
        {{CoverProblem::Kind::pictureUnreadable, "/videos/第一集.webp"},
         "      注意: 封面图片 第一集.webp 读不出来，没有加封面"},
        {{CoverProblem::Kind::ownPictureUnreadable}, "      注意: 源文件自带的封面读不出来，没有加封面"},
        {{CoverProblem::Kind::frameUnreadable}, "      注意: 视频画面读不出来，没有加封面"},
        {{CoverProblem::Kind::placeTrouble, "磁盘空间不足"}, "      注意: 没有加封面：磁盘空间不足"},
    };
    for (const ProblemCase& c : cases) {
        JobOutcome outcome = landed(1024, 1s);
        // A cover left out does not spoil the conversion, so the OK line still comes first.
        outcome.notices = {c.problem};
        EXPECT_EQ(jobResultLines(outcome), (Shown{success("      [OK] 1.0 KB，用时 1s"), notice(c.line)})) << c.line;
    }
}

TEST(JobLines, NoticesFollowTheCoverInTheirOrder) {
    JobOutcome outcome = landed(1024, 1s);
    outcome.split = SplitMade{0, 1};
    outcome.cover = frameAt(5s);
    // Three different types share one list, and its order is the order shown; nothing is grouped
    // by type. The split's note is not in the list but comes from split, ahead of the cover.
    outcome.notices = {
        CoverProblem{CoverProblem::Kind::ownPictureUnreadable},
        TrackNotice{TrackNotice::Kind::unlabelledTaken},
        TrackNotice{TrackNotice::Kind::reencoded, "aac (Main)", "192k"},
        InputNotice{.kind = InputNotice::Kind::oneTrackOfSeveral, .track = 2, .tracks = 2, .language = "jpn"},
    };
    EXPECT_EQ(jobResultLines(outcome),
              (Shown{
                  success("      [OK] 1.0 KB，用时 1s"),
                  notice("      注意: 只有一个章节，整个文件转成了一个 .m4a"),
                  plain("      封面: 00:05 的画面"),
                  notice("      注意: 源文件自带的封面读不出来，没有加封面"),
                  notice("      注意: 源文件只有一条音轨，没有标语言，已转换这条音轨"),
                  notice("      注意: 音轨是 aac (Main) 格式，不能直接复制，已重新编码为 AAC（192k）"),
                  notice("      注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）"),
              }));
}

TEST(JobLines, WhatTheInputLeftOut) {
    struct InputCase {
        InputNotice notice;
        std::string line;
    };
    const InputNotice::Kind cut = InputNotice::Kind::cutShort, track = InputNotice::Kind::oneTrackOfSeveral;
    // 2920 ms round to 00:03 and 6020 ms to 00:06. The less is known, the less the line claims:
    // without a total the full length goes, and without a time reached there are no figures at
    // all. A track without a language gets no brackets.
    const std::vector<InputCase> cases = {
        {{.kind = cut, .reached = 2920ms, .total = 6020ms},
         "      注意: 源文件不完整或已损坏，只转换了 00:03（全长 00:06）"},
        {{.kind = cut, .reached = 2920ms}, "      注意: 源文件不完整或已损坏，只转换到 00:03，声音可能不全"},
        {{.kind = cut}, "      注意: 源文件不完整或已损坏，转换出的声音可能不全"},
        {{.kind = track, .track = 1, .tracks = 2}, "      注意: 源文件有 2 条音轨，只转换了第 1 条"},
        {{.kind = track, .track = 3, .tracks = 4, .language = "chi"},
         "      注意: 源文件有 4 条音轨，只转换了第 3 条（chi）"},
    };
    for (const InputCase& c : cases) {
        JobOutcome outcome = landed(1024, 1s);
        outcome.notices = {c.notice};
        EXPECT_EQ(jobResultLines(outcome), (Shown{success("      [OK] 1.0 KB，用时 1s"), notice(c.line)})) << c.line;
    }
}

TEST(JobLines, WhatTheOutputBecameAndWhatItLacks) {
    struct OutputCase {
        InputNotice notice;
        std::string line;
    };
    // The layout is put in as it stands, so 5.1(side) keeps its own brackets.
    const std::vector<OutputCase> cases = {
        {{.kind = InputNotice::Kind::mixedDown, .layout = "5.1(side)"},
         "      注意: 音轨是 5.1(side) 声道，已混成立体声"},
        {{.kind = InputNotice::Kind::mixedDown, .layout = "7.1"}, "      注意: 音轨是 7.1 声道，已混成立体声"},
        {{.kind = InputNotice::Kind::tagsLeftOut}, "      注意: 没有写入标签（标题、专辑等）"},
    };
    for (const OutputCase& c : cases) {
        JobOutcome outcome = landed(1024, 1s);
        outcome.notices = {c.notice};
        EXPECT_EQ(jobResultLines(outcome), (Shown{success("      [OK] 1.0 KB，用时 1s"), notice(c.line)})) << c.line;
    }
}

TEST(JobLines, EndsOtherThanLanding) {
    // The reason comes first, then the command, then the tail with a bar before each line. The
    // empty tail line keeps its bar too, so no line of the output goes missing.
    JobOutcome failed{.end = JobOutcome::End::failed, .reason = "ffmpeg 失败（退出码 1）"};
    failed.command = "ffmpeg -hide_banner -i \"a b.mov\" out.m4a";
    failed.tail = {"a b.mov: Invalid data found when processing input", ""};
    EXPECT_EQ(jobResultLines(failed), (Shown{
                                          error("      [失败] ffmpeg 失败（退出码 1）"),
                                          plain("      命令: ffmpeg -hide_banner -i \"a b.mov\" out.m4a"),
                                          plain("      | a b.mov: Invalid data found when processing input"),
                                          plain("      | "),
                                      }));
    // A reason alone: no command ran, or none would say more.
    EXPECT_EQ(jobResultLines(JobOutcome{.end = JobOutcome::End::failed, .reason = "源文件是空的（0 字节）"}),
              (Shown{error("      [失败] 源文件是空的（0 字节）")}));
    // A program that could not be started reads as a failure to the user, though it is an end of
    // its own.
    EXPECT_EQ(
        jobResultLines(JobOutcome{.end = JobOutcome::End::notStarted, .reason = "无法启动 /x/ffmpeg: 拒绝访问。"}),
        (Shown{error("      [失败] 无法启动 /x/ffmpeg: 拒绝访问。")}));
    EXPECT_EQ(jobResultLines(JobOutcome{.end = JobOutcome::End::skipped}),
              (Shown{notice("      [跳过] 输出文件已存在")}));
    // An interrupted job adds no line, not even an empty one.
    EXPECT_TRUE(jobResultLines(JobOutcome{.end = JobOutcome::End::interrupted}).empty());
}

TEST(JobLines, LinesLeftOutInTheBackground) {
    // A plain string with its own indent and line break, unlike the ShownLine results above.
    EXPECT_EQ(leftOutLinesNote(1234), "    （ffmpeg 在后台另有 1234 行输出超出保留上限，未显示）\n");
}

}  // namespace
