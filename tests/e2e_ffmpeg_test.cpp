// The built tool with the real FFmpeg on clips the tests make.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_facts.h"
#include "real_ffmpeg.h"
#include "system/fs.h"
#include "tool_runner.h"

namespace {

// Runs the built tool against an installed FFmpeg and judges it by exit code, printed text and the
// files left behind. A test makes its clips in a scratch folder, starts the tool with -ffmpeg
// naming the program to use, then searches the captured output and probes the converted files.
// Successful conversions are checked as well as failures: a full disk, a read-only folder, damaged
// input or an FFmpeg that will not start. Expected messages come partly from shared helpers and
// partly from literal text here, so a wording change in the tool has to be followed in both.
const std::string ffmpeg = "/usr/bin/ffmpeg";

class RealFFmpeg : public RealFFmpegTest {
protected:
    // GoogleTest builds a new fixture object for every test, so names such as a.mov can be reused
    // without one test seeing another's files.
    ScratchDir dir;
};

TEST_F(RealFFmpeg, ConvertsToAacInMp4AtTheAskedBitRate) {
    // Spaces and non-ASCII letters in the names check that a path reaches FFmpeg as one unchanged
    // argument.
    std::string clip = dir / "我的 视频.mov";
    std::string other = dir / "clip two.mkv";
    ASSERT_TRUE(makeClip(clip, 3));
    ASSERT_TRUE(makeClip(other, 2));
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, "-b", "96k", clip, other});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("完成: 2 个文件全部转换成功。"), std::string::npos);
    for (const std::string& out : {dir / "我的 视频.m4a", dir / "clip two.m4a"}) {
        EXPECT_EQ(probe(out, "stream=codec_name,codec_type"), "codec_name=aac\ncodec_type=audio\n") << out;
        EXPECT_NE(probe(out, "format=format_name").find("mp4"), std::string::npos);
        std::string rate = probe(out, "stream=bit_rate");
        // The probe prints a line like "bit_rate=96000": the number starts after '=', and stol
        // stops at the newline.
        long bps = std::stol(rate.substr(rate.find('=') + 1));
        EXPECT_GT(bps, 60000);
        // The encoder only comes near the 96k asked for, hence a range. Its top stays under 128k,
        // the rate used without -b, so an ignored -b should show up here.
        EXPECT_LT(bps, 110000);
        EXPECT_FALSE(fileExists(out + ".part"));
    }
}

TEST_F(RealFFmpeg, AFailedRerunLeavesTheEarlierOutputByteForByte) {
    std::string clip = dir / "a.mov";
    ASSERT_TRUE(makeClip(clip, 20));
    ASSERT_EQ(runTool({"-ffmpeg", ffmpeg, clip}).exitCode, 0);
    const std::string earlier = readFile(dir / "a.m4a");
    // Proves that this clip's sound goes far past the 40,000-byte limit set below. With a short
    // clip the second run could fit under the limit and succeed, and the test would show nothing.
    ASSERT_GT(earlier.size(), 100'000u);
    // FFmpeg inherits a file-size limit, as on a disk that fills up mid-run.
    RunSettings full;
    full.fileSizeLimit = 40'000;
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, "-b", "192k", clip}, full);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("      [失败] "), std::string::npos) << r.out;
    // The command shown to the user ends in the final name; the next check rules out the temporary
    // .part name anywhere in the output.
    EXPECT_NE(r.out.find(" -f mp4 " + dir / "a.m4a\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".part"), std::string::npos) << r.out;
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files of over 100,000
    // bytes each.
    EXPECT_TRUE(readFile(dir / "a.m4a") == earlier);
    EXPECT_FALSE(fileExists(dir / "a.m4a.part"));
}

// The bad file stands between two good ones, so the last output proves that the batch went on
// after a failed job.
TEST_F(RealFFmpeg, AFailedMiddleJobLeavesNothingUnderItsName) {
    std::string first = dir / "first.mov", last = dir / "last.mkv";
    ASSERT_TRUE(makeClip(first, 1));
    ASSERT_TRUE(makeClip(last, 1));
    std::string middle = dir.file("middle.mp4", "not a video at all");
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, first, middle, last});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(failureSummary(2, 1)), std::string::npos) << r.out;
    EXPECT_GT(readFile(dir / "first.m4a").size(), 1000u);
    EXPECT_GT(readFile(dir / "last.m4a").size(), 1000u);
    EXPECT_FALSE(fileExists(dir / "middle.m4a"));
    EXPECT_FALSE(fileExists(dir / "middle.m4a.part"));
}

