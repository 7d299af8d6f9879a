// -copy and -track with the real FFmpeg on clips the tests make, and with a
// stand-in where the order of runs matters: the look at each input, the
// track it chooses, and a copy that holds the source's very samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expected_facts.h"
#include "expected_output.h"
#include "real_ffmpeg.h"
#include "tool_runner.h"

namespace {

const std::string fake = FAKE_FFMPEG_BINARY;

std::string probe(const std::string& file, const std::string& entries) {
    return runProgram("/usr/bin/ffprobe",
                      {"-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1", file})
        .out;
}

// Makes a file with the real FFmpeg from lavfi sources; the arguments go
// between the common start and the path.
bool make(const std::string& path, std::vector<std::string> args) {
    std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back(path);
    return runProgram(realFFmpeg, full).exitCode == 0;
}

const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3"};
std::vector<std::string> tone(int hertz) { return {"-f", "lavfi", "-i", "sine=f=" + std::to_string(hertz) + ":d=3"}; }

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two sound tracks, chi (440 Hz) flagged default and jpn (880 Hz) after it.
bool makeTwoLanguageMkv(const std::string& path) {
    return make(path, joined({picture,
                              tone(440),
                              tone(880),
                              {"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac", "-metadata:s:a:0",
                               "language=chi", "-metadata:s:a:1", "language=jpn", "-disposition:a:0", "default",
                               "-disposition:a:1", "0"}}));
}

// The track decoded to 16-bit PCM.
std::string pcmOf(const std::string& file, const std::string& stream) {
    return runProgram(realFFmpeg, {"-v", "error", "-i", file, "-map", stream, "-f", "s16le", "-ac", "1", "-"}).out;
}

// The same samples; a source in MKV or MPEG-TS does not record the 1024
// samples of AAC priming that an MP4 source hides, so one may hold them more.
bool sameSamples(const std::string& source, const std::string& copy) {
    constexpr std::size_t priming = 1024 * 2;
    if (source.empty()) return false;
    return source == copy || (source.size() == copy.size() + priming && source.substr(priming) == copy) ||
           (copy.size() == source.size() + priming && copy.substr(priming) == source);
}

class CopyAndTrack : public RealFFmpegTest {
protected:
    ScratchDir dir;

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
    const std::vector<Source> sources = {
        {"phone.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}}), "0:1"},
        {"film.mkv", {}, "0:1"},  // the default-flagged track
        // Audio half a second after the picture, on a clock that does not start at 0.
        {"tv.ts", joined({picture, {"-itsoffset", "0.5"}, tone(440), {"-c:v", "mpeg2video", "-c:a", "aac"}}), "0:1"},
        {"radio.aac", joined({tone(440), {"-c:a", "aac"}}), "0:0"},
    };
    std::vector<std::string> inputs = {"-copy"};
    for (const Source& s : sources) {
        ASSERT_TRUE(s.args.empty() ? makeTwoLanguageMkv(dir / s.name) : make(dir / s.name, s.args)) << s.name;
        inputs.push_back(s.name);
    }
    RunOutcome r = tool(inputs);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(countOf(maskElapsed(r.out), "，用时 T（原音轨直接复制）\n"), 4) << r.out;
    EXPECT_NE(r.out.find(" 码率   : 128k AAC（AAC 音轨直接复制）    待转文件: 4 个\n"), std::string::npos) << r.out;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string output = dir / (s.name.substr(0, s.name.find('.')) + ".m4a");
        EXPECT_EQ(probe(output, "stream=codec_name,profile"), "codec_name=aac\nprofile=LC\n");
        EXPECT_TRUE(sameSamples(pcmOf(dir / s.name, s.track), pcmOf(output, "0:a")));
        EXPECT_EQ(probe(output, "stream=start_time"), "start_time=0.000000\n");
        EXPECT_EQ(probe(output, "stream_tags=encoder"), "");
    }
}

TEST_F(CopyAndTrack, OpusAndMp3AreEncodedAtTheBitRateWithANotice) {
    ASSERT_TRUE(make(dir / "talk.webm", joined({picture, tone(440), {"-c:v", "libvpx", "-c:a", "libopus"}})));
    ASSERT_TRUE(make(dir / "old.avi", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "libmp3lame"}})));
    RunOutcome r = tool({"-copy", "-b", "96k", "talk.webm", "old.avi"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string out = maskElapsed(r.out);
    EXPECT_NE(out.find("talk.m4a\n      [OK] "), std::string::npos) << out;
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
        EXPECT_EQ(probe(dir / "film.m4a", "stream_tags=language"), "TAG:language=" + c.language + "\n") << r.out;
    }
}

