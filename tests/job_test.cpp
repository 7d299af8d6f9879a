/*
 * Checks how a conversion job becomes an FFmpeg command, and the text helpers around it that read
 * bitrates and derive output names. The command tests build a Job, ask it for arguments and
 * compare them with lists built by shared helpers. The arguments for FFmpeg and the command line
 * for the user are compared separately because they differ: the first write to a .part name and
 * guard odd paths, the second shows the final name and quotes blanks. The path tests are tables
 * whose rows carry a path style, so Windows and POSIX rules stand side by side.
 */
#include "convert/job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "expected_facts.h"
#include "path_cases.h"

namespace {

TEST(Job, FFmpegArgumentsInOrder) {
    // FFmpeg writes beside the output; only a checked run replaces it.
    Job job{"My Videos\\a.mov", "out\\a.m4a", "192k"};
    EXPECT_EQ(job.ffmpegArgs(), ffmpegArguments("My Videos\\a.mov", "192k", "out\\a.m4a.part"));
}

// The first field of StreamPick is the track number and the second asks for a copy. A copy carries
// no bitrate, so the 192k of the job must not show up in its arguments.
TEST(Job, APickMapsItsSoundTrackAndACopyDropsTheEncoder) {
    Job job{"My Videos\\a.mkv", "out\\a.m4a", "192k"};
    EXPECT_FALSE(job.needsLook());
    EXPECT_EQ(job.ffmpegArgs(StreamPick{2, false}),
              ffmpegMappedArguments("My Videos\\a.mkv", 2, "192k", "out\\a.m4a.part"));
    EXPECT_EQ(job.ffmpegArgs(StreamPick{1, true}), ffmpegCopyArguments("My Videos\\a.mkv", 1, "out\\a.m4a.part"));
    // Index 6 is the value after -map: three global flags, -i and the input fill 0 to 4, and -map
    // is 5. Track 0 counts among the sound streams, hence 0:a:0 and not 0:0.
    EXPECT_EQ(job.ffmpegArgs(StreamPick{0, true})[6], "0:a:0");
    // The shown command has the final name without .part, and only the input is quoted since the
    // output has no blank.
    EXPECT_EQ(job.shellCommand(StreamPick{1, true}),
              commandLineOf(ffmpegCopyArguments(quotedWord("My Videos\\a.mkv"), 1, "out\\a.m4a")));
    // Copying and a chosen track must each ask for a look on their own. The flag is cleared before
    // the track is set, or the last check would pass on the flag alone.
    job.copyAac = true;
    EXPECT_TRUE(job.needsLook());
    job.copyAac = false;
    job.track = TrackChoice{2, {}};
    EXPECT_TRUE(job.needsLook());
}

TEST(Job, ADownmixMakesAnEncodedTrackStereoAndNothingElse) {
    const Job job{"film.mkv", "film.m4a", "128k"};
    // The expected list is the plain mapped encode with "-ac 2" put right after the bitrate, so
    // the place of the pair is checked as well as its presence.
    std::vector<std::string> mixed = ffmpegMappedArguments("film.mkv", 1, "128k", "film.m4a.part");
    const auto rate = std::find(mixed.begin(), mixed.end(), "128k");
    // Fatal on purpose: with no bitrate in the list, rate + 1 below would point past the end. The
    // insert invalidates rate, which is not used afterwards.
    ASSERT_NE(rate, mixed.end());
    mixed.insert(rate + 1, {"-ac", "2"});
    EXPECT_EQ(job.ffmpegArgs(StreamPick{1, false, false, true}), mixed);
    // FFmpeg's own choice of track, mixed down.
    const std::vector<std::string> own = job.ffmpegArgs(StreamPick{0, false, true, true});
    // The third field leaves the choice of track to FFmpeg, so the 0 in the first field must not
    // become a -map. The fourth field, the downmix, still applies.
    EXPECT_EQ(std::count(own.begin(), own.end(), "-map"), 0);
    EXPECT_EQ(std::count(own.begin(), own.end(), "-ac"), 1);
    // Without a downmix, today's command to the argument; a copy is never mixed.
    EXPECT_EQ(job.ffmpegArgs(StreamPick{1, false}), ffmpegMappedArguments("film.mkv", 1, "128k", "film.m4a.part"));
    EXPECT_EQ(job.ffmpegArgs(StreamPick{0, false, true}), ffmpegArguments("film.mkv", "128k", "film.m4a.part"));
    // The same pair at the same place, but in a list built on film.m4a, the name the user sees.
    EXPECT_EQ(job.shellCommand(StreamPick{1, false, false, true}), commandLineOf([] {
                  std::vector<std::string> shown = ffmpegMappedArguments("film.mkv", 1, "128k", "film.m4a");
                  shown.insert(std::find(shown.begin(), shown.end(), "128k") + 1, {"-ac", "2"});
                  return shown;
              }()));
}

TEST(Job, FFmpegGetsPathsItCannotMisreadWhileTheUserReadsThemAsPlanned) {
    // A leading dash would make FFmpeg read the input as an option, and "Ep1:" looks like a
    // protocol prefix.
    Job job{"-v.mp4", "Ep1: Intro.m4a", "128k"};
    std::vector<std::string> args = job.ffmpegArgs();
    EXPECT_EQ(args[4], ffmpegSafePath("-v.mp4"));
    EXPECT_EQ(args.back(), ffmpegSafePath("Ep1: Intro.m4a.part"));
    // Without this, an ffmpegSafePath that returned its argument unchanged would still satisfy the
    // comparison for the input above.
    EXPECT_NE(args[4], "-v.mp4");
    EXPECT_NE(args.back(), "Ep1: Intro.m4a");
    // The user sees -v.mp4 as typed; the output is quoted for its space, not for its colon.
    EXPECT_EQ(job.shellCommand(), ffmpegCommandLine("-v.mp4", "128k", quotedWord("Ep1: Intro.m4a")));
    EXPECT_EQ(job.ffmpegArgs(StreamPick{0, true})[4], ffmpegSafePath("-v.mp4"));
}

TEST(Job, ShellCommandQuotesOnlySpacesAndTabs) {
    struct CommandCase {
        Job job;
        std::string input;  // as shown
        std::string output;
    };
    // The first row keeps its backslashes single inside the quotes. The third holds a double
    // quote, a dollar sign and backquotes but no blank, so it comes out bare and unescaped. The
    // last shows that text outside ASCII changes nothing: the space alone brings the quotes.
    const std::vector<CommandCase> cases = {
        {{"C:\\My Videos\\a.mov", "a.m4a", "128k"}, "\"C:\\My Videos\\a.mov\"", "a.m4a"},
        {{"a\tb.mov", "out dir/a.m4a", "96k"}, "\"a\tb.mov\"", "\"out dir/a.m4a\""},
        {{"say\"hi\".mov", "$x;`y`.m4a", "64k"}, "say\"hi\".mov", "$x;`y`.m4a"},
        {{"视频 1.mov", "视频.m4a", "128k"}, "\"视频 1.mov\"", "视频.m4a"},
    };
    // The user reads the output's own name, never the .part.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.job.input);
        EXPECT_EQ(c.job.shellCommand(), ffmpegCommandLine(c.input, c.job.bitrate, c.output));
    }
}

