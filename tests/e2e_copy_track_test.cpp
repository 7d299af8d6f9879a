// -copy and -track with the real FFmpeg on clips the tests make, and with a
// stand-in where the order of runs matters: the one run per file that reads
// the input's listing on the way, the second start when its first pick was
// wrong, the track chosen, and a copy that holds the source's very samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "expected_facts.h"
#include "expected_output.h"
#include "real_ffmpeg.h"
#include "tool_runner.h"

namespace {

// A generated picture of 3 seconds at 10 frames a second, so no clip has to be kept with the
// tests. It is given as one complete FFmpeg input, and so is a tone. The place of a part in
// joined() therefore decides its input number: the picture comes first as 0 and the first tone as
// 1.
const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3"};
std::vector<std::string> tone(int hertz) { return {"-f", "lavfi", "-i", "sine=f=" + std::to_string(hertz) + ":d=3"}; }

// Glues pieces of an FFmpeg command line together in the order given. That order matters, because
// FFmpeg applies an input option to the next -i: {"-itsoffset", "0.5"} has to stand right before
// the tone it delays, and the output options have to follow the last input.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two sound tracks, chi (440 Hz) flagged default and jpn (880 Hz) after it.
bool makeTwoLanguageMkv(const std::string& path) {
    // Without the three -map options FFmpeg would keep just one of the two tones. With them the
    // streams come out in input order: picture 0:0, chi 0:1, jpn 0:2. The tests rely on this when
    // they compare with "0:1" or ask for track 2.
    return makeWithFFmpeg(path, joined({picture,
                                        tone(440),
                                        tone(880),
                                        {"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac",
                                         "-metadata:s:a:0", "language=chi", "-metadata:s:a:1", "language=jpn",
                                         "-disposition:a:0", "default", "-disposition:a:1", "0"}}));
}

// The same samples; a source in MKV or MPEG-TS does not record the 1024
// samples of AAC priming that an MP4 source hides, so one may hold them more.
bool sameSamples(const std::string& source, const std::string& copy) {
    // Counted in bytes, as the strings are: 1024 samples of two bytes each make 2048. The figure
    // fits 16-bit sound with one channel, so a change of the decoded format has to change it too.
    constexpr std::size_t priming = 1024 * 2;
    // Two empty strings are equal, so without this line a source that gave no samples would match
    // an output that gave none.
    if (source.empty()) return false;
    // The size test has to come before substr(), which throws when the string is shorter than the
    // offset. Once source.size() equals copy.size() + 2048 the offset is within range. For
    // example, 10000 bytes against 7952 match if the last 7952 bytes agree; the 2048 in front are
    // skipped without being looked at.
    return source == copy || (source.size() == copy.size() + priming && source.substr(priming) == copy) ||
           (copy.size() == source.size() + priming && copy.substr(priming) == source);
}

// Runs the built tool with the real FFmpeg inside a scratch directory. GoogleTest builds a new
// fixture for each test, so clips and outputs of one test are not seen by the next.
class CopyAndTrack : public RealFFmpegTest {
protected:
    ScratchDir dir;

    // Takes the arguments by value because it puts its own in front of them. The run starts in the
    // scratch directory, so tests can pass bare names such as "film.mkv" and find the same bare
    // names in the messages.
    RunOutcome tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"-no-pause", "-ffmpeg", realFFmpeg});
        return runTool(args, {.cwd = dir.path});
    }
};

