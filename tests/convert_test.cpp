#include "convert/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "expected_facts.h"
#include "real_ffmpeg.h"
#include "screen/console.h"
#include "screen/status_line.h"
#include "system/fs.h"
#include "tool_runner.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Verbose lines go where the batch runner sends those of the job on screen.
const EchoSink toScreen = [](std::string_view line) { screenStatus().printAbove(line); };

// ---- runConvert with the fake FFmpeg ----------------------------------------

struct FakeRun {
    // Holds input, settings and output of one run. It is declared first and so destroyed last,
    // after the job and reports that go with it.
    ScratchDir scratch;
    Job job;
    std::vector<Progress> reports;

    // settings: the "<input>.fake" lines for the stand-in.
    explicit FakeRun(const std::string& settings, const std::string& inputName = "in put.mov") {
        // The default input name contains a space, so each run also shows that the path reaches
        // the program as one argument.
        job.input = scratch.file(inputName, "source bytes");
        job.output = scratch / "out.m4a";
        job.bitrate = "128k";
        scratch.file(inputName + ".fake", settings);
    }
    // Writes bytes for STDERR_FILE and gives the setting line.
    std::string stderrFile(const std::string& bytes) const {
        // Raw bytes go through a separate file because the settings are read as lines, which
        // newlines or NULs inside a value would break.
        return "STDERR_FILE=" + scratch.file("stderr.bin", bytes) + "\n";
    }
    ConvertResult run(bool verbose = false, const std::string& program = FAKE_FFMPEG_BINARY) {
        // The receiver captures this and appends to reports, so a second run on the same object
        // would add to the first one's reports.
        ProgressReceiver receiver = [this](const Progress& p) { reports.push_back(p); };
        return runConvert(program, job, verbose, receiver, toScreen);
    }
};

TEST(RunConvert, SuccessReportsSizeProgressAndArguments) {
    ScratchDir logs;
    std::string log = logs / "args.log";
    FakeRun fake("ARGS_LOG=" + log +
                 "\nSTDERR=Input #0, mov\\n  Duration: 00:00:10.00, start: 0\\nsize=1kB time=00:00:05.00 "
                 "speed=2x\\rsize=2kB time=00:00:10.00 speed=2.1x\\r\\nvideo:0kB audio:1kB\\n\n");
    ConvertResult result = fake.run();
    EXPECT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_EQ(result.size, 4096);
    EXPECT_GT(result.elapsed, 0ns);
    // The tail keeps diagnostic lines and leaves out the duration and progress lines, which are
    // used for the reports instead.
    EXPECT_EQ(result.tail, (Lines{"Input #0, mov", "video:0kB audio:1kB"}));
    ASSERT_EQ(fake.reports.size(), 2u);
    // 5 s of the 10 s announced by the Duration line give 0.5. The total has to be read before the
    // first progress line for that.
    EXPECT_EQ(fake.reports[0].ratio(), 0.5);
    EXPECT_EQ(fake.reports[1].speed, "2.1x");
    // FFmpeg is told to write to the ".part" name. The final name appears through the later move,
    // after which no ".part" may be left.
    EXPECT_EQ(readFile(log), ffmpegArgumentsLog(fake.job.input, "128k", fake.job.output + ".part"));
    EXPECT_EQ(readFile(fake.job.output), std::string(4096, 'm'));
    EXPECT_FALSE(fileExists(fake.job.output + ".part"));
}

TEST(RunConvert, FailureOutcomes) {
    struct OutcomeCase {
        const char* name;
        std::string settings;
        std::string err;
        Lines tail;
    };
    // A known phrase in the output beats the bare exit code, and exit 0 is not enough without a
    // file that has content. In the cases without an OUTPUT line the reported size must be 0 all
    // the same, as nothing landed.
    const std::vector<OutcomeCase> cases{
        {"exit 1 with a phrase",
         "STDERR=x\\nin put.mov: No such file or directory\\n\nEXIT=1\nOUTPUT=none\n",
         notFoundReason,
         {"x", "in put.mov: No such file or directory"}},
        {"exit code without a phrase",
         "STDERR=Conversion failed!\\n\nEXIT=3\n",
         ffmpegExitCodeReason(3),
         {"Conversion failed!"}},
        {"exit 0 without output", "STDERR=done\\n\nOUTPUT=none\n", outputMissingReason, {"done"}},
        {"exit 0 with empty output", "STDERR=done\\n\nOUTPUT=empty\n", outputEmptyReason, {"done"}},
        {"killed", "STDERR=working\\n\nSIGNAL=9\n", ffmpegSignalReason("SIGKILL", 9), {"working"}},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun fake(c.settings);
        ConvertResult result = fake.run();
        ASSERT_NE(result.outcome, ConvertOutcome::landed);
        EXPECT_EQ(result.error, c.err);
        EXPECT_EQ(result.tail, c.tail);
        EXPECT_EQ(result.size, 0);
        EXPECT_GT(result.elapsed, 0ns);
    }
}

