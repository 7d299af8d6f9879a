#include "job.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr pathStyle win = pathStyle::windows;
constexpr pathStyle posix = pathStyle::posix;

TEST(Job, FFmpegArgumentsInOrder) {
    // FFmpeg writes beside the output; only a checked run replaces it.
    Job job{"My Videos\\a.mov", "out\\a.m4a", "192k"};
    EXPECT_EQ(job.ffmpegArgs(),
              (std::vector<std::string>{"-hide_banner", "-nostdin", "-y", "-i", "My Videos\\a.mov", "-vn",
                                        "-c:a", "aac", "-b:a", "192k", "-f", "mp4", "out\\a.m4a.part"}));
}

TEST(Job, FFmpegGetsPathsItCannotMisreadWhileTheUserReadsThemAsPlanned) {
    Job job{"-v.mp4", "Ep1: Intro.m4a", "128k"};
    std::vector<std::string> args = job.ffmpegArgs();
    EXPECT_EQ(args[4], ffmpegSafePath("-v.mp4"));
    EXPECT_EQ(args.back(), ffmpegSafePath("Ep1: Intro.m4a.part"));
    EXPECT_NE(args[4], "-v.mp4");
    EXPECT_NE(args.back(), "Ep1: Intro.m4a");
    EXPECT_EQ(job.shellCommand(),
              "ffmpeg -hide_banner -nostdin -y -i -v.mp4 -vn -c:a aac -b:a 128k -f mp4 \"Ep1: Intro.m4a\"");
}

TEST(Job, ShellCommandQuotesOnlySpacesAndTabs) {
    struct commandCase {
        Job job;
        std::string expected;
    };
    const std::vector<commandCase> cases = {
        {{"C:\\My Videos\\a.mov", "a.m4a", "128k"},
         "ffmpeg -hide_banner -nostdin -y -i \"C:\\My Videos\\a.mov\" -vn -c:a aac -b:a 128k -f mp4 a.m4a"},
        {{"a\tb.mov", "out dir/a.m4a", "96k"},
         "ffmpeg -hide_banner -nostdin -y -i \"a\tb.mov\" -vn -c:a aac -b:a 96k -f mp4 \"out dir/a.m4a\""},
        {{"say\"hi\".mov", "$x;`y`.m4a", "64k"},
         "ffmpeg -hide_banner -nostdin -y -i say\"hi\".mov -vn -c:a aac -b:a 64k -f mp4 $x;`y`.m4a"},
        {{"视频 1.mov", "视频.m4a", "128k"},
         "ffmpeg -hide_banner -nostdin -y -i \"视频 1.mov\" -vn -c:a aac -b:a 128k -f mp4 视频.m4a"},
    };
    // The user reads the output's own name, never the .part.
    for (const commandCase& c : cases) EXPECT_EQ(c.job.shellCommand(), c.expected);
}

TEST(Job, NormalizeBitrate) {
    struct bitrateCase {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<bitrateCase> cases = {
        {"128k", "128k"},
        {"192K", "192k"},
        {" 96k ", "96k"},
        {"\t128k\r\n", "128k"},
        {"\u3000" "64K\u00a0", "64k"},
        {"96", "96"},
        {"10", "10"},
        {"1234567k", "1234567k"},
        {"1", std::nullopt},
        {"1k", std::nullopt},
        {"12345678", std::nullopt},
        {"128kb", std::nullopt},
        {"128 k", std::nullopt},
        {"128kK", std::nullopt},
        {"k128", std::nullopt},
        {"-128k", std::nullopt},
        {"１２８k", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"k", std::nullopt},
        {"xyz", std::nullopt},
    };
    for (const bitrateCase& c : cases) EXPECT_EQ(normalizeBitrate(c.text), c.expected) << "[" << c.text << "]";
}

TEST(Job, IsM4AName) {
    struct nameCase {
        pathStyle style;
        std::string path;
        bool expected;
    };
    const std::vector<nameCase> cases = {
        {win, "b.m4a", true},          {win, " C:\\v\\B.M4A\t", true}, {win, "x.M4a", true},
        {win, "a.mov", false},         {win, "m4a", false},            {win, "a.m4a\\clip", false},
        {win, "a.m4a/clip", false},    {win, "a.m4a.mov", false},      {win, "\"b.m4a\"", false},
        {posix, "/v/b.m4a", true},     {posix, "b.M4A ", true},        {posix, "a.m4a/clip", false},
        {posix, "d.m4a\\clip", false}, {posix, "x.m4", false},
    };
    for (const nameCase& c : cases) EXPECT_EQ(isM4AName(c.path, c.style), c.expected) << "[" << c.path << "]";
}

struct outputCase {
    pathStyle style;
    std::string input;
    std::string outdir;
    std::string expected;
};

TEST(Job, DeriveOutput) {
    const std::vector<outputCase> cases = {
        {win, "C:\\v\\a.mov", "", "C:\\v\\a.m4a"},
        {win, "C:\\v\\a.mov", "D:\\out", "D:\\out\\a.m4a"},
        {win, "C:\\v\\a.mov", "D:\\out\\", "D:\\out\\a.m4a"},
        {win, "a.mov", "", "a.m4a"},
        {win, "clip", "", "clip.m4a"},
        {win, "C:\\my.dir\\clip", "", "C:\\my.dir\\clip.m4a"},
        {win, "a.tar.mov", "", "a.tar.m4a"},
        {win, ".mp4", "", ".mp4.m4a"},
        {win, "C:\\v\\a.m4a", "", "C:\\v\\a.m4a"},
        {win, "C:/v/sub/../a.mov", "", "C:\\v\\a.m4a"},
        {win, "C:a.mov", "", "C:a.m4a"},
        {win, "\\\\server\\share\\a.mov", "", "\\\\server\\share\\a.m4a"},
        {win, "a.mov", "out", "out\\a.m4a"},
        {posix, "/v/a.mov", "", "/v/a.m4a"},
        {posix, "/v/a.mov", "/out", "/out/a.m4a"},
        {posix, "a.mov", "", "a.m4a"},
        {posix, "./a.mov", "", "a.m4a"},
        {posix, "clip", "", "clip.m4a"},
        {posix, "/my.dir/clip", "", "/my.dir/clip.m4a"},
        {posix, "a.tar.mov", "", "a.tar.m4a"},
        {posix, ".mp4", "", ".mp4.m4a"},
        {posix, "sub/../a.mov", "out/", "out/a.m4a"},
    };
    for (const outputCase& c : cases) {
        EXPECT_EQ(deriveOutput(c.input, c.outdir, c.style), c.expected) << "[" << c.input << "] [" << c.outdir << "]";
    }
}

TEST(Job, ConvertedSuffixGoesBeforeTheExtension) {
    struct suffixCase {
        pathStyle style;
        std::string output;
        std::string expected;
    };
    const std::vector<suffixCase> cases = {
        {win, "C:\\v\\a.m4a", "C:\\v\\a_converted.m4a"},
        {win, "C:\\v\\a.mov", "C:\\v\\a_converted.mov"},
        {win, "C:\\my.dir\\clip", "C:\\my.dir\\clip_converted"},
        {win, "C:/my.dir/clip", "C:/my.dir/clip_converted"},
        {win, "a.tar.m4a", "a.tar_converted.m4a"},
        {posix, "/my.dir/clip", "/my.dir/clip_converted"},
        {posix, "out", "out_converted"},
        {posix, "A.M4A", "A_converted.M4A"},
    };
    for (const suffixCase& c : cases) EXPECT_EQ(withConvertedSuffix(c.output, c.style), c.expected);
}

}  // namespace