TEST_F(RealFFmpeg, VideoWithoutSoundIsExplained) {
    std::string clip = dir / "silent.mp4";
    ASSERT_TRUE(makeClip(clip, 1, false));
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, clip});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(failedJobLine(noAudioReason)), std::string::npos) << r.out;
    // No -b is given, so the command must carry the default 128k, and again the final output name.
    EXPECT_NE(r.out.find("      命令: " + ffmpegCommandLine(clip, "128k", dir / "silent.m4a") + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("      | "), std::string::npos);
}

TEST_F(RealFFmpeg, NamesFFmpegWouldTakeForOptionsOrProtocolsAreConverted) {
    // The args follow "-ffmpeg <path>" on the command line; input and output are relative to the
    // scratch folder.
    struct NameCase {
        std::vector<std::string> args;
        std::string input;
        std::string output;
    };
    // A leading dash looks like an option, text before a colon like a protocol, and pipe:1 is
    // FFmpeg's name for standard output. In the fourth case -d takes "-out" as its value, and "--"
    // makes -v.mp4 a file name.
    const std::vector<NameCase> cases = {
        {{"--", "-v.mp4"}, "-v.mp4", "-v.m4a"},
        {{"Ep1: Intro.mp4"}, "Ep1: Intro.mp4", "Ep1: Intro.m4a"},
        {{"2024-01-01T12:30:00.mp4"}, "2024-01-01T12:30:00.mp4", "2024-01-01T12:30:00.m4a"},
        {{"-d", "-out", "--", "-v.mp4"}, "-v.mp4", "-out/-v.m4a"},
        {{"-o", "pipe:1", "clip.mp4"}, "clip.mp4", "pipe:1"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(makeClip(dir / c.input, 1));
        std::vector<std::string> args{"-ffmpeg", ffmpeg};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Running inside the folder keeps the names bare. With a full path in front, the dash or
        // the "Ep1:" would no longer come first and the case would test nothing.
        RunOutcome r = runTool(args, {.cwd = dir.path});
        EXPECT_EQ(r.exitCode, 0) << c.input << "\n" << r.out;
        // Every line the user reads keeps the path as planned.
        EXPECT_NE(r.out.find("      -> " + c.output + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("完成: " + c.output + "\n"), std::string::npos) << r.out;
        // For pipe:1 this shows that a real file of that name was written, not a stream to
        // standard output.
        EXPECT_EQ(probe(dir / c.output, "stream=codec_name"), "codec_name=aac\n") << c.output;
    }
}

TEST_F(RealFFmpeg, TheFolderOfAnOutputIsMadeAsForMinusD) {
    std::string clip = dir / "a.mov";
    ASSERT_TRUE(makeClip(clip, 1));
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, "-o", dir / "no such folder/a.m4a", clip});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(probe(dir / "no such folder/a.m4a", "stream=codec_name"), "codec_name=aac\n");
}

TEST_F(RealFFmpeg, OutputFolderWithoutWritePermissionIsExplained) {
    ASSERT_TRUE(makeClip(dir / "a.mov", 1));
    const std::string readOnly = dir.dir("read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // Root may write anywhere, so then the tool runs as nobody, from inside
    // the scratch folder: only that folder has to be open to nobody.
    RunSettings settings{.cwd = dir.path};
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        settings.userId = 65534;
        // A trial run as that user separates "cannot start the tool at all" from the refusal under
        // test, and skips instead of failing.
        if (runTool({"-version"}, settings).exitCode != 0) GTEST_SKIP() << "nobody cannot run the built tool here";
    }
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, "-d", "read-only", "a.mov"}, settings);
    EXPECT_EQ(r.exitCode, 1);
    // Found before FFmpeg runs: one line saying what to do, and the job fails.
    EXPECT_TRUE(r.out.starts_with(unwritableFolderRefusal("read-only") + "\n")) << r.out;
    EXPECT_NE(r.out.find(failedJobLine(unwritableFolderJobReason("read-only"))), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("命令: "), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(readOnly + "/a.m4a"));
}

