// -split with the real FFmpeg on sources the tests make (Matroska and MP4
// with three chapters), read back with ffprobe; and an interruption in the
// middle of a split, which leaves none of its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "real_ffmpeg.h"
#include "system/fs.h"
#include "tool_runner.h"

namespace {

// The time base of sound in an .m4a is one sample, so duration_ts counts samples without the
// rounding of a time in seconds. If ffprobe prints no number, stod throws and the test fails.
double samplesOf(const std::string& file) { return std::stod(probeValues(file, "stream=duration_ts")); }

// Sorted, because a directory is listed in no fixed order and the tests compare whole lists.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names = listDir(dir).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
}

// Chapters at 0, 3.333 and 7.777 s of a 10-second tone at 44.1 kHz.
// FFmpeg takes a time to the sample at or before it: 3.333 s and 7.777 s.
const long long cuts[] = {0, 146985, 342965};

// Writes FFmpeg's metadata format with one chapter per title. An empty title gives a chapter
// without a title line; an empty sourceTitle leaves out artist and date too. There are times for
// three chapters, so no more than three titles may be given. They go in as they are, so they must
// not need escaping.
std::string chapterMetadata(const std::vector<std::string>& titles, const std::string& sourceTitle) {
    std::string text = ";FFMETADATA1\n";
    // These lines must come before the first [CHAPTER]: after it they would be tags of that
    // chapter.
    if (!sourceTitle.empty()) text += "title=" + sourceTitle + "\nartist=Band\ndate=2020\n";
    const int ms[] = {0, 3333, 7777, 10000};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Each chapter ends where the next one starts. For i = 1 that is START=3333 and END=7777.
        text +=
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(ms[i]) + "\nEND=" + std::to_string(ms[i + 1]) + "\n";
        if (!titles[i].empty()) text += "title=" + titles[i] + "\n";
    }
    return text;
}

// Fixture for -split: makeSource() builds a clip with known chapters in the scratch folder and
// tool() splits it there. Several tests compare the folder's full list of names, so nothing else
// may be left in it.
class Split : public RealFFmpegTest {
protected:
    ScratchDir dir;

    // A 10-second clip with a picture and AAC sound, with these chapters.
    bool makeSource(const std::string& name, const std::vector<std::string>& titles, const std::string& title = "",
                    int soundSeconds = 10) {
        const std::string meta = dir.file(name + ".txt", chapterMetadata(titles, title));
        // Input 0 is the picture, 1 the tone and 2 the metadata file, which gives both tags and
        // chapters. The picture is always 10 s long; a smaller soundSeconds makes the sound stop
        // before the last chapters do.
        std::vector<std::string> args = {"-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=64x48:rate=10:duration=10",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=f=440:d=" + std::to_string(soundSeconds),
                                         "-i",
                                         meta,
                                         "-map",
                                         "0",
                                         "-map",
                                         "1",
                                         "-map_metadata",
                                         "2",
                                         "-map_chapters",
                                         "2",
                                         "-c:v",
                                         "mpeg4",
                                         "-c:a",
                                         "aac",
                                         dir / name};
        bool made = runProgram(realFFmpeg, args).exitCode == 0;
        // Removed whether or not FFmpeg succeeded, since the tests count the files in the folder.
        removeFile(meta);
        return made;
    }
    // Adds -split and the fixed options, and runs inside the scratch folder so that bare names
    // work.
    RunOutcome tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"-no-pause", "-ffmpeg", realFFmpeg, "-split"});
        return runTool(args, {.cwd = dir.path});
    }
};