TEST(RunConvert, AnOlderOutputIsReplacedOnlyByAFinishedRun) {
    const std::string older = "the user's earlier file";
    struct LandingCase {
        const char* name;
        std::string settings;
        bool replaced;
    };
    const std::vector<LandingCase> cases{
        {"success", "", true},
        {"exit 1 after writing", "EXIT=1\n", false},
        {"killed after writing", "SIGNAL=9\n", false},
        {"exit 0 with an empty file", "OUTPUT=empty\n", false},
        {"exit 0 without a file", "OUTPUT=none\n", false},
        // FFmpeg 5 exits 0 when the disk filled up as it wrote the end.
        {"exit 0 with an unfinished file", "STDERR=Error writing trailer of out.m4a.part: No space left on device\n",
         false},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun fake(c.settings);
        fake.scratch.file("out.m4a", older);
        // A leftover from an earlier run must neither block the new one nor be taken for its
        // output. It is gone afterwards whether the run succeeds or fails.
        fake.scratch.file("out.m4a.part", "left by a killed earlier run");
        ConvertResult result = fake.run();
        EXPECT_EQ(result.outcome == ConvertOutcome::landed, c.replaced);
        // After a failure the older file must be there byte for byte, which holds because FFmpeg
        // does not get to open the final name.
        EXPECT_EQ(readFile(fake.job.output), c.replaced ? std::string(4096, 'm') : older);
        EXPECT_FALSE(fileExists(fake.job.output + ".part"));
    }
}

TEST(RunConvert, AnOutputNameTakenByAFolderFailsPlainly) {
    FakeRun fake("");
    // Making the nested folder also makes "out.m4a" itself a folder, so the finished file cannot
    // take that name. The temporary file is removed, and the folder and its content stay.
    fake.scratch.dir("out.m4a/inside");
    ConvertResult result = fake.run();
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    EXPECT_EQ(result.error,
              "无法保存输出文件: " + fake.job.output + " 是一个文件夹，请换一个输出文件名或把这个文件夹移走");
    EXPECT_EQ(result.size, 0);
    EXPECT_FALSE(fileExists(fake.job.output + ".part"));
    EXPECT_TRUE(fileExists(fake.scratch / "out.m4a/inside"));
}

TEST(RunConvert, AnInputNamedLikeTheTemporaryFileIsLeftAlone) {
    // "a.m4a.part a.m4a": the two-argument form plans a.m4a.part into a.m4a.
    FakeRun fake("", "out.m4a.part");
    ConvertResult result = fake.run();
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    EXPECT_EQ(result.error, "输出文件的临时名 " + fake.job.input + " 就是输入文件，请换一个输出文件名");
    // Here the temporary name equals the input, so writing to it or cleaning it up would destroy
    // the source. The run has to be refused before either can happen.
    EXPECT_EQ(readFile(fake.job.input), "source bytes");
    EXPECT_FALSE(fileExists(fake.job.output));
}

TEST(RunConvert, StartFailureGivesThePlatformError) {
    FakeRun fake("");
    std::string missing = fake.scratch / "no-ffmpeg-here";
    ConvertResult result = fake.run(false, missing);
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    // The message must hold both the path that was tried and the reason from the system, so the
    // user can tell which program is missing.
    EXPECT_NE(result.error.find(missing), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("文件或文件夹不存在"), std::string::npos) << result.error;
    // notStarted is kept apart from other failures: there is no elapsed time, no tail and no
    // progress, because no process ran.
    EXPECT_EQ(result.outcome, ConvertOutcome::notStarted);
    EXPECT_EQ(result.elapsed, 0ns);
    EXPECT_EQ(result.size, 0);
    EXPECT_TRUE(result.tail.empty());
    EXPECT_TRUE(fake.reports.empty());
}