// The line right after `start` in the tool's output.
std::string lineAfter(const std::string& out, const std::string& start) {
    // Returns the whole line below the one where the first match of start ends. With "[1/3] x\n
    // -> y\n" and start "[1/3]" the result is "      -> y". The result is empty if start is
    // missing or no newline follows it, just as for a blank line.
    std::size_t at = out.find(start);
    if (at == std::string::npos) return {};
    at = out.find('\n', at + start.size());
    if (at == std::string::npos) return {};
    // If the last line has no newline, find gives npos and the length becomes huge; substr then
    // cuts it to what is left.
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST_F(RealFFmpeg, WhatASuccessLeftOutIsSaidUnderTheOkLine) {
    const std::string whole = dir / "two tracks.mkv";
    // Success is 0 here, unlike makeClip, which returns true.
    ASSERT_EQ(makeClipWithTwoSoundTracks(whole), 0);
    const std::string bytes = readFile(whole);
    // Matroska can be read from the front without its end, so half a file still converts and the
    // job counts as a success with a notice.
    const std::string cut = dir.file("cut.mkv", bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(makeClip(dir / "plain.mkv", 2));

    RunOutcome r = runTool({"-ffmpeg", ffmpeg, whole, cut, dir / "plain.mkv"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(lineAfter(r.out, "[1/3]"), "      -> " + dir / "two tracks.m4a");
    // Six spaces and "[OK] " make 11 characters; the size and time after them vary from run to
    // run.
    EXPECT_EQ(lineAfter(r.out, "      -> " + dir / "two tracks.m4a").substr(0, 11), "      [OK] ") << r.out;
    // The start text reaches into the [OK] line, so the line returned is the one below it.
    EXPECT_EQ(lineAfter(r.out, "      -> " + dir / "two tracks.m4a" + "\n      [OK]"),
              "      注意: 源文件有 2 条音轨，只转换了第 1 条")
        << r.out;
    const std::string afterCut = lineAfter(r.out, "      -> " + dir / "cut.m4a" + "\n      [OK]");
    // Ending at "00:0" accepts any length under ten seconds, because where the cut falls in time
    // depends on the encoding. The full length is fixed at six seconds.
    EXPECT_TRUE(afterCut.starts_with("      注意: 源文件不完整或已损坏，只转换了 00:0")) << r.out;
    EXPECT_TRUE(afterCut.ends_with("（全长 00:06）")) << r.out;
    // Fixes the order of two notices on one job: the damage first, then the tracks left out.
    EXPECT_EQ(lineAfter(r.out, "      注意: 源文件不完整或已损坏"), "      注意: 源文件有 2 条音轨，只转换了第 1 条");
    EXPECT_EQ(lineAfter(r.out, "      -> " + dir / "plain.m4a" + "\n      [OK]"), "") << r.out;
    // One notice for the whole file, two for the cut one and none for the plain one.
    EXPECT_EQ(countOf(r.out, "注意: "), 3) << r.out;
    EXPECT_NE(r.out.find("完成: 3 个文件全部转换成功。"), std::string::npos);
}

TEST_F(RealFFmpeg, AFileSizeLimitIsExplained) {
    ASSERT_TRUE(makeClip(dir / "a.mkv", 30));
    // Thirty seconds at 128k come to about 480,000 bytes, far over the 16,384 allowed.
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, dir / "a.mkv"}, {.fileSizeLimit = 16 * 1024});
    EXPECT_EQ(r.exitCode, 1);
    const std::string result = lineAfter(r.out, "      -> ");
    // FFmpeg ends by the signal; where it is ignored, the write fails instead.
    EXPECT_TRUE(result.starts_with("      [失败] 输出文件超过了")) << r.out;
    EXPECT_NE(result.find("文件大小上限"), std::string::npos) << r.out;
}

TEST_F(RealFFmpeg, AReadOnlyFileSystemIsExplained) {
    ASSERT_TRUE(makeClip(dir / "a.mkv", 1));
    const std::string mounted = dir.dir("read-only");
    // unshare -r makes the caller root in a new user namespace and -m gives it private mounts, so
    // no real root is needed and the mount goes away with the process. The shell takes the folder
    // as $0 and the tool with its arguments as "$@"; exec hands the tool's own exit code back.
    RunOutcome r = runProgram("/usr/bin/unshare",
                              {"-rm", "sh", "-c", "mount -t tmpfs -o ro none \"$0\" || exit 99; exec \"$@\"", mounted,
                               SORBELITUNE_BINARY, "-no-pause", "-ffmpeg", ffmpeg, "-d", mounted, dir / "a.mkv"});
    // 99 is the script's sign that the mount was refused, and 127 the usual code for a command not
    // found. Empty output covers unshare itself being refused.
    if (r.exitCode == 99 || r.exitCode == 127 || r.out.empty()) GTEST_SKIP() << "no mount namespace here: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.starts_with(unwritableFolderRefusal(mounted) + "\n")) << r.out;
    EXPECT_NE(r.out.find(failedJobLine(unwritableFolderJobReason(mounted))), std::string::npos) << r.out;
}

TEST_F(RealFFmpeg, ANameTooLongIsExplained) {
    ASSERT_TRUE(makeClip(dir / "a.mkv", 1));
    // The name is 304 bytes long, over the 255 that common Linux file systems allow for one name.
    RunOutcome r = runTool({"-ffmpeg", ffmpeg, "-o", dir / (std::string(300, 'n') + ".m4a"), dir / "a.mkv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(failedJobLine(ownNameTooLongReason)), std::string::npos) << r.out;
}

TEST_F(RealFFmpeg, ADamagedInputIsExplained) {
    std::string noise(20000, '\0');
    // A fixed formula gives the same noise in every run, with values from 0 to 250: byte 0 is 13,
    // byte 1 is 7932 % 251 = 151.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    // ASSERT macros return without a value, so they cannot be used in this lambda, which returns a
    // path; the check on bytes below stops the test instead.
    const std::string bytes = readFile([&] {
        std::string clip = dir / "whole.mp4";
        return makeClip(clip, 2) ? clip : std::string();
    }());
    ASSERT_FALSE(bytes.empty());
    // Unlike the cut Matroska file above, half an MP4 must fail: FFmpeg normally writes an MP4's
    // index at the end, so the cut takes it away.
    for (const std::string& input : {dir.file("noise.mp4", noise), dir.file("note.mkv", "not a video\n"),
                                     dir.file("cut.mp4", bytes.substr(0, bytes.size() / 2))}) {
        SCOPED_TRACE(input);
        RunOutcome r = runTool({"-ffmpeg", ffmpeg, input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(failedJobLine(damagedInputReason)), std::string::npos) << r.out;
    }
}

TEST_F(RealFFmpeg, AnFFmpegThatCannotStartIsSaidOnceAndStopsTheBatch) {
    ASSERT_TRUE(makeClip(dir / "a.mkv", 1));
    ASSERT_TRUE(makeClip(dir / "b.mkv", 1));
    struct BrokenCase {
        std::string name;
        std::string content;
        mode_t mode;
    };
    // Two files may be executed but hold no program; the third is a real FFmpeg without any
    // execute bit, which even root cannot start.
    const std::vector<BrokenCase> cases{
        {"empty", "", 0755}, {"text", "this is no program\n", 0755}, {"not executable", readFile(ffmpeg), 0644}};
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string broken = dir.file(c.name + "/ffmpeg", c.content);
        ASSERT_EQ(chmod(broken.c_str(), c.mode), 0);
        RunOutcome r = runTool({"-ffmpeg", broken, dir / "a.mkv", dir / "b.mkv"});
        EXPECT_EQ(r.exitCode, 1);
        const std::string message = lineAfter(r.out, "      -> " + dir / "a.m4a");
        EXPECT_TRUE(message.starts_with("      [失败] 无法启动 " + broken + ": ")) << r.out;
        // The user named this file: never told to delete it.
        EXPECT_TRUE(message.ends_with(namedStartFailureAdvice)) << r.out;
        // One failure line and no "[2/2]" show that the second job was not tried, yet the summary
        // below counts both files as failed.
        EXPECT_EQ(countOf(r.out, "[失败]"), 1) << r.out;
        EXPECT_EQ(r.out.find("[2/2]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("命令: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(failureSummary(0, 2)), std::string::npos) << r.out;
    }
}

// A film's sound in 5.1 AC-3, a mono voice note and a 5.1 AAC track.
TEST_F(RealFFmpeg, SurroundEncodedBecomesStereoWhileMonoStereoAndCopiesStayAsTheyAre) {
    // Six tones of different pitch, one per channel, joined into a single 5.1 track.
    const std::string six =
        "sine=f=300:d=3[a];sine=f=400:d=3[b];sine=f=500:d=3[c];sine=f=600:d=3[d];sine=f=700:d=3[e];"
        "sine=f=800:d=3[f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1(side)";
    ASSERT_TRUE(makeWithFFmpeg(dir / "film.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3",
                                                  "-filter_complex", six, "-c:v", "mpeg4", "-c:a", "ac3"}));
    ASSERT_TRUE(makeWithFFmpeg(dir / "voice.mp4", {"-f", "lavfi", "-i", "sine=d=3", "-ac", "1", "-c:a", "aac"}));
    ASSERT_TRUE(makeWithFFmpeg(dir / "aac51.mp4", {"-filter_complex", six, "-c:a", "aac"}));
    const std::string log = dir / "starts.log";
    // Appends its arguments to the log as one line, then becomes the real FFmpeg with the same
    // arguments, so counting lines counts starts.
    const std::string wrapper =
        dir.file("ffmpeg-log", "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec " + ffmpeg + " \"$@\"\n");
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);

    struct ChannelCase {
        std::vector<std::string> args;
        std::string output;
        std::string channels;  // as ffprobe gives them
        std::size_t starts;
        std::string layout;  // the one the notice names; empty: no notice
    };
    // Surround that is encoded ends with 2 channels after two starts. AC-3 is encoded even with
    // -copy, while AAC with -copy keeps its 6 channels in one start. Both sources come from the
    // same filter, yet the notice names 5.1(side) for AC-3 and 5.1 for AAC.
    const std::vector<ChannelCase> cases = {
        {{"film.mkv"}, "film.m4a", "2", 2, "5.1(side)"},
        {{"-track", "1", "-o", "film1.m4a", "film.mkv"}, "film1.m4a", "2", 2, "5.1(side)"},
        {{"-copy", "-o", "film2.m4a", "film.mkv"}, "film2.m4a", "2", 2, "5.1(side)"},
        {{"voice.mp4"}, "voice.m4a", "1", 1, ""},
        {{"aac51.mp4"}, "aac51.m4a", "2", 2, "5.1"},
        {{"-copy", "-o", "aac51c.m4a", "aac51.mp4"}, "aac51c.m4a", "6", 1, ""},
    };
    for (const ChannelCase& c : cases) {
        // The wrapper only appends, so starts left from the previous case would be counted again.
        removeFile(log);
        std::vector<std::string> args = {"-no-pause", "-ffmpeg", wrapper};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunOutcome r = runTool(args, {.cwd = dir.path});
        SCOPED_TRACE(r.out);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(probeValues(dir / c.output, "stream=channels"), c.channels + "\n");
        const std::string starts = readFile(log);
        EXPECT_EQ(static_cast<std::size_t>(std::count(starts.begin(), starts.end(), '\n')), c.starts) << starts;
        const std::string mixedLine = "      注意: 音轨是 " + c.layout + " 声道，已混成立体声\n";
        const std::size_t notice = r.out.find(mixedLine);
        EXPECT_EQ(notice != std::string::npos, !c.layout.empty());
        if (!c.layout.empty()) {
            // Searches on from the end of the notice, so a second mention of channels anywhere
            // later fails.
            EXPECT_EQ(r.out.find("声道", notice + mixedLine.size()), std::string::npos) << "told once";
            EXPECT_NE(starts.find(" -ac 2 "), std::string::npos) << starts;
        } else {
            // A mono or stereo source's command is today's, to the argument.
            EXPECT_EQ(starts.find("-ac"), std::string::npos) << starts;
        }
    }
}

}  // namespace