TEST_F(CopyAndTrack, AacFromMp4MkvAndTsIsCopiedWithTheSameSamples) {
    struct Source {
        std::string name;
        std::vector<std::string> args;
        std::string track;  // the source's sound track to compare with
    };
    // Empty args are a signal, not a clip without options: the loop below then makes the file with
    // makeTwoLanguageMkv. In radio.aac the sound is stream 0:0, as there is no picture before it.
    const std::vector<Source> sources = {
        {"phone.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}}), "0:1"},
        {"film.mkv", {}, "0:1"},  // the default-flagged track
        // Audio half a second after the picture, on a clock that does not start at 0.
        {"tv.ts", joined({picture, {"-itsoffset", "0.5"}, tone(440), {"-c:v", "mpeg2video", "-c:a", "aac"}}), "0:1"},
        {"radio.aac", joined({tone(440), {"-c:a", "aac"}}), "0:0"},
    };
    // All four files go into a single run, so the count of result lines and the number of waiting
    // files below are both 4.
    std::vector<std::string> inputs = {"-copy"};
    for (const Source& s : sources) {
        ASSERT_TRUE(s.args.empty() ? makeTwoLanguageMkv(dir / s.name) : makeWithFFmpeg(dir / s.name, s.args)) << s.name;
        inputs.push_back(s.name);
    }
    RunOutcome r = tool(inputs);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The elapsed time differs from run to run, so maskElapsed puts T in its place before the line
    // is compared. The text in brackets marks a result that was copied, and it has to appear once
    // per file.
    EXPECT_EQ(countOf(maskElapsed(r.out), "，用时 T（原音轨直接复制）\n"), 4) << r.out;
    EXPECT_NE(r.out.find(" 码率   : 128k AAC（AAC 音轨直接复制）    待转文件: 4 个\n"), std::string::npos) << r.out;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        // Cuts the name at its first dot, so "phone.mp4" gives "phone.m4a". A name with a second
        // dot in it would be cut too early here.
        const std::string output = dir / (s.name.substr(0, s.name.find('.')) + ".m4a");
        EXPECT_EQ(probe(output, "stream=codec_name,profile"), "codec_name=aac\nprofile=LC\n");
        EXPECT_TRUE(sameSamples(pcmOf(dir / s.name, s.track), pcmOf(output, "0:a")));
        // This matters most for tv.ts, whose sound begins half a second after the picture: the
        // copy has to begin at 0 all the same, without carrying the delay over.
        EXPECT_EQ(probe(output, "stream=start_time"), "start_time=0.000000\n");
        EXPECT_EQ(probe(output, "stream_tags=encoder"), "");
    }
}

// Asks for -copy on sound that is not AAC. The rate 96k differs from the 128k the tool uses when
// no -b is given, so the notices show that -b still counts when a copy turns into an encode.
TEST_F(CopyAndTrack, OpusAndMp3AreEncodedAtTheBitRateWithANotice) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "talk.webm", joined({picture, tone(440), {"-c:v", "libvpx", "-c:a", "libopus"}})));
    ASSERT_TRUE(makeWithFFmpeg(dir / "old.avi", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "libmp3lame"}})));
    RunOutcome r = tool({"-copy", "-b", "96k", "talk.webm", "old.avi"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string out = maskElapsed(r.out);
    EXPECT_NE(out.find("talk.m4a\n      [OK] "), std::string::npos) << out;
    // The search string runs on into the header of the second file, which pins the notice to its
    // place: straight after the result it belongs to and before "[2/2]". The mp3 notice is pinned
    // in the same way by the blank line and the summary that follow it.
    EXPECT_NE(out.find("，用时 T\n" + reencodedNotice("opus", "96k") + "[2/2] old.avi\n"), std::string::npos) << out;
    EXPECT_NE(out.find("，用时 T\n" + reencodedNotice("mp3", "96k") + "\n完成: "), std::string::npos) << out;
    EXPECT_EQ(out.find("原音轨直接复制）"), std::string::npos) << out;
    for (const std::string& output : {dir / "talk.m4a", dir / "old.m4a"}) {
        EXPECT_EQ(probe(output, "stream=codec_name"), "codec_name=aac\n") << output;
    }
}

TEST_F(CopyAndTrack, TrackByNumberOrLanguageWhileTheDefaultFlagIsOnTheOther) {
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "film.mkv"));
    struct TrackCase {
        std::vector<std::string> options;
        std::string language;  // of the converted track, as the output keeps it
        std::string notice;
    };
    // Track numbers count sound tracks from 1, so "2" means stream 0:2. A language list is tried
    // in its own order: "jpn,chi" takes jpn although chi comes first in the file, and "kor,zh"
    // falls through to chi because no track is Korean. The two-letter codes ja and zh find the
    // labels jpn and chi. Without a choice the notice leaves the language out.
    const std::vector<TrackCase> cases = {
        {{}, "chi", "注意: 源文件有 2 条音轨，只转换了第 1 条\n"},
        {{"-track", "2"}, "jpn", "注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）\n"},
        {{"-a", "jpn"}, "jpn", "注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）\n"},
        {{"-track", "jpn,chi"}, "jpn", "注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）\n"},
        {{"-track", "ja", "-copy"}, "jpn", "注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）\n"},
        {{"-track=kor,zh"}, "chi", "注意: 源文件有 2 条音轨，只转换了第 1 条（chi）\n"},
    };
    for (const TrackCase& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("film.mkv");
        RunOutcome r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("      " + c.notice), std::string::npos) << r.out;
        // Every case writes film.m4a again. The language label is what tells the two tracks apart,
        // and its change from chi to jpn after the first case and back in the last shows that the
        // earlier output was replaced.
        EXPECT_EQ(probe(dir / "film.m4a", "stream_tags=language"), "TAG:language=" + c.language + "\n") << r.out;
    }
}