TEST_F(Split, EachChapterBecomesItsOwnFileExactlyWithItsTags) {
    // The titles hold characters that Windows forbids in file names, and one is empty. The second
    // source has no title of its own.
    ASSERT_TRUE(makeSource("live.mkv", {"开场: Intro?", "", "End"}, "My Concert"));
    ASSERT_TRUE(makeSource("show.mp4", {"A/B", "Middle", "C*"}));
    RunOutcome r = tool({"live.mkv", "show.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("      -> live - 01…03.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      [OK] 分成 3 个文件，共 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("待转文件: 2 个"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("完成: 2 个文件全部转换成功。"), std::string::npos) << r.out;

    struct Expected {
        std::string file, title, album;
    };
    // In file names each forbidden character becomes an underscore, while the title tag keeps the
    // original text. The chapter without a title is named by number alone and gets the title "live
    // 02". The album is the source's title or, for show.mp4, its file name.
    const std::vector<Expected> expected = {
        {"live - 01 开场_ Intro_.m4a", "开场: Intro?", "My Concert"},
        {"live - 02.m4a", "live 02", "My Concert"},
        {"live - 03 End.m4a", "End", "My Concert"},
        {"show - 01 A_B.m4a", "A/B", "show"},
        {"show - 02 Middle.m4a", "Middle", "show"},
        {"show - 03 C_.m4a", "C*", "show"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string file = dir / expected[i].file;
        ASSERT_TRUE(fileExists(file)) << expected[i].file << "\n" << r.out;
        // The list holds three files per source, so i % 3 is the chapter and i < 3 means live.mkv.
        const long long k = static_cast<long long>(i % 3);
        // The last chapter runs to the end of the source's decoded track, which in
        // Matroska holds the encoder's priming too.
        const long long total = static_cast<long long>(pcmOf(dir / (i < 3 ? "live.mkv" : "show.mp4")).size() / 2);
        // A chapter's length is the distance between its cuts: the second one has 342965 - 146985
        // = 195980 samples. The last has no next cut and uses the decoded total, where two bytes
        // make one sample of the mono tone.
        const double length = static_cast<double>((k < 2 ? cuts[k + 1] : total) - cuts[k]);
        // Cut points are exact; the end of the last one is the source's own, which
        // the MP4 writer records to within a few samples.
        EXPECT_NEAR(samplesOf(file), length, k == 2 ? 16 : 0) << file;
        EXPECT_EQ(probeValues(file, "format_tags=title"), expected[i].title + "\n");
        EXPECT_EQ(probeValues(file, "format_tags=track"), std::to_string(k + 1) + "/3\n");
        EXPECT_EQ(probeValues(file, "format_tags=album"), expected[i].album + "\n");
        // FFmpeg copies chapters by default, so a piece would carry the source's whole list if
        // that weren't turned off.
        EXPECT_EQ(probeValues(file, "chapter=id"), "") << "the source's chapters stay out";
        EXPECT_EQ(probeValues(file, "stream=codec_type"), "audio\n");
    }
    // Tags that the split doesn't set itself still come over from the source, also into a piece
    // without a title.
    EXPECT_EQ(probeValues(dir / "live - 02.m4a", "format_tags=artist"), "Band\n");
    EXPECT_EQ(probeValues(dir / "live - 02.m4a", "format_tags=date"), "2020\n");
    // Two sources and six pieces make eight names.
    EXPECT_EQ(namesIn(dir.path).size(), 2u + expected.size()) << "no temporary file is left";
}

// Copying can't cut inside an AAC frame, so the lengths are only near the chapter times. What must
// hold exactly is the sum: the pieces together have as many samples as the source.
TEST_F(Split, CopiesCutAtFramesAndTogetherGiveBackTheWholeTrack) {
    ASSERT_TRUE(makeSource("live.mkv", {"one", "two", "three"}, "Live"));
    ASSERT_TRUE(makeSource("show.mp4", {"one", "two", "three"}));
    RunOutcome r = tool({"-copy", "live.mkv", "show.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("      [OK] 分成 3 个文件，共 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("（原音轨直接复制）"), std::string::npos) << r.out;
    for (const std::string stem : {"live", "show"}) {
        const std::vector<std::string> files = {dir / (stem + " - 01 one.m4a"), dir / (stem + " - 02 two.m4a"),
                                                dir / (stem + " - 03 three.m4a")};
        std::string joined;
        const std::string whole = pcmOf(dir / (stem == "live" ? "live.mkv" : "show.mp4"));
        const long long total = static_cast<long long>(whole.size() / 2);
        for (std::size_t k = 0; k < files.size(); ++k) {
            const double length = static_cast<double>((k < 2 ? cuts[k + 1] : total) - cuts[k]);
            // An AAC frame has 1024 samples, and each end of a piece may be off by up to one
            // frame.
            EXPECT_NEAR(samplesOf(files[k]), length, 1024 + 1024) << files[k];
            EXPECT_EQ(probeValues(files[k], "format_tags=track"), std::to_string(k + 1) + "/3\n");
            joined += pcmOf(files[k]);
        }
        // A frame lost at a cut, or written into both neighbouring pieces, would change this total
        // even where each length is within its tolerance.
        EXPECT_EQ(joined.size(), whole.size()) << stem;
    }
    EXPECT_EQ(namesIn(dir.path).size(), 8u);
}

// Without chapters -split is no error: one file under the plain name, with no number, and a notice
// that says so.
TEST_F(Split, ASourceWithoutChaptersIsConvertedWhole) {
    ASSERT_TRUE(makeClip(dir / "plain.mp4", 2));
    RunOutcome r = tool({"plain.mp4"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("      -> plain.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      注意: 没有章节，整个文件转成了一个 .m4a\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fileExists(dir / "plain.m4a"));
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"plain.m4a", "plain.mp4"}));
}

TEST_F(Split, AChapterThatStartsAfterTheSoundIsNotWritten) {
    // The picture and the chapters run to 10 s, the sound stops at 5 s: the
    // third chapter, from 7.777 s, would be a file with no sound in it.
    ASSERT_TRUE(makeSource("cut.mkv", {"one", "two", "three"}, "", 5));
    // Encoding and copying must both find that the third chapter has no sound. They write the same
    // names, hence -y.
    for (const char* copy : {"-copy=false", "-copy"}) {
        SCOPED_TRACE(copy);
        RunOutcome r = tool({"-y", copy, "cut.mkv"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("      [OK] 分成 2 个文件，"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("      注意: 第 3 章在声音结束之后，没有生成\n"), std::string::npos) << r.out;
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"cut - 01 one.m4a", "cut - 02 two.m4a", "cut.mkv"}));
        // The second chapter runs from 3.333 to 7.777 s and the sound ends at 5 s, so this piece
        // is short but still has a sound stream and must be kept.
        EXPECT_FALSE(probe(dir / "cut - 02 two.m4a", "stream=codec_name").empty());
    }
}

// One existing piece is enough to skip the source as a whole. Writing only pieces 1 and 3 would
// mix new files with an older one, so neither appears, and the summary counts one skipped source.
TEST_F(Split, SkippingKeepsTheWholeSourceWhenOneOfItsFilesExists) {
    ASSERT_TRUE(makeSource("live.mkv", {"one", "two", "three"}));
    dir.file("live - 02 two.m4a", "the user's");
    RunOutcome r = tool({"-n", "live.mkv"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[跳过] 输出文件已存在"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("完成: 成功 0 个，跳过 1 个。"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir / "live - 02 two.m4a"), "the user's");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"live - 02 two.m4a", "live.mkv"}));
}

// The source doesn't exist here, yet the message is about the options: they are checked before the
// input matters.
TEST_F(Split, OutputNamedWithOIsRefused) {
    RunOutcome r = tool({"-o", "x.m4a", "live.mkv"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("错误: -split 不能和 -o 一起用"), std::string::npos) << r.out;
}

TEST_F(Split, AnInterruptionInTheMiddleLeavesNoneOfTheFiles) {
    ASSERT_TRUE(makeSource("live.mkv", {"one", "two", "three"}));
    // -y allows this file to be replaced, so its old content at the end shows that a finished
    // piece isn't put in place until the whole split is done.
    dir.file("live - 01 one.m4a", "the user's earlier one");
    // FFmpeg reads the source at its own pace: the run lasts ten seconds.
    const std::string slow = dir.file("slow-ffmpeg", "#!/bin/sh\nexec " + realFFmpeg + " -re \"$@\"\n");
    ASSERT_EQ(runProgram("/bin/chmod", {"+x", slow}).exitCode, 0);
    // Guards seen, which one callback appends to and the other searches.
    std::mutex lock;
    std::string seen;
    RunSettings settings;
    settings.cwd = dir.path;
    // A group of its own lets the signal reach the tool and its FFmpeg together, as Ctrl-C in a
    // terminal does, without hitting the test itself.
    settings.newSession = true;
    settings.killSignal = SIGINT;
    settings.killGroup = true;
    settings.onOutput = [&](std::string_view piece) {
        std::lock_guard hold(lock);
        seen += piece;
        return std::string();
    };
    // Past the first chapter's end, in the second one.
    settings.killWhen = [&] {
        std::lock_guard hold(lock);
        // 5 s lies between the cuts at 3.333 and 7.777 s, so the first piece is complete and the
        // second is being written. The text is searched in all the output so far because it may
        // arrive in parts.
        return seen.find(" 00:05/00:10") != std::string::npos;
    };
    RunOutcome r = runToolOnPty({"-no-pause", "-y", "-ffmpeg", slow, "-split", "live.mkv"}, settings);
    EXPECT_TRUE(r.killed) << r.out;
    // The tool must end by the signal itself, not with an ordinary exit code, so that its caller
    // can see it was interrupted.
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    EXPECT_EQ(readFile(dir / "live - 01 one.m4a"), "the user's earlier one");
    // Only what was there before the run: no piece, finished or not, and no temporary file.
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"live - 01 one.m4a", "live.mkv", "slow-ffmpeg"}));
}

TEST_F(Split, ChapterFilesKeepTheChosenTracksLanguage) {
    // Chapters over two tracks: Chinese (the default) and Japanese.
    const std::string meta = dir.file("two.txt", chapterMetadata({"one", "two", "three"}, ""));
    // Two tones as tracks 0 and 1, with the chapters from input 2. The first track is marked as
    // default, which is what a run without -track is expected to take.
    ASSERT_TRUE(makeWithFFmpeg(dir / "two.mkv", {"-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=f=440:d=10",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=f=880:d=10",
                                                 "-i",
                                                 meta,
                                                 "-map",
                                                 "0",
                                                 "-map",
                                                 "1",
                                                 "-map_chapters",
                                                 "2",
                                                 "-c:a",
                                                 "aac",
                                                 "-metadata:s:a:0",
                                                 "language=chi",
                                                 "-metadata:s:a:1",
                                                 "language=jpn",
                                                 "-disposition:a:0",
                                                 "default"}));
    removeFile(meta);
    // The Japanese track encoded, the same track copied, and no choice at all, where the default
    // Chinese track is expected.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-track", "jpn"}, std::vector<std::string>{"-copy", "-track", "jpn"},
          std::vector<std::string>{}}) {
        std::vector<std::string> args = options;
        // All three rounds write the same names, so from the second one on -y is needed.
        args.insert(args.end(), {"-y", "two.mkv"});
        RunOutcome r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::string language = options.empty() ? "chi" : "jpn";
        for (const std::string file : {"two - 01 one.m4a", "two - 02 two.m4a", "two - 03 three.m4a"}) {
            // Checked on each piece, since the language must be set on every output and not just
            // on the first.
            EXPECT_EQ(probeValues(dir / file, "stream_tags=language"), language + "\n") << file << "\n" << r.out;
        }
    }
}

}  // namespace
