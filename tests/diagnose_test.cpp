/*
 * Feeds sample lines of FFmpeg output and hand-made child exits to the diagnosing functions and
 * compares each result with an exact sentence or notice. There are two routes: a failed run goes
 * to describeFailure as an exit plus its last lines, while lines seen during a run pass one by one
 * through noteLine, which gathers them in an InputNotes that describeNotices then turns into
 * notices. The order of the lines matters on both routes. describeUnfinishedOutput joins the two,
 * since it takes last lines and may also be given the line an InputNotes has kept. No state is
 * shared between tests.
 */
#include "ffmpeg/diagnose.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "expected_facts.h"

namespace {

// Sets only the exit code and the message; the signal and the wait flag keep their defaults. The
// code is unsigned, so 0xFFFFFFFF is reported as 4294967295 and not as -1.
ChildExit exitedWith(std::uint32_t code) {
    ChildExit exit;
    exit.exitCode = code;
    exit.message = "exit status " + std::to_string(code);
    return exit;
}

// The message names no signal, so a sentence that expects SIGKILL or a number can only have been
// built from the signal field.
ChildExit killedBy(int sig) {
    ChildExit exit;
    exit.signal = sig;
    exit.message = "terminated by signal";
    return exit;
}

// This message is the text that must come back unchanged when no line of the tail explains the
// failure.
ChildExit waitError() {
    ChildExit exit;
    exit.waitFailed = true;
    exit.message = "wait: No child processes";
    return exit;
}

// One row of a table: an exit, the last lines FFmpeg printed, and the full sentence expected. The
// sentence is compared for equality, so a change of wording or punctuation fails the row that name
// identifies.
struct FailureCase {
    const char* name;
    ChildExit failure;
    std::vector<std::string> tail;
    std::string expected;
};

// Fixes the order of decision. A known phrase in the tail comes first, even over a signal or a
// wait error; only without one do the wait error, the signal or the exit code speak.
TEST(DescribeFailure, Table) {
    // Between these phrases the earliest line wins: "Permission denied" on the second line beats
    // the missing stream on the fifth. Within one line the position does not count: "No such file
    // or directory" stands first in the text, yet the missing stream is reported. Matching
    // respects letter case, so three phrases in the wrong case leave only exit code 2 to explain.
    // Signal 63 has no name here and is given by its number alone.
    const std::vector<FailureCase> cases{
        {"empty tail, exit 1", exitedWith(1), {}, ffmpegExitCodeReason(1)},
        {"top bit set", exitedWith(0xFFFFFFFFu), {"nothing known"}, ffmpegExitCodeReason(4294967295)},
        {"earliest line decides",
         exitedWith(1),
         {"a", "x: Permission denied", "b", "c", "Output file #0 does not contain any stream"},
         noPermissionReason},
        {"table order within a line",
         exitedWith(1),
         {"in.mov: No such file or directory; does not contain any stream"},
         noAudioReason},
        {"missing input", exitedWith(254), {"in.mov: No such file or directory"}, notFoundReason},
        {"other letter case does not count",
         exitedWith(2),
         {"permission denied", "NO SUCH FILE OR DIRECTORY", "Does Not Contain Any Stream"},
         ffmpegExitCodeReason(2)},
        {"phrase beats a signal", killedBy(SIGKILL), {"Permission denied"}, noPermissionReason},
        {"phrase beats a wait error", waitError(), {"does not contain any stream"}, noAudioReason},
        {"signal named", killedBy(SIGKILL), {"x"}, ffmpegSignalReason("SIGKILL", 9)},
        {"segfault named", killedBy(SIGSEGV), {}, ffmpegSignalReason("SIGSEGV", 11)},
        {"unknown signal", killedBy(63), {}, "ffmpeg 被信号终止（信号 63）"},
        {"wait error unchanged", waitError(), {"unrelated"}, "wait: No child processes"},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
    for (const FailureCase& c : cases) {
        EXPECT_EQ(describeFailure(c.failure, c.tail), c.expected) << c.name;
    }
}

// The tails were captured from FFmpeg 5.1 (Debian) unless said otherwise.
TEST(DescribeFailure, CommonFailuresInPlainWords) {
    // Expected for a full disk and for an exceeded quota alike, because the user's remedy is the
    // same.
    const std::string diskFull = "磁盘空间不足，请清理输出所在的磁盘，或用 -d 把输出放到别的磁盘";
    const std::string sizeLimit =
        "输出文件超过了文件大小上限（磁盘格式或系统设置的限制），请用 -d 把输出放到别的磁盘，或放宽文件大小限制";
    // The earliest line does not decide between all phrases. "Invalid data found" on the first
    // line loses to "No space left on device" on the second, since trouble with the output
    // outranks a warning about the input. "No space left on device" on the first line in turn
    // loses to "Permission denied" on the second. In the SIGXFSZ row the tail holds just a
    // progress line, so the reason has to come from the signal, and its sentence differs from the
    // one for "File too large".
    const std::vector<FailureCase> cases{
        {"full disk (output on /dev/full)",
         exitedWith(1),
         {"Stream mapping:", "  Stream #0:1 -> #0:0 (aac (native) -> aac (native))",
          "Could not write header for output file #0 (incorrect codec parameters ?): No space left on device",
          "Error initializing output stream 0:0 --", "[aac @ 0x558d56eb0780] Qavg: nan", "Conversion failed!"},
         diskFull},
        {"quota", exitedWith(1), {"Error writing trailer of out.m4a: Disk quota exceeded"}, diskFull},
        {"read-only mount",
         exitedWith(1),
         {"    Metadata:", "      DURATION        : 00:00:06.023000000", "romnt/x.m4a: Read-only file system"},
         readOnlyReason},
        {"name too long",
         exitedWith(1),
         {"  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp",
          "/tmp/" + std::string(300, 'a') + ".m4a: File name too long"},
         nameTooLongReason},
        {"name too long, Windows C runtime", exitedWith(1), {"C:\\v\\x.m4a: Filename too long"}, nameTooLongReason},
        {"file too large (FAT32)", exitedWith(1), {"av_interleaved_write_frame(): File too large"}, sizeLimit},
        {"moov atom",
         exitedWith(1),
         {"[mov,mp4,m4a,3gp,3g2,mj2 @ 0x558f02389900] moov atom not found",
          "trunc.mp4: Invalid data found when processing input"},
         damagedInputReason},
        {"random bytes", exitedWith(1), {"rand.mp4: Invalid data found when processing input"}, damagedInputReason},
        {"text file as .mkv",
         exitedWith(1),
         {"[matroska,webm @ 0x55d282179900] Format matroska,webm detected only with low score of 1, misdetection "
          "possible!",
          "Truncating packet of size 11372 to 2", "[matroska,webm @ 0x55d282179900] EBML header parsing failed",
          "text.mkv: Invalid data found when processing input"},
         damagedInputReason},
        {"broken EBML",
         exitedWith(1),
         {"[matroska,webm @ 0x556424d15900] Unknown EBML doctype '(none)'",
          "[matroska,webm @ 0x556424d15900] 0x00 at pos 12 (0xc) invalid as first byte of an EBML number",
          "badebml2.mkv: End of file"},
         damagedInputReason},
        {"codec parameters",
         exitedWith(1),
         {"[mpegts @ 0x1] Could not find codec parameters for stream 0 (Audio: mp2, 0 channels): unspecified "
          "frame size"},
         damagedInputReason},
        {"the output's trouble beats an earlier warning about the input",
         exitedWith(1),
         {"Error while decoding stream #0:1: Invalid data found when processing input",
          "Error writing trailer of out.m4a: No space left on device"},
         diskFull},
        {"the first three phrases keep their precedence",
         exitedWith(1),
         {"No space left on device", "x.m4a: Permission denied"},
         noPermissionReason},
        {"a size limit ends FFmpeg by SIGXFSZ",
         killedBy(SIGXFSZ),
         {"size=       0kB time=00:00:04.45 bitrate=   0.1kbits/s speed=8.82x"},
         "输出文件超过了系统允许的文件大小上限，ffmpeg 被信号 SIGXFSZ 终止；请放宽文件大小限制（ulimit -f），"
         "或用 -d 把输出放到别的磁盘"},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(describeFailure(c.failure, c.tail), c.expected) << c.name;
    }
}

// The second argument selects the advice: false yields the sentence about deleting or replacing
// the file, true appends startFailureAdvice. The system's message stays in front in both cases.
TEST(DescribeStartFailure, NamesTheFileAndWhatToDo) {
    const std::string& advice = startFailureAdvice;
    EXPECT_EQ(describeStartFailure("无法启动 /x/ffmpeg: Permission denied", false),
              "无法启动 /x/ffmpeg: Permission denied。这个 ffmpeg 无法运行：请删除或替换这个文件（删除后再运行本工具，"
              "会重新查找或下载 ffmpeg）。");
    EXPECT_EQ(describeStartFailure("无法启动 /x/ffmpeg: Exec format error", true),
              "无法启动 /x/ffmpeg: Exec format error" + advice);
    // The system's sentence already ends in a full stop.
    EXPECT_EQ(describeStartFailure("无法启动 C:\\x\\ffmpeg.exe: 不是有效的 Win32 应用程序。\r\n", true),
              "无法启动 C:\\x\\ffmpeg.exe: 不是有效的 Win32 应用程序" + advice);
    // An ASCII full stop is dropped too, so "format." joins the advice as "format" without doubled
    // punctuation.
    EXPECT_EQ(describeStartFailure("无法启动 C:\\x\\ffmpeg.exe: Bad EXE format.", true),
              "无法启动 C:\\x\\ffmpeg.exe: Bad EXE format" + advice);
}

// A zero for either time means that the value is not given in the notice.
InputNotice cutAt(std::chrono::nanoseconds reached, std::chrono::nanoseconds total) {
    return InputNotice{.kind = InputNotice::Kind::cutShort, .reached = reached, .total = total};
}

// Tracks are counted from 1 among the sound tracks, not by FFmpeg's stream index. The language
// stays empty unless a caller supplies one.
InputNotice trackOf(int track, int tracks, std::string language = {}) {
    return InputNotice{.kind = InputNotice::Kind::oneTrackOfSeveral,
                       .track = track,
                       .tracks = tracks,
                       .language = std::move(language)};
}

// Lines must go in as FFmpeg prints them: what a "Stream #" line means depends on whether an
// "Input #", "Stream mapping:" or "Output #" heading came before it.
InputNotes notesFrom(const std::vector<std::string>& lines) {
    InputNotes notes;
    for (const std::string& line : lines) noteLine(notes, line);
    return notes;
}

TEST(InputNotes, EndedEarlyFromFFmpegsOwnWords) {
    const std::vector<std::string> phrases{
        "[matroska,webm @ 0x55949eab1900] File ended prematurely",
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55cec2357900] stream 1, offset 0x99bd: partial file",
        "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55cec2357900] Packet corrupt (stream = 1, dts = 121856).",
        "truncfs.mp4: corrupt input packet in stream 1",
        "Error while decoding stream #0:1: Invalid data found when processing input",
    };
    // The neutral line "a" goes first, so a phrase has to be recognised wherever it comes in the
    // output.
    for (const std::string& phrase : phrases) EXPECT_TRUE(notesFrom({"a", phrase}).endedEarly) << phrase;
    // Closing figures are ordinary output of a complete run and must not raise the flag.
    EXPECT_FALSE(notesFrom({"[aac @ 0x1] Qavg: 48527.969", "video:0kB audio:41kB muxing overhead: 5%"}).endedEarly);
}

TEST(InputNotes, CountsOnlyTheInputsSoundTracks) {
    // Three stream lines must not be counted: the video stream 0:0, the mapping line, and the
    // output's own audio stream, which is also numbered 0:0.
    InputNotes notes = notesFrom({
        "Input #0, matroska,webm, from 'two.mkv':",
        "Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 64x48, 10 fps",
        "Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp (default)",
        "Stream #0:2[0x1c0](jpn): Audio: mp2, 48000 Hz, stereo, fltp, 192 kb/s",
        "Stream mapping:",
        "Stream #0:2 -> #0:0 (mp2 (native) -> aac (native))",
        "Output #0, mp4, to 'o3.m4a':",
        "Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 128 kb/s (default)",
    });
    // The key is the bare number: "#0:2[0x1c0](jpn)" is stored as "0:2". The mapping line writes
    // it the same way, so the two can be matched.
    EXPECT_EQ(notes.audioStreams, (std::vector<std::string>{"0:1", "0:2"}));
    EXPECT_EQ(notes.mappedAudio, "0:2");
    // Stream 0:2 is the second entry of audioStreams, hence track 2 of 2. The "(jpn)" in its line
    // does not reach the notice by itself.
    EXPECT_EQ(describeNotices(notes), (std::vector<InputNotice>{trackOf(2, 2)}));

    // One sound track in, one out. If the output's stream were counted as well, this would wrongly
    // look like a choice between two tracks.
    notes = notesFrom({"Input #0, mov", "Stream #0:0: Audio: aac", "Output #0, mp4", "Stream #0:0: Audio: aac"});
    EXPECT_TRUE(describeNotices(notes).empty());
}

TEST(InputNotes, NoticeKindsAndValues) {
    using namespace std::chrono_literals;
    struct CutCase {
        std::chrono::nanoseconds reached, total;
        InputNotice notice;
    };
    // A length is given only past the point reached, and a point only past the start.
    const std::vector<CutCase> cases = {
        {2920ms, 6020ms, cutAt(2920ms, 6020ms)}, {2920ms, 0ns, cutAt(2920ms, 0ns)},
        {2920ms, 2920ms, cutAt(2920ms, 0ns)},    {2920ms, 1s, cutAt(2920ms, 0ns)},
        {0ns, 6020ms, cutAt(0ns, 0ns)},          {-5ms, 6020ms, cutAt(0ns, 0ns)},
    };
    // With 2920 ms reached, a total of 1 s or of 2920 ms is dropped and the notice carries 0. With
    // 0 or -5 ms reached, the total of 6020 ms goes too, although it is the larger value.
    for (const CutCase& c : cases) {
        InputNotes cut;
        cut.endedEarly = true;
        cut.reached = c.reached;
        cut.total = c.total;
        EXPECT_EQ(describeNotices(cut), std::vector<InputNotice>{c.notice})
            << c.reached.count() << " " << c.total.count();
    }

    // Lines for two notices at once: the output was cut short, and one of two tracks was taken.
    // The cut comes first in the result, which is why back() below picks the track.
    InputNotes both = notesFrom({"Input #0, x", "Stream #0:0: Audio: a", "Stream #0:1: Audio: b",
                                 "Stream mapping:", "Stream #0:0 -> #0:0 (a -> aac)", "File ended prematurely"});
    both.reached = 1s;
    EXPECT_EQ(describeNotices(both), (std::vector<InputNotice>{cutAt(1s, 0ns), trackOf(1, 2)}));
    // The converted track is named by the language given.
    EXPECT_EQ(describeNotices(both, "jpn").back(), trackOf(1, 2, "jpn"));
    EXPECT_TRUE(describeNotices(InputNotes{}).empty());
}

TEST(DescribeUnfinishedOutput, NamesTheReasonOrSaysItPlainly) {
    InputNotes notes;
    noteLine(notes, "Error writing trailer of out.m4a.part: No space left on device");
    EXPECT_TRUE(notes.outputUnfinished);
    EXPECT_EQ(describeUnfinishedOutput({"Error writing trailer of out.m4a.part: No space left on device"}),
              "磁盘空间不足，请清理输出所在的磁盘，或用 -d 把输出放到别的磁盘");
    // "Input/output error" is not among the reasons put into words, so the plain sentence is used.
    EXPECT_EQ(describeUnfinishedOutput({"Error closing file out.m4a.part: Input/output error"}),
              "ffmpeg 没能把输出文件写完整，转换失败");
    InputNotes quiet;
    noteLine(quiet, "size=256kB time=00:00:40.00 bitrate=52.4kbits/s speed=42.9x");
    EXPECT_FALSE(quiet.outputUnfinished);
}

TEST(InputNotes, ASurroundTrackThatBecameStereoIsToldOnce) {
    struct MixCase {
        const char* what;
        std::vector<std::string> lines;
        std::vector<InputNotice> notices;
    };
    // The layout is the text of the input's stream line, "(side)" included. The fields not named
    // here keep their defaults and must do so in the result too.
    const InputNotice mixed{.kind = InputNotice::Kind::mixedDown, .layout = "5.1(side)"};
    // What counts is the track that was mapped, compared with the output's stream line. 5.1 copied
    // as 5.1 gives no notice, and in the last row the 5.1 track is passed over for a mono one, so
    // just the choice of track is told.
    const std::vector<MixCase> cases = {
        {"5.1 encoded to stereo",
         {"Input #0, matroska,webm, from 'film.mkv':", "Stream #0:0: Video: h264 (High), yuv420p, 1920x1080",
          "Stream #0:1(eng): Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s (default)", "Stream mapping:",
          "Stream #0:1 -> #0:0 (ac3 (native) -> aac (native))", "Output #0, mp4, to 'film.m4a.part':",
          "Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s"},
         {mixed}},
        {"5.1 copied as it is",
         {"Input #0, mov", "Stream #0:0: Audio: aac (LC), 48000 Hz, 5.1, fltp, 384 kb/s",
          "Stream mapping:", "Stream #0:0 -> #0:0 (copy)", "Output #0, mp4, to 'a.m4a.part':",
          "Stream #0:0: Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, 5.1, fltp, 384 kb/s"},
         {}},
        {"stereo stays stereo",
         {"Input #0, mov", "Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s",
          "Stream mapping:", "Stream #0:0 -> #0:0 (mp3 (mp3float) -> aac (native))",
          "Output #0, mp4, to 'a.m4a.part':", "Stream #0:0: Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s"},
         {}},
        {"mono stays mono, the surround track not taken",
         {"Input #0, mov", "Stream #0:0: Audio: aac (LC), 48000 Hz, 5.1, fltp",
          "Stream #0:1: Audio: aac, 8000 Hz, mono, fltp",
          "Stream mapping:", "Stream #0:1 -> #0:0 (aac (native) -> aac (native))",
          "Output #0, mp4, to 'a.m4a.part':", "Stream #0:0: Audio: aac (LC), 8000 Hz, mono, fltp, 128 kb/s"},
         {trackOf(2, 2)}},
    };
    for (const MixCase& c : cases) {
        EXPECT_EQ(describeNotices(notesFrom(c.lines)), c.notices) << c.what;
    }
}

TEST(InputNotes, TagsLeftOutAreToldAfterTheTrack) {
    InputNotes notes;
    // The flag is enough for the notice; no line has been noted and no track is known.
    notes.tagsLeftOut = true;
    EXPECT_EQ(describeNotices(notes), (std::vector<InputNotice>{InputNotice{.kind = InputNotice::Kind::tagsLeftOut}}));
}

TEST(DescribeUnfinishedOutput, TheReasonOfASplitOutlivesEachFilesFigures) {
    // A split of many files ends with an encoder's figures for each: the
    // line that said why is no longer among the last lines.
    InputNotes notes;
    std::vector<std::string> tail;
    std::vector<std::string> lines = {"Error writing trailer of /x/01.part: No space left on device",
                                      "Error writing trailer of /x/02.part: No space left on device",
                                      "video:0kB audio:627kB subtitle:0kB other streams:0kB muxing overhead: unknown",
                                      "Error closing file /x/01.part: No space left on device"};
    for (int k = 0; k < 12; ++k) lines.push_back("[aac @ 0x55fd8b44d58" + std::to_string(k) + "] Qavg: 395.078");
    for (const std::string& line : lines) noteLine(notes, line);
    // Of the 16 lines the last 12 are encoder figures, so a tail of 8 holds nothing else.
    tail.assign(lines.end() - 8, lines.end());
    EXPECT_TRUE(notes.outputUnfinished);
    // The first such line is kept; the later error about 02.part does not replace it.
    EXPECT_EQ(notes.unfinishedLine, lines.front());
    EXPECT_EQ(describeUnfinishedOutput(tail), "ffmpeg 没能把输出文件写完整，转换失败");
    EXPECT_EQ(describeUnfinishedOutput(tail, notes.unfinishedLine),
              "磁盘空间不足，请清理输出所在的磁盘，或用 -d 把输出放到别的磁盘");
    // A kept line without a known reason falls back to the plain sentence, just as a tail does.
    EXPECT_EQ(describeUnfinishedOutput(tail, "Error closing file out.m4a.part: Input/output error"),
              "ffmpeg 没能把输出文件写完整，转换失败");
}

}  // namespace