TEST_F(CopyAndTrack, AMissingTrackFailsAloneAndNamesWhatTheFileHas) {
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "film.mkv"));
    ASSERT_TRUE(
        make(dir / "dubbed.mp4",
             joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac", "-metadata:s:a:0", "language=chi"}})));
    ASSERT_TRUE(make(dir / "silent.mp4", joined({picture, {"-c:v", "mpeg4"}})));
    RunOutcome r = tool({"-track", "jpn", "dubbed.mp4", "film.mkv", "silent.mp4"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // A failure the look decided shows no command: nothing was converted.
    EXPECT_NE(r.out.find("      -> dubbed.m4a\n" + failedJobLine(missingLanguageReason("jpn", "chi")) + "[2/3]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("      -> silent.m4a\n" + failedJobLine(noAudioReason) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(failureSummary(1, 2)), std::string::npos) << r.out;
    EXPECT_EQ(probe(dir / "film.m4a", "stream_tags=language"), "TAG:language=jpn\n");
    for (const char* name : {"dubbed.m4a", "dubbed.m4a.part", "silent.m4a", "silent.m4a.part"}) {
        EXPECT_FALSE(fileExists(dir / name)) << name;
    }

    r = tool({"-a", "3", "film.mkv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(failedJobLine(missingTrackNumberReason(2, "1: chi, 2: jpn", 3))), std::string::npos) << r.out;
}

// A phone's clip has one sound track and no language label: nothing says it
// is in another language, so it is converted, and one yellow line says why.
TEST_F(CopyAndTrack, AnUnlabelledOnlyTrackIsConvertedWithANotice) {
    ASSERT_TRUE(make(dir / "phone.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}})));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-track", "jpn"}, std::vector<std::string>{"-a", "jpn,chi", "-copy"}}) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> args = options;
        args.push_back("phone.mp4");
        RunOutcome r = tool(args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::size_t result = r.out.find("      [OK] ");
        ASSERT_NE(result, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(unlabelledOnlyTrackNotice), r.out.find('\n', result) + 1) << r.out;
        EXPECT_FALSE(probe(dir / "phone.m4a", "stream=codec_name").empty());
        std::filesystem::remove(dir / "phone.m4a");
    }
    // Without languages asked for, nothing to say.
    RunOutcome plain = tool({"-track", "1", "phone.mp4"});
    EXPECT_EQ(plain.exitCode, 0) << plain.out;
    EXPECT_EQ(plain.out.find("没有标语言"), std::string::npos) << plain.out;
}

TEST_F(CopyAndTrack, ADamagedInputIsExplainedWithTheLookThatRan) {
    const std::string bad = dir.file("bad.mkv", "not a video at all");
    RunOutcome r = tool({"-copy", "bad.mkv"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(failedJobLine(damagedInputReason) +
                         "      命令: " + commandLineOf(ffmpegLookArguments("bad.mkv")) + "\n      | "),
              std::string::npos)
        << r.out;
}

TEST_F(CopyAndTrack, BadTrackValuesAreRefusedAtStart) {
    for (const std::string value : {"0", "x1", "", "japanese", "jpn,"}) {
        RunOutcome r = tool({"-track", value, "a.mkv"});
        EXPECT_EQ(r.exitCode, 2) << value;
        EXPECT_EQ(r.out, trackRefusal(value) + "\n") << value;
    }
}

TEST_F(CopyAndTrack, TwoAtOnceWithCopy) {
    ASSERT_TRUE(makeTwoLanguageMkv(dir / "one.mkv"));
    ASSERT_TRUE(make(dir / "two.mp4", joined({picture, tone(440), {"-c:v", "mpeg4", "-c:a", "aac"}})));
    RunOutcome r = tool({"-j", "2", "-copy", "one.mkv", "two.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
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

const std::string aacListing =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 30 fps (default)\\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)\\n";

TEST_F(CopyWithStandIn, TheLooksRunInTheWorkersSideBySide) {
    // Each look waits for the other's: one after the other, the first would
    // wait in vain and its job would fail.
    const std::string log = dir / "args.log";
    const std::string a = input("a.mp4", "LOOK_STDERR=" + aacListing + "\nLOOK_MARK=" + dir / "a.seen" +
                                             "\nLOOK_WAIT=" + dir / "b.seen" + "\nARGS_LOG=" + log + "\n");
    const std::string b = input("b.mp4", "LOOK_STDERR=" + aacListing + "\nLOOK_MARK=" + dir / "b.seen" +
                                             "\nLOOK_WAIT=" + dir / "a.seen" + "\nARGS_LOG=" + log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fake, "-j", "2", "-copy", a, b});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(countOf(maskElapsed(r.out), copiedResultLine("4.0 KB")), 2) << r.out;
    const std::string args = readFile(log);
    for (const std::string& path : {a, b}) {
        EXPECT_NE(args.find(argumentsLog(ffmpegLookArguments(path))), std::string::npos) << args;
        EXPECT_NE(args.find(argumentsLog(ffmpegCopyArguments(path, 1, path.substr(0, path.size() - 4) + ".m4a.part"))),
                  std::string::npos)
            << args;
    }
}

TEST_F(CopyWithStandIn, NoSoundTrackMeansNoSecondRun) {
    const std::string log = dir / "args.log";
    const std::string a = input("a.mp4",
                                "LOOK_STDERR=Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n  Stream #0:0[0x1](und): "
                                "Video: h264 (High), yuv420p, 1280x720, 30 fps (default)\\n\nARGS_LOG=" +
                                    log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fake, "-track", "1", a});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find(failedJobLine(noAudioReason) + "\n完成: "), std::string::npos) << r.out;
    EXPECT_EQ(readFile(log), argumentsLog(ffmpegLookArguments(a)));
    EXPECT_EQ(readFile(a), "video");
}

TEST_F(CopyWithStandIn, OtherCodecsAreEncodedFromTheMappedTrackAndAFailureShowsTheCommandThatRan) {
    const std::string log = dir / "args.log";
    const std::string opus = input("talk.webm",
                                   "LOOK_STDERR=Input #0, matroska,webm, from 'x':\\n  Stream #0:0: Video: vp9, "
                                   "yuv420p(tv), 640x360\\n  Stream #0:1(eng): Audio: opus, 48000 Hz, stereo, fltp "
                                   "(default)\\n\nARGS_LOG=" +
                                       log + "\n");
    const std::string broken = input("broken clip.mp4", "LOOK_STDERR=" + aacListing + "\nARGS_LOG=" + log +
                                                            "\nSTDERR=Error while muxing\\n\nEXIT=1\nOUTPUT=none\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fake, "-c", "-b", "160k", opus, broken});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string out = maskElapsed(r.out);
    EXPECT_NE(out.find("      [OK] 4.0 KB，用时 T\n" + reencodedNotice("opus", "160k") + "[2/2]"), std::string::npos)
        << out;
    EXPECT_NE(out.find(failedJobLine(ffmpegExitCodeReason(1)) + "      命令: " +
                       commandLineOf(ffmpegCopyArguments(quotedWord(broken), 1, quotedWord(dir / "broken clip.m4a"))) +
                       "\n      | Error while muxing\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile(log), argumentsLog(ffmpegLookArguments(opus)) +
                                 argumentsLog(ffmpegMappedArguments(opus, 1, "160k", dir / "talk.m4a.part")) +
                                 argumentsLog(ffmpegLookArguments(broken)) +
                                 argumentsLog(ffmpegCopyArguments(broken, 1, dir / "broken clip.m4a.part")));
}

TEST_F(CopyWithStandIn, WithoutTheOptionsNoLookAndTheSameArguments) {
    const std::string log = dir / "args.log";
    const std::string a = input("a.mp4", "LOOK_STDERR=" + aacListing + "\nARGS_LOG=" + log + "\n");
    RunOutcome r = runTool({"-no-pause", "-ffmpeg", fake, a});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(log), ffmpegArgumentsLog(a, "128k", dir / "a.m4a.part"));
    EXPECT_EQ(r.out.find("直接复制"), std::string::npos) << r.out;
}

}  // namespace