TEST(RunConvert, AFailingRunStartedAllTheSame) {
    FakeRun fake("EXIT=1\n");
    ConvertResult result = fake.run();
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    // Exit code 1 comes from a program that did run, so the outcome must differ from notStarted
    // although both are failures.
    EXPECT_NE(result.outcome, ConvertOutcome::notStarted);
}

TEST(RunConvert, NoReceiverSameResult) {
    FakeRun fake("STDERR=Duration: 00:00:02.00\\ntime=00:00:01.00\\nnote\\n\n");
    // Receiver and echo sink are both empty, so progress goes nowhere. Outcome, size and tail must
    // not depend on anyone listening.
    ConvertResult result = runConvert(FAKE_FFMPEG_BINARY, fake.job, false, ProgressReceiver(), {});
    EXPECT_EQ(result.outcome, ConvertOutcome::landed);
    EXPECT_EQ(result.size, 4096);
    EXPECT_EQ(result.tail, (Lines{"note"}));
}

TEST(RunConvert, VerboseEchoesDiagnosticLinesOnly) {
    ScratchDir screen;
    std::string transcript = screen / "console.txt";
    int fd = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // The echo ends up in the shared stdConsole, so that is pointed at a file for the run. It is
    // put back before the descriptor is closed, or later output would go to a closed one.
    Console saved = stdConsole;
    stdConsole = Console{fd, 0, false};
    FakeRun fake("STDERR=  first  \\nDuration: 00:00:02.00\\ntime=00:00:01.00\\r\\nsecond\n");
    ConvertResult result = fake.run(true);
    stdConsole = saved;
    close(fd);
    EXPECT_EQ(result.outcome, ConvertOutcome::landed);
    // Blanks around a line are trimmed before the four-space indent is added, so "  first  "
    // becomes "    first". The tail holds the same lines without the indent.
    EXPECT_EQ(readFile(transcript), "    first\n    second\n");
    EXPECT_EQ(result.tail, (Lines{"first", "second"}));
}

TEST(RunConvert, OddStreamsAreFollowedSafely) {
    const std::string hugeDigits(1000000, '7');
    constexpr char nulStream[] = "a\0b\n\0\n time=00:00:01.00\0\n";
    // The size is taken from the array because the text has NULs inside. The 1 leaves out the
    // terminator that the compiler adds.
    const std::string withNuls(nulStream, sizeof nulStream - 1);
    struct StreamCase {
        const char* name;
        std::string bytes;
        Lines tail;
        std::vector<std::chrono::nanoseconds> currents;
        std::chrono::nanoseconds lastTotal;
    };
    // A clock that cannot be read still gives a report, with a current time of 0, and a Duration
    // line without a clock is kept as a diagnostic. Carriage return and newline both end a line,
    // and so does the end of the stream. Bytes that are not valid UTF-8 and NULs stay in the tail
    // unchanged.
    const std::vector<StreamCase> cases{
        {"digits after time=",
         "Duration: 00:00:04.00\ntime=" + hugeDigits + ":00:01.00 speed=3x\nok\n",
         {"ok"},
         {0ns},
         4s},
        {"digits in the seconds", "time=00:00:" + hugeDigits + "\n", {}, {0ns}, 0ns},
        {"spaces after Duration:",
         "Duration:" + std::string(1000000, ' ') + "x\ntime=00:00:01.00\n",
         {"Duration:" + std::string(1000000, ' ') + "x"},
         {1s},
         0ns},
        {"invalid UTF-8",
         "\xff\xfe bad \xc3\n\xe2\x82 time=00:00:02.00 \xff\nend\xed\xa0\x80\n",
         {"\xff\xfe bad \xc3", "end\xed\xa0\x80"},
         {2s},
         0ns},
        {"NUL bytes", withNuls, {std::string("a\0b", 3), std::string("\0", 1)}, {1s}, 0ns},
        {"CR-only separators",
         "Duration: 00:00:10.00\rtime=00:00:05.00 speed=1x\rdiag\rtime=00:00:06.00\r",
         {"diag"},
         {5s, 6s},
         10s},
        {"unterminated last line", "diag\ntime=00:00:03.00", {"diag"}, {3s}, 0ns},
        {"unterminated diagnostic", "time=00:00:03.00\nlast words", {"last words"}, {3s}, 0ns},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun fake("");
        // Replaces the settings written by the constructor. The bytes file lies in the scratch
        // folder, which exists only once the object does, so its path cannot be passed in earlier.
        fake.scratch.file("in put.mov.fake", fake.stderrFile(c.bytes));
        ConvertResult result = fake.run();
        EXPECT_EQ(result.outcome, ConvertOutcome::landed);
        EXPECT_EQ(result.tail, c.tail);
        std::vector<std::chrono::nanoseconds> currents;
        for (const Progress& p : fake.reports) currents.push_back(p.current);
        EXPECT_EQ(currents, c.currents);
        // EXPECT_EQ lets the test go on after a mismatch, so back() must be guarded against an
        // empty list.
        if (!fake.reports.empty()) {
            EXPECT_EQ(fake.reports.back().total, c.lastTotal);
        }
    }
}