TEST_F(CopyAndTrack, AMissingTrackFailsAloneAndNamesWhatTheFileHas) {
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "film.mkv"));
    ASSERT_TRUE(makeWithFFmpeg(
        dir / "dubbed.mp4",
        joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac", "-metadata:s:a:0", "language=chi"}})));
    ASSERT_TRUE(makeWithFFmpeg(dir / "silent.mp4", joined({picture, {"-c:v", "mpeg4"}})));
    // The file that has the language stands between the two that fail, so the run has to carry on
    // after the first failure and convert film.mkv. The exit code is 1 even though one file
    // succeeded.
    RunOutcome r = tool({"-track", "jpn", "dubbed.mp4", "film.mkv", "silent.mp4"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // A failure the look decided shows no command: nothing was converted.
    EXPECT_NE(r.out.find("      -> dubbed.m4a\n" + failedJobLine(missingLanguageReason("jpn", "chi")) + "[2/3]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("      -> silent.m4a\n" + failedJobLine(noAudioReason) + "\n"), std::string::npos) << r.out;
    // One converted, film.mkv, and two failed.
    EXPECT_NE(r.out.find(failureSummary(1, 2)), std::string::npos) << r.out;
    EXPECT_EQ(probe(dir / "film.m4a", "stream_tags=language"), "TAG:language=jpn\n");
    // A failed job may leave neither the finished name nor the .part file that a run writes to.
    for (const char* name : {"dubbed.m4a", "dubbed.m4a.part", "silent.m4a", "silent.m4a.part"}) {
        EXPECT_FALSE(fileExists(dir / name)) << name;
    }

    // A number past the end, 3 of 2, fails in the same way as a missing language, and the reason
    // lists the tracks that could have been asked for.
    r = tool({"-a", "3", "film.mkv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(failedJobLine(missingTrackNumberReason(2, "1: chi, 2: jpn", 3))), std::string::npos) << r.out;
}

// A phone's clip has one sound track and no language label: nothing says it
// is in another language, so it is converted, and one yellow line says why.
TEST_F(CopyAndTrack, AnUnlabelledOnlyTrackIsConvertedWithANotice) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "phone.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}})));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-track", "jpn"}, std::vector<std::string>{"-a", "jpn,chi", "-copy"}}) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> args = options;
        args.push_back("phone.mp4");
        RunOutcome r = tool(args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::size_t result = r.out.find("      [OK] ");
        ASSERT_NE(result, std::string::npos) << r.out;
        // The notice has to begin on the line right after the result. The right side finds the
        // newline that ends the [OK] line and adds one, which is where the next line starts. A
        // missing notice gives npos on the left, which does not match.
        EXPECT_EQ(r.out.find(unlabelledOnlyTrackNotice), r.out.find('\n', result) + 1) << r.out;
        EXPECT_FALSE(probe(dir / "phone.m4a", "stream=codec_name").empty());
        // Clears the output before the second set of options, so that the codec check above cannot
        // be met by the file of the round before.
        std::filesystem::remove(dir / "phone.m4a");
    }
    // Without languages asked for, nothing to say.
    RunOutcome plain = tool({"-track", "1", "phone.mp4"});
    EXPECT_EQ(plain.exitCode, 0) << plain.out;
    EXPECT_EQ(plain.out.find("没有标语言"), std::string::npos) << plain.out;
}

TEST_F(CopyAndTrack, ADamagedInputIsExplainedWithTheRunThatFailed) {
    const std::string bad = dir.file("bad.mkv", "not a video at all");
    RunOutcome r = tool({"-copy", "bad.mkv"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The command shown names bad.m4a, the name the user expects, while the run itself writes to
    // bad.m4a.part. After it come FFmpeg's own messages, each line led by "| ".
    EXPECT_NE(r.out.find(failedJobLine(damagedInputReason) + "      命令: " +
                         commandLineOf(ffmpegOwnPickCopyArguments("bad.mkv", "bad.m4a")) + "\n      | "),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fileExists(dir / "bad.m4a.part"));
}

// Every start of FFmpeg, one line each, through a wrapper around the real one.
class StartsCounted : public CopyAndTrack {
protected:
    // Both paths are built from dir, a member of the base class, which is constructed before the
    // members here.
    std::string wrapper = dir / "logging-ffmpeg";
    std::string log = dir / "starts.log";

    // The base comes first because the script below needs realFFmpeg.
    void SetUp() override {
        CopyAndTrack::SetUp();
        // "$*" joins the arguments of one start into one line, so the number of newlines is the
        // number of starts as long as no argument holds a newline. exec replaces the shell with
        // the real FFmpeg, so signals and the exit code pass between the tool and FFmpeg directly.
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete before it is run.
        std::ofstream(wrapper) << "#!/bin/sh\necho \"$*\" >> '" << log << "'\nexec '" << realFFmpeg << "' \"$@\"\n";
        ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);
    }
    // The tool on one file; the starts it made.
    int starts(std::vector<std::string> args, RunOutcome& r) {
        ::unlink(log.c_str());
        args.insert(args.begin(), {"-no-pause", "-ffmpeg", wrapper});
        r = runTool(args, {.cwd = dir.path});
        // When nothing was started the wrapper has not created the log again. The empty.mkv cases
        // expect that to count as 0.
        const std::string lines = readFile(log);
        return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    }
};

TEST_F(StartsCounted, OneStartUnlessTheFirstPickWasWrongAndNeverMoreThanTwo) {
    ASSERT_TRUE(makeWithFFmpeg(dir / "phone.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}})));
    ASSERT_TRUE(makeWithFFmpeg(dir / "tv.ts", joined({picture, tone(440), {"-c:v", "mpeg2video", "-c:a", "aac"}})));
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "film.mkv"));
    ASSERT_TRUE(makeWithFFmpeg(dir / "talk.webm", joined({picture, tone(440), {"-c:v", "libvpx", "-c:a", "libopus"}})));
    ASSERT_TRUE(makeWithFFmpeg(dir / "silent.mp4", joined({picture, {"-c:v", "mpeg4"}})));
    dir.file("bad.mkv", "not a video at all");
    dir.file("empty.mkv", "");
    struct StartCase {
        std::vector<std::string> args;
        int starts;
        int exitCode;
        std::string shown;  // a line the result shows
    };
    // A run converts its guess while its listing is read, so a right guess costs one start. A
    // track number is its own guess, which is why "2" needs one start where "jpn,chi" needs two. A
    // second start follows if the listing shows a better track, or sound such as opus that -copy
    // has to encode. If the listing has nothing that fits, as with kor or silent.mp4, the job
    // fails after the first start. An empty file fails before any.
    const std::vector<StartCase> cases = {
        {{"-copy", "phone.mp4"}, 1, 0, "（原音轨直接复制）"},
        {{"-copy", "tv.ts"}, 1, 0, "（原音轨直接复制）"},
        {{"-copy", "film.mkv"}, 1, 0, "（原音轨直接复制）"},
        {{"-track", "2", "film.mkv"}, 1, 0, "只转换了第 2 条（jpn）"},
        {{"-track", "chi,jpn", "film.mkv"}, 1, 0, "只转换了第 1 条（chi）"},
        // The first pick is the first sound track: chi, not jpn.
        {{"-track", "jpn,chi", "film.mkv"}, 2, 0, "只转换了第 2 条（jpn）"},
        {{"-copy", "-track", "jpn", "film.mkv"}, 2, 0, "（原音轨直接复制）"},
        {{"-copy", "talk.webm"}, 2, 0, reencodedNotice("opus", "128k")},
        {{"-track", "3", "film.mkv"}, 1, 1, missingTrackNumberReason(2, "1: chi, 2: jpn", 3)},
        {{"-track", "kor", "film.mkv"}, 1, 1, missingLanguageReason("kor", "chi, jpn")},
        {{"-copy", "silent.mp4"}, 1, 1, failedJobLine(noAudioReason)},
        {{"-copy", "bad.mkv"}, 1, 1, failedJobLine(damagedInputReason)},
        {{"-copy", "empty.mkv"}, 0, 1, failedJobLine(emptyInputReason)},
        {{"-track", "2", "empty.mkv"}, 0, 1, failedJobLine(emptyInputReason)},
    };
    for (const StartCase& c : cases) {
        RunOutcome r;
        const int counted = starts(c.args, r);
        const std::string shownAs = ::testing::PrintToString(c.args);
        EXPECT_EQ(counted, c.starts) << shownAs << "\n" << readFile(log);
        EXPECT_EQ(r.exitCode, c.exitCode) << shownAs << "\n" << r.out;
        // For the failing rows this is the reason for the failure, so a job that fails for another
        // cause does not pass.
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << shownAs << "\n" << r.out;
        // Outputs of earlier cases stay in the directory, so the check looks for .part files
        // alone. One would remain if a run that was given up, or that failed, had not been cleaned
        // up after.
        for (const auto& left : std::filesystem::directory_iterator(dir.path)) {
            EXPECT_NE(left.path().extension(), ".part") << shownAs << ": " << left.path();
        }
    }
}

TEST_F(StartsCounted, AnUnreadableInputStartsNothing) {
    // The tool may run below as another user, who has to be able to enter and write to the
    // directory. The refusal then comes from the input and not from the directory.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    std::string locked = dir.file("locked.mkv", "video");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    RunSettings settings{.cwd = dir.path};
    if (geteuid() == 0) {
        settings.userId = 65534;  // root reads every file
        // A trial run as that user. If the tool cannot even print its version, the reason lies in
        // where it was built, so the test is skipped instead of failed.
        if (runTool({"-version"}, settings).exitCode != 0) GTEST_SKIP() << "nobody cannot run the built tool here";
    }
    for (const std::string option : {"-copy", "-a=2"}) {
        RunOutcome r = runTool({"-no-pause", "-ffmpeg", wrapper, option, "locked.mkv"}, settings);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The whole output is compared, so nothing but the refusal may be printed, neither a
        // header nor a summary.
        EXPECT_EQ(r.out, unreadableInputRefusal("locked.mkv") + "\n");
        // SetUp writes the wrapper but no log, so the file would exist only if FFmpeg had been
        // started.
        EXPECT_FALSE(fileExists(log));
    }
}

TEST_F(CopyAndTrack, BadTrackValuesAreRefusedAtStart) {
    // The values cover a number below the first track, a mix of letters and digits, nothing at
    // all, a language name instead of a code, and a list whose last entry is empty.
    for (const std::string value : {"0", "x1", "", "japanese", "jpn,"}) {
        RunOutcome r = tool({"-track", value, "a.mkv"});
        // Exit code 2 stands for refused options, unlike the 1 of a failed job. The file a.mkv
        // does not exist here, and the output speaks of the value alone, so the options are judged
        // before the input.
        EXPECT_EQ(r.exitCode, 2) << value;
        EXPECT_EQ(r.out, trackRefusal(value) + "\n") << value;
    }
}

TEST_F(CopyAndTrack, TwoAtOnceWithCopy) {
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "one.mkv"));
    ASSERT_TRUE(makeWithFFmpeg(dir / "two.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}})));
    RunOutcome r = tool({"-j", "2", "-copy", "one.mkv", "two.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // With two jobs at once either file may finish first, so the lines are counted and no order is
    // expected.
    EXPECT_EQ(countOf(maskElapsed(r.out), "，用时 T（原音轨直接复制）\n"), 2) << r.out;
    EXPECT_TRUE(sameSamples(pcmOf(dir / "two.mp4", "0:1"), pcmOf(dir / "two.m4a", "0:a")));
}

// The stand-in FFmpeg, scripted per input.
class CopyWithStandIn : public ::testing::Test {
protected:
    ScratchDir dir;

    std::string input(const std::string& name, const std::string& settings) {
        const std::string path = dir.file(name, "video");
        std::ofstream(path + ".fake") << settings;
        return path;
    }
};

// FFmpeg's listing as a run starts, up to the mapping that ends it.
const std::string aacListing =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 30 fps (default)\\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)\\n"
    "Stream mapping:\\n";
// The doubled backslash leaves \n as two characters in the string, so a whole listing fits on one
// line of the script, where real newlines part one setting from the next. Here chi is sound track
// 0 and jpn is 1 in FFmpeg's own counting.
const std::string twoLanguageListing =
    "Input #0, matroska,webm, from 'x':\\n"
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080, 23.98 fps (default)\\n"
    "  Stream #0:1(chi): Audio: aac (LC), 48000 Hz, stereo, fltp (default)\\n"
    "  Stream #0:2(jpn): Audio: aac (LC), 48000 Hz, stereo, fltp\\n"
    "Stream mapping:\\n";

TEST_F(CopyWithStandIn, TheRunsOfTwoJobsGoSideBySide) {
    // Each run waits for the other's start: one after the other, the first
    // would wait in vain and its job would fail.
    const std::string log = dir / "args.log";
    // Each input leaves its own mark and waits for the mark of the other, so the two names are
    // crossed in b below. The slash binds tighter than the plus, so dir / "a.seen" is a complete
    // path before it is joined to the text.
    const std::string a = input("a.mp4", "STDERR=" + aacListing + "\nMARK=" + dir / "a.seen" +
                                             "\nWAIT=" + dir / "b.seen" + "\nARGS_LOG=" + log + "\n");
    const std::string b = input("b.mp4", "STDERR=" + aacListing + "\nMARK=" + dir / "b.seen" +
                                             "\nWAIT=" + dir / "a.seen" + "\nARGS_LOG=" + log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, "-j", "2", "-copy", a, b});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(countOf(maskElapsed(r.out), copiedResultLine("4.0 KB")), 2) << r.out;
    const std::string args = readFile(log);
    // One end mark is logged per run, so 2 means that each file needed a single start.
    EXPECT_EQ(countOf(args, "--end--"), 2) << args;
    for (const std::string& path : {a, b}) {
        // The two runs may be logged in either order, so each record is searched for. The expected
        // output swaps the four characters of ".mp4" for ".m4a.part".
        EXPECT_NE(
            args.find(argumentsLog(ffmpegOwnPickCopyArguments(path, path.substr(0, path.size() - 4) + ".m4a.part"))),
            std::string::npos)
            << args;
    }
}

TEST_F(CopyWithStandIn, StartsPerFileAsTheArgumentLogShowsThem) {
    const std::string log = dir / "args.log";
    const std::string opusListing =
        "Input #0, matroska,webm, from 'x':\\n  Stream #0:0: Video: vp9, yuv420p(tv), "
        "640x360\\n  Stream #0:1(eng): Audio: opus, 48000 Hz, stereo, fltp (default)\\n"
        "Stream mapping:\\n";
    const std::string phone = input("phone.mp4", "STDERR=" + aacListing + "\nARGS_LOG=" + log + "\n");
    const std::string talk = input("talk.webm", "STDERR=" + opusListing + "\nARGS_LOG=" + log + "\n");
    const std::string film = input("film.mkv", "STDERR=" + twoLanguageListing + "\nARGS_LOG=" + log + "\n");
    const std::string empty = dir.file("empty.mkv", "");
    struct StartCase {
        std::vector<std::string> options;
        std::string input;
        // The expected starts in order. An empty list means that the job fails without starting
        // FFmpeg.
        std::vector<std::vector<std::string>> runs;
    };
    // The options count sound tracks from 1, but the mapping given to FFmpeg counts from 0:
    // "-track 2" becomes 1. For "jpn,chi" the guess is 0, and the second start maps 1 once the
    // listing has shown where jpn is. In talk.webm the track is right but its codec is not, so the
    // second start maps the same sound and encodes it.
    const std::vector<StartCase> cases = {
        {{"-copy"}, phone, {ffmpegOwnPickCopyArguments(phone, dir / "phone.m4a.part")}},
        {{"-copy"},
         talk,
         {ffmpegOwnPickCopyArguments(talk, dir / "talk.m4a.part"),
          ffmpegMappedArguments(talk, 0, "128k", dir / "talk.m4a.part")}},
        {{"-track", "2"}, film, {ffmpegMappedArguments(film, 1, "128k", dir / "film.m4a.part")}},
        {{"-track", "jpn,chi"},
         film,
         {ffmpegMappedArguments(film, 0, "128k", dir / "film.m4a.part"),
          ffmpegMappedArguments(film, 1, "128k", dir / "film.m4a.part")}},
        {{"-track", "2", "-copy"}, film, {ffmpegCopyArguments(film, 1, dir / "film.m4a.part")}},
        {{"-copy"}, empty, {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.input + " " + ::testing::PrintToString(c.options));
        ::unlink(log.c_str());
        std::vector<std::string> args = {"-no-pause", "-ffmpeg", fakeFFmpeg};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.input);
        RunOutcome r = runTool(args);
        EXPECT_EQ(r.exitCode, c.runs.empty() ? 1 : 0) << r.out;
        std::string expected;
        for (const auto& run : c.runs) expected += argumentsLog(run);
        // Compares the whole log, so an extra start, a missing one or a changed order fails as
        // well as a wrong argument.
        EXPECT_EQ(readFile(log), expected);
    }
}

TEST_F(CopyWithStandIn, AWrongFirstPickIsEndedAndWhatItWroteNeverPassesForTheOutput) {
    // The second run fails: whatever the first one wrote must not be taken
    // for its output, whether the first was still running or had finished.
    const std::string unmapped = twoLanguageListing.substr(0, twoLanguageListing.find("Stream mapping:"));
    struct FirstRun {
        const char* name;
        std::string settings;
        int endedByItself;  // runs that exited on their own
    };
    // A setting with "@0:a:0" applies to the run that maps this track, here the wrong first pick.
    // The first case sleeps a minute after a complete listing, so it has to be ended and the
    // second run alone exits by itself. The second case leaves out "Stream mapping:", so the
    // listing is known to be complete only when the run has ended, and both runs exit by
    // themselves.
    const std::vector<FirstRun> firstRuns = {
        {"still running when its listing was complete", "SLEEP_MS@0:a:0=60000\n", 1},
        // Its listing ends with the run: it has written its file by then.
        {"finished before its listing was judged", "STDERR@0:a:0=" + unmapped + "\n", 2},
    };
    for (const FirstRun& first : firstRuns) {
        SCOPED_TRACE(first.name);
        const std::string log = dir / "args.log";
        const std::string times = dir / "times.log";
        ::unlink(log.c_str());
        ::unlink(times.c_str());
        // The settings for 0:a:1 make the second run fail without writing a file. Any film.m4a
        // found afterwards could then have come only from the first run.
        const std::string film = input(
            "film.mkv",
            "STDERR=" + twoLanguageListing + "\n" + first.settings + "ARGS_LOG=" + log + "\nTIMES_LOG=" + times +
                "\nEXIT@0:a:1=1\nOUTPUT@0:a:1=none\nSTDERR@0:a:1=" + twoLanguageListing + "Conversion failed!\\n\n");
        RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, "-copy", "-a", "jpn", film});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The failure is explained with the second run: its command maps 1, the jpn track, and
        // names the final film.m4a, not the .part file that the log below shows.
        EXPECT_NE(r.out.find(failedJobLine(ffmpegExitCodeReason(1)) +
                             "      命令: " + commandLineOf(ffmpegCopyArguments(film, 1, dir / "film.m4a")) +
                             "\n      | Input #0, matroska,webm, from 'x':\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(readFile(log), argumentsLog(ffmpegCopyArguments(film, 0, dir / "film.m4a.part")) +
                                     argumentsLog(ffmpegCopyArguments(film, 1, dir / "film.m4a.part")));
        // A run still going was ended, never waited out.
        EXPECT_EQ(countOf(readFile(times), "\n"), first.endedByItself);
        EXPECT_FALSE(fileExists(dir / "film.m4a"));
        EXPECT_FALSE(fileExists(dir / "film.m4a.part"));
    }
}

TEST_F(CopyWithStandIn, VerboseShowsOnlyTheRunThatCounts) {
    // Both runs print the same listing, and the line after it tells them apart.
    const std::string film =
        input("film.mkv", "STDERR@0:a:0=" + twoLanguageListing + "first pick\\n\nSTDERR@0:a:1=" + twoLanguageListing +
                              "second pick\\n\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, "-v", "-track", "jpn", film});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("first pick"), std::string::npos) << r.out;
    // The listing may appear once. Twice would mean that the output of the dropped first run was
    // shown too.
    EXPECT_EQ(countOf(r.out, "    Input #0, matroska,webm"), 1) << r.out;
    EXPECT_NE(r.out.find("    Stream mapping:\n    second pick\n"), std::string::npos) << r.out;
}

TEST_F(CopyWithStandIn, NoSoundTrackMeansNoSecondRun) {
    const std::string log = dir / "args.log";
    // This listing has a picture but no sound and ends with FFmpeg's complaint about the mapping,
    // not with "Stream mapping:". The tool has to read the lack of sound from a run that failed.
    const std::string a = input("a.mp4",
                                "STDERR=Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n  Stream #0:0[0x1](und): "
                                "Video: h264 (High), yuv420p, 1280x720, 30 fps (default)\\nStream map '0:a:0' matches "
                                "no streams.\\n\nEXIT=1\nOUTPUT=none\nARGS_LOG=" +
                                    log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, "-track", "1", a});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(failedJobLine(noAudioReason) + "\n完成: "), std::string::npos) << r.out;
    // Exactly one start is logged: another mapping could not help a file without sound.
    EXPECT_EQ(readFile(log), argumentsLog(ffmpegMappedArguments(a, 0, "128k", dir / "a.m4a.part")));
    EXPECT_EQ(readFile(a), "video");
}

TEST_F(CopyWithStandIn, OtherCodecsAreEncodedFromTheMappedTrackAndAFailureShowsTheCommandThatRan) {
    const std::string log = dir / "args.log";
    const std::string opus = input("talk.webm",
                                   "STDERR=Input #0, matroska,webm, from 'x':\\n  Stream #0:0: Video: vp9, "
                                   "yuv420p(tv), 640x360\\n  Stream #0:1(eng): Audio: opus, 48000 Hz, stereo, fltp "
                                   "(default)\\nStream mapping:\\n\nARGS_LOG=" +
                                       log + "\n");
    // The listing says aac, so the first pick was right and the error belongs to the copy itself.
    // No second start with an encode follows, as the log at the end shows.
    const std::string broken =
        input("broken clip.mp4", "STDERR=" + aacListing + "Error while muxing\\n\nARGS_LOG=" + log + "\nEXIT=1\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, "-c", "-b", "160k", opus, broken});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string out = maskElapsed(r.out);
    EXPECT_NE(out.find("      [OK] 4.0 KB，用时 T\n" + reencodedNotice("opus", "160k") + "[2/2]"), std::string::npos)
        << out;
    // The shown command is meant to be read as a shell line, so the names with a space are quoted.
    // The log below holds the bare arguments, because there each one is passed on its own.
    EXPECT_NE(
        out.find(failedJobLine(ffmpegExitCodeReason(1)) + "      命令: " +
                 commandLineOf(ffmpegOwnPickCopyArguments(quotedWord(broken), quotedWord(dir / "broken clip.m4a"))) +
                 "\n      | "),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("      | Error while muxing\n"), std::string::npos) << out;
    EXPECT_EQ(readFile(log), argumentsLog(ffmpegOwnPickCopyArguments(opus, dir / "talk.m4a.part")) +
                                 argumentsLog(ffmpegMappedArguments(opus, 0, "160k", dir / "talk.m4a.part")) +
                                 argumentsLog(ffmpegOwnPickCopyArguments(broken, dir / "broken clip.m4a.part")));
    EXPECT_FALSE(fileExists(dir / "broken clip.m4a"));
    EXPECT_FALSE(fileExists(dir / "broken clip.m4a.part"));
}

TEST_F(CopyWithStandIn, WithoutTheOptionsNoLookAndTheSameArguments) {
    const std::string log = dir / "args.log";
    // The sound is AAC and could be copied, yet without -copy it is encoded at 128k in one run,
    // and the output does not mention copying.
    const std::string a = input("a.mp4", "STDERR=" + aacListing + "\nARGS_LOG=" + log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fakeFFmpeg, a});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(log), ffmpegArgumentsLog(a, "128k", dir / "a.m4a.part"));
    EXPECT_EQ(r.out.find("直接复制"), std::string::npos) << r.out;
}

}  // namespace