TEST(Job, NormalizeBitrate) {
    struct BitrateCase {
        std::string text;
        std::optional<std::string> expected;
    };
    // What passes is two to seven ASCII digits with an optional k: 10 and 1234567k do, 1 and
    // 12345678 do not. Blanks around the text are dropped, the wide space U+3000 and the no-break
    // space U+00A0 included, and K becomes k. A blank inside, a sign or full-width digits give no
    // value.
    const std::vector<BitrateCase> cases = {
        {"128k", "128k"},
        {"192K", "192k"},
        {" 96k ", "96k"},
        {"\t128k\r\n", "128k"},
        {"\u3000"
         "64K\u00a0",
         "64k"},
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
    // The brackets make an empty or blank text visible in a failure message.
    for (const BitrateCase& c : cases) EXPECT_EQ(normalizeBitrate(c.text), c.expected) << "[" << c.text << "]";
}

// Digits alone are bit/s: below 8000 they were meant as kbit/s.
TEST(Job, BitrateMissingK) {
    // The value decides, not the number of digits: 0096 is 96 and 0000000 is 0, both below 8000.
    // The last row is too large for a signed 64-bit integer and must still count as large. Text
    // with a k, or with no digits at all, is not missing one.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"96", true},       {"320", true},     {"10", true},     {"7999", true},
        {"0096", true},     {"8000", false},   {"96000", false}, {"96k", false},
        {"1234567", false}, {"0000000", true}, {"", false},      {"12345678901234567890", false},
    };
    for (const auto& [bitrate, missing] : cases) EXPECT_EQ(bitrateMissingK(bitrate), missing) << "[" << bitrate << "]";
}

TEST(Job, IsM4AName) {
    // Blanks around the name and the case of the extension do not matter, but the extension must
    // end the last part of the path, so a.m4a/clip fails. Under POSIX a backslash is an ordinary
    // character, which makes d.m4a\clip one name whose extension is not m4a. A closing quote
    // counts as part of the name too.
    expectEach<bool>(
        {
            {win, "b.m4a", true},
            {win, " C:\\v\\B.M4A\t", true},
            {win, "x.M4a", true},
            {win, "a.mov", false},
            {win, "m4a", false},
            {win, "a.m4a\\clip", false},
            {win, "a.m4a/clip", false},
            {win, "a.m4a.mov", false},
            {win, "\"b.m4a\"", false},
            {posix, "/v/b.m4a", true},
            {posix, "b.M4A ", true},
            {posix, "a.m4a/clip", false},
            {posix, "d.m4a\\clip", false},
            {posix, "x.m4", false},
        },
        isM4AName);
}

TEST(Job, DeriveOutput) {
    // The input, then the output folder.
    expectEachPair<std::string>(
        {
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
        },
        deriveOutput);
}

TEST(Job, ConvertedSuffixGoesBeforeTheExtension) {
    // Only the last extension counts, and a name without one gets the suffix at its end, even if a
    // folder above has a dot. Unlike deriveOutput, the separators stay as written: C:/my.dir/clip
    // keeps its slashes.
    expectEach<std::string>(
        {
            {win, "C:\\v\\a.m4a", "C:\\v\\a_converted.m4a"},
            {win, "C:\\v\\a.mov", "C:\\v\\a_converted.mov"},
            {win, "C:\\my.dir\\clip", "C:\\my.dir\\clip_converted"},
            {win, "C:/my.dir/clip", "C:/my.dir/clip_converted"},
            {win, "a.tar.m4a", "a.tar_converted.m4a"},
            {posix, "/my.dir/clip", "/my.dir/clip_converted"},
            {posix, "out", "out_converted"},
            {posix, "A.M4A", "A_converted.M4A"},
        },
        withConvertedSuffix);
}

}  // namespace