TEST(RunConvert, TooLongLineEndsReadingWithoutStallingTheChild) {
    // 2 MiB without a break, then far more than a pipe holds.
    std::string bytes = "Duration: 00:00:10.00\nbefore\n" + std::string(2 * 1024 * 1024, 'L') + "\n";
    // About 7.8 million bytes follow the long line. If the reader just stopped there, the pipe
    // would fill up, the child would block on its next write and the run would not end. The rest
    // therefore has to be drained, though it is no longer parsed.
    for (int i = 0; i < 200000; ++i) bytes += "after the long line: Permission denied\n";

    for (const char* exitCode : {"1", "0"}) {
        SCOPED_TRACE(std::string("exit ") + exitCode);
        FakeRun fake("");
        fake.scratch.file("in put.mov.fake", fake.stderrFile(bytes) + "EXIT=" + exitCode + "\n");
        ConvertResult result = fake.run();
        EXPECT_EQ(result.tail, (Lines{"before"})) << "nothing after the long line is parsed";
        if (std::string(exitCode) == "1") {
            ASSERT_NE(result.outcome, ConvertOutcome::landed);
            // Had the later lines been parsed, "Permission denied" could have supplied the reason.
            // The plain exit code shows that they were skipped.
            EXPECT_EQ(result.error, ffmpegExitCodeReason(1));
        } else {
            // Giving up on the text does not make the run a failure: exit code and output file
            // still decide.
            EXPECT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
            EXPECT_EQ(result.size, 4096);
        }
    }
}

// ---- runConvert with the real FFmpeg ---------------------------------------

class RunConvertReal : public RealFFmpegTest {};

// The fixture supplies the path of the real FFmpeg and the helpers that make clips. The clip lasts
// 2 s and its name has spaces.
TEST_F(RunConvertReal, ConvertsTheSoundTrackToAacInMp4) {
    ScratchDir scratch;
    Job job{scratch / "clip with space.mkv", scratch / "clip.m4a", "96k"};
    ASSERT_TRUE(makeClip(job.input, 2.0, true));
    std::vector<Progress> reports;
    ConvertResult result =
        runConvert(realFFmpeg, job, false, [&reports](const Progress& p) { reports.push_back(p); }, {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_GT(result.size, 0);
    EXPECT_EQ(fileStat(job.output)->size, result.size);
    ASSERT_FALSE(reports.empty());
    // The length is checked within 100 ms of 2 s, because encoders work in whole frames and the
    // container's duration need not be exact.
    EXPECT_GT(reports.back().total, 1900ms);
    EXPECT_LT(reports.back().total, 2100ms);
    EXPECT_GT(reports.back().current, 0ns);

    RunOutcome probe = runProgram(
        "/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name:format=format_name", "-of",
                             "default=noprint_wrappers=1", job.output});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    // One codec entry means one stream: the result holds the AAC sound and nothing else. FFprobe
    // names the MP4 family by this whole list.
    EXPECT_EQ(probe.out, "codec_name=aac\ncodec_type=audio\nformat_name=mov,mp4,m4a,3gp,3g2,mj2\n");
}

TEST_F(RunConvertReal, ClipWithoutSoundFailsInPlainWords) {
    ScratchDir scratch;
    Job job{scratch / "silent.mkv", scratch / "silent.m4a", "128k"};
    ASSERT_TRUE(makeClip(job.input, 2.0, false));
    ConvertResult result = runConvert(realFFmpeg, job, false, ProgressReceiver(), {});
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    // Which reason comes up depends on what FFmpeg prints and leaves behind for a clip without
    // sound, so each of the three plain explanations is accepted.
    const std::vector<std::string> plain{noAudioReason, outputEmptyReason, outputMissingReason};
    EXPECT_NE(std::find(plain.begin(), plain.end(), result.error), plain.end()) << result.error;
    EXPECT_FALSE(result.tail.empty());
    EXPECT_EQ(result.size, 0);
}

TEST_F(RunConvertReal, MissingInputIsExplained) {
    ScratchDir scratch;
    Job job{scratch / "missing.mkv", scratch / "out.m4a", "128k"};
    ConvertResult result = runConvert(realFFmpeg, job, false, ProgressReceiver(), {});
    ASSERT_NE(result.outcome, ConvertOutcome::landed);
    EXPECT_EQ(result.error, notFoundReason);
}

TEST_F(RunConvertReal, LengthIgnoresACommentThatHoldsTheWord) {
    ScratchDir scratch;
    Job job{scratch / "commented.mkv", scratch / "out.m4a", "128k"};
    // The comment tag is printed among the metadata and reads like a length of ten hours. The
    // total must come from FFmpeg's own Duration line, which says about 2 s.
    ASSERT_EQ(runProgram(realFFmpeg,
                         {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                          "-metadata", "comment=Duration: 10:00:00", "-c:a", "aac", job.input})
                  .exitCode,
              0);
    std::vector<Progress> reports;
    ConvertResult result =
        runConvert(realFFmpeg, job, false, [&reports](const Progress& p) { reports.push_back(p); }, {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(reports.back().total, 1900ms);
    EXPECT_LT(reports.back().total, 2100ms);
}

TEST_F(RunConvertReal, NotesATruncatedInputAndExtraSoundTracks) {
    ScratchDir scratch;
    const std::string whole = scratch / "whole.mkv";
    ASSERT_EQ(makeClipWithTwoSoundTracks(whole), 0);
    const std::string bytes = readFile(whole);
    // Half the bytes still begin with a complete header, so FFmpeg opens the file, converts what
    // is there and the output lands. The header goes on naming the full length, which is why
    // reached ends up below total.
    Job cut{scratch.file("cut.mkv", bytes.substr(0, bytes.size() / 2)), scratch / "cut.m4a", "128k"};
    ConvertResult result = runConvert(realFFmpeg, cut, false, ProgressReceiver(), {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_TRUE(result.notes.endedEarly);
    EXPECT_GT(result.notes.reached, 0ns);
    EXPECT_LT(result.notes.reached, result.notes.total);
    EXPECT_EQ(result.notes.audioStreams.size(), 2u);

    Job full{whole, scratch / "whole.m4a", "128k"};
    // The uncut file is the counter-check: the same two sound tracks are noted, but no early end.
    result = runConvert(realFFmpeg, full, false, ProgressReceiver(), {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    EXPECT_FALSE(result.notes.endedEarly);
    EXPECT_EQ(result.notes.audioStreams.size(), 2u);
}

TEST_F(RunConvertReal, SoundShorterThanTheVideoIsNoNotice) {
    ScratchDir scratch;
    Job job{scratch / "short sound.mkv", scratch / "out.m4a", "128k"};
    // 4 s of video with 1 s of sound: the conversion reaches about 1 s of a 4 s total although the
    // input is complete.
    ASSERT_EQ(runProgram(realFFmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "testsrc=size=64x48:rate=10:duration=4", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "aac", job.input})
                  .exitCode,
              0);
    ConvertResult result = runConvert(realFFmpeg, job, false, ProgressReceiver(), {});
    ASSERT_EQ(result.outcome, ConvertOutcome::landed) << result.error;
    // Reaching less than the total is therefore no proof of a damaged input, and a notice based on
    // that alone would be a false alarm here.
    EXPECT_LT(result.notes.reached, result.notes.total);
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(describeNotices(result.notes).empty()) << describeNotices(result.notes).front();
}

}  // namespace
