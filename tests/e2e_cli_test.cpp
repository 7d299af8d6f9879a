// The built tool end to end with standard output on a pipe: exact texts and
// exit codes, with a stand-in FFmpeg whose behaviour each test scripts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_output.h"
#include "immutable_folder.h"
#include "tool_runner.h"

namespace {

// The usage text of this build.
std::string usageText() { return ::usageText("sorbelitune", "ffmpeg"); }

RunOutcome convert(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::string& cwd = {}) {
    // The -ffmpeg pair goes in front because options are read up to the first file name. Appended
    // after an input, it would be reported as two missing files.
    std::vector<std::string> full{"-ffmpeg", fakeFFmpeg};
    full.insert(full.end(), args.begin(), args.end());
    // The settings are filled by position, so reordering the members of RunSettings would change
    // what these values mean.
    return runTool(full, {env, cwd, "", false});
}

// Each row holds the arguments, the whole expected output and the exit code. The order of checks
// is part of the contract: -version answers even beside a bad -b value. A command line that cannot
// be obeyed exits with 2, an FFmpeg that is not there with 1.
TEST(CommandLine, EarlyAnswersAndRefusals) {
    expectRuns(
        {
            {{"-version"}, "sorbelitune 1.0.0\n", 0},
            {{"-version", "-b", "xyz"}, "sorbelitune 1.0.0\n", 0},
            {{"-h"}, usageText(), 0},
            {{"--help"}, usageText(), 0},
            {{"-x"}, "flag provided but not defined: -x\n" + unknownOptionLine("x") + "\n" + usageText(), 2},
            {{"---x"}, "bad flag syntax: ---x\n" + usageText(), 2},
            {{"-o"}, "flag needs an argument: -o\n" + usageText(), 2},
            {{"-v=yes"}, "invalid boolean value \"yes\" for -v: parse error\n" + usageText(), 2},
            {{"-b", "128kb", "a.mov"}, bitrateRefusal("128kb") + "\n", 2},
            {{"-b=", "a.mov"}, bitrateRefusal("") + "\n", 2},
            {{"-b", "123456789", "a.mov"}, bitrateRefusal("123456789") + "\n", 2},
            {{"-o", "x.m4a", "a.mov", "b.mov"}, oneInputOnlyRefusal + "\n", 2},
            {{"-ffmpeg", "/nonexistent/ffmpeg", "a.mov"}, missingFFmpegRefusal("/nonexistent/ffmpeg") + "\n", 1},
            {{"-ffmpeg", "/nonexistent", "a.mov"}, missingFFmpegRefusal("/nonexistent") + "\n", 1},
            {{"-ffmpeg", "/bin/true"}, usageText(), 2},  // no inputs, output not a console
        },
        [](const std::vector<std::string>& args) { return runTool(args); });
}

// Refused values must leave neither a log nor an output file. The empty string is passed as a real
// argument, so it tests an empty value and not a missing one.
TEST(CommandLine, JobCountIsAWholeNumberFromOne) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    std::string log = dir / "args.log";
    for (std::string value : {"0", "-1", "x", "", "1.5", "2x"}) {
        RunOutcome r = convert({"-j", value, input}, {"FAKE_FFMPEG_ARGS_LOG=" + log});
        EXPECT_EQ(r.exitCode, 2) << value;
        EXPECT_EQ(r.out, jobCountRefusal(value) + "\n") << value;
        EXPECT_FALSE(std::filesystem::exists(log)) << value;  // FFmpeg never ran
        EXPECT_FALSE(std::filesystem::exists(dir / "a.m4a")) << value;
    }
    // -version answers first, as with a bad bit rate; a bad bit rate is told first.
    EXPECT_EQ(convert({"-version", "-j", "0"}).out, "sorbelitune 1.0.0\n");
    // Both values are bad here. Comparing the whole output proves that the tool stops at the bit
    // rate and does not list the job count as well.
    EXPECT_EQ(convert({"-b", "1", "-jobs=0", input}).out, bitrateRefusal("1") + "\n");
    // Blanks around the number are accepted, and so is the long option name with its value after
    // an equals sign.
    for (const std::vector<std::string>& accepted :
         {std::vector<std::string>{"-j", " 2 "}, std::vector<std::string>{"-jobs=1"}}) {
        std::vector<std::string> args = accepted;
        SCOPED_TRACE(args.front());
        args.push_back(input);
        RunOutcome r = convert(args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(std::filesystem::exists(dir / "a.m4a"));
    }
}

TEST(CommandLine, OneJobSucceedsWithBannerResultAndSummary) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    RunOutcome r = convert({"-b", " 192K ", input});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskElapsed(r.out), bannerText(fakeFFmpeg, "192k", 1) + "[1/1] a.mov\n      -> " + dir / "a.m4a" +
                                      "\n      [OK] 4.0 KB，用时 T\n\n完成: " + dir / "a.m4a" + "\n");
    EXPECT_EQ(readFile(input), "video");
}

// The name holds a blank and characters outside ASCII, so the log also shows that it reaches
// FFmpeg as one unchanged argument.
TEST(CommandLine, PassesTheFixedArgumentsToFFmpeg) {
    ScratchDir dir;
    std::string input = dir.file("我的 视频.mp4");
    std::string log = dir / "args.log";
    RunOutcome r = convert({"-b", "96k", "-d", dir.path, "--", input}, {"FAKE_FFMPEG_ARGS_LOG=" + log});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // FFmpeg is told to write to a .part name. The finished file gets its real name afterwards, so
    // a half-written result never stands under the .m4a name.
    EXPECT_EQ(readFile(log), ffmpegArgumentsLog(input, "96k", dir / "我的 视频.m4a.part"));
    EXPECT_EQ(readFile(dir / "我的 视频.m4a"), std::string(4096, 'm'));
    EXPECT_FALSE(fileExists(dir / "我的 视频.m4a.part"));
}

// Two of four inputs exist. Both are converted, yet the exit code is 1 because missing inputs
// count as failures: failureSummary takes successes first and failures second, here 2 and 2.
TEST(CommandLine, MissingInputsAreReportedFirstAndTheBatchGoesOn) {
    ScratchDir dir;
    std::string a = dir.file("a.mov"), b = dir.file("b.mp4");
    RunOutcome r = convert({a, dir / "missing.mov", dir / "gone.mp4", b});
    EXPECT_EQ(r.exitCode, 1);
    std::string expectedStart = "错误: 文件不存在: " + dir / "missing.mov" + "\n错误: 文件不存在: " + dir / "gone.mp4" +
                                "\n" + bannerText(fakeFFmpeg, "128k", 2);
    // Just the start is compared, since the job lines that follow carry elapsed times. The banner
    // counts the 2 files that exist, not the 4 that were named.
    EXPECT_EQ(r.out.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(r.out.find("[2/2] b.mp4\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\n" + failureSummary(2, 2))) << r.out;
}

// Everything after the first file name is taken as a file, so -b and 192k are both reported
// missing and the bit rate stays at 128k in the banner.
TEST(CommandLine, OptionsAfterTheFilesGetAHint) {
    ScratchDir dir;
    std::string a = dir.file("a.mp4");
    RunOutcome r = convert({a, "-b", "192k"});
    EXPECT_EQ(r.exitCode, 1);
    // The hint follows the first missing name that looks like an option. Its example command is
    // fixed text and is not built from the user's arguments.
    const std::string hint = "[提示] 选项要写在所有文件名前面，例如: sorbelitune -b 192k a.mp4\n";
    EXPECT_TRUE(r.out.starts_with("错误: 文件不存在: -b\n" + hint + "错误: 文件不存在: 192k\n" +
                                  bannerText(fakeFFmpeg, "128k", 1)))
        << r.out;
    EXPECT_EQ(countOf(r.out, hint), 1);
}

// Covers the search below a folder: cover.jpg is left out, subfolders are entered, and an empty
// folder gets a notice without turning the exit code into a failure.
TEST(CommandLine, FolderStandsForTheVideosInsideIt) {
    ScratchDir dir;
    dir.file("show/第10集.mp4");
    dir.file("show/第2集.mkv");
    dir.file("show/cover.jpg");
    dir.file("show/extra/trailer.mov");
    dir.dir("nothing here");
    RunOutcome r = convert({"-d", dir / "out/audio", dir / "show", dir / "nothing here"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("[提示] 文件夹里没有视频文件: " + dir / "nothing here" + "\n" +
                                  bannerText(fakeFFmpeg, "128k", 3)))
        << r.out;
    // Numbers inside names are compared as numbers, so 2 comes before 10. A plain character
    // comparison would put 第10集 first, because 1 sorts before 2.
    EXPECT_NE(r.out.find("[1/3] 第2集.mkv\n      -> " + dir / "out/audio/第2集.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[2/3] 第10集.mp4\n      -> " + dir / "out/audio/第10集.m4a\n"), std::string::npos);
    // Found below the folder: named by that path, and -d keeps the folder.
    EXPECT_NE(r.out.find("[3/3] extra/trailer.mov\n      -> " + dir / "out/audio/extra/trailer.m4a\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("完成: 3 个文件全部转换成功。\n")) << r.out;
    EXPECT_TRUE(fileExists(dir / "out/audio/第10集.m4a"));
}

// The same notice as for an empty folder among others, but with no file left to convert the run
// ends with exit code 1 and prints no banner.
TEST(CommandLine, EmptyFolderAloneIsNothingToDo) {
    ScratchDir dir;
    dir.file("photos/a.jpg");
    RunOutcome r = convert({dir / "photos"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "[提示] 文件夹里没有视频文件: " + dir / "photos" + "\n");
}

// Tries two ways for a file to stand in the way: -d names the file itself, or a path that leads
// through it. The messages differ, and both come before any conversion.
TEST(CommandLine, OutputFolderThatCannotBeMadeStopsBeforeFFmpeg) {
    ScratchDir dir;
    std::string a = dir.file("a.mov");
    std::string file = dir.file("taken", "not a folder");
    std::string log = dir / "args.log";
    RunOutcome r = convert({"-d", file, a}, {"FAKE_FFMPEG_ARGS_LOG=" + log});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "错误: 输出目录不是文件夹: " + file + "\n");
    r = convert({"-d", file + "/sub", a}, {"FAKE_FFMPEG_ARGS_LOG=" + log});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "错误: 无法创建输出目录 " + file + "/sub: " + file + " 路径里有一项不是文件夹\n");
    // Counts line breaks to make sure the cause is told once and not repeated for the waiting job.
    EXPECT_EQ(countOf(r.out, "\n"), 1) << r.out;
    EXPECT_FALSE(fileExists(log));
    EXPECT_EQ(readFile(file), "not a folder");
}

TEST(CommandLine, FailedJobIsExplainedAndTheNextOneRuns) {
    ScratchDir dir;
    std::string bad = dir.file("bad clip.mov");
    dir.file("bad clip.mov.fake", "STDERR=line one\\nopen: Permission denied\\nlast line\\n\nEXIT=1\nOUTPUT=none\n");
    std::string good = dir.file("good.mov");
    RunOutcome r = convert({bad, good});
    EXPECT_EQ(r.exitCode, 1);
    // The reason comes from the middle line of FFmpeg's messages, so the tool has to search them
    // all and not just quote the last one. The command shown names the final output file, not the
    // .part file, with both paths quoted because of the blank.
    std::string failure =
        "[1/2] bad clip.mov\n      -> " + dir / "bad clip.m4a" + "\n" + failedJobLine(noPermissionReason) +
        "      命令: " + ffmpegCommandLine(quotedWord(bad), "128k", quotedWord(dir / "bad clip.m4a")) +
        "\n"
        "      | line one\n      | open: Permission denied\n      | last line\n";
    EXPECT_NE(r.out.find(failure), std::string::npos) << r.out;
    EXPECT_NE(maskElapsed(r.out).find("[2/2] good.mov\n      -> " + dir / "good.m4a" + "\n      [OK] 4.0 KB，用时 T\n"),
              std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\n" + failureSummary(1, 1)));
}

// Exit code 0 is not enough for success: the output must exist and hold data. With exit code 1, a
// known message from FFmpeg gives a more exact reason than the bare code.
TEST(CommandLine, FailureMessagesForEachOutcome) {
    struct Outcome {
        std::string name;
        std::string script;
        std::string message;
    } cases[] = {
        {"exit 1", "EXIT=1\nOUTPUT=none\n", ffmpegExitCodeReason(1)},
        {"exit 0, no output", "EXIT=0\nOUTPUT=none\n", outputMissingReason},
        {"exit 0, empty output", "EXIT=0\nOUTPUT=empty\n", outputEmptyReason},
        {"no stream", "STDERR=Output file #0 does not contain any stream\\n\nEXIT=1\nOUTPUT=none\n", noAudioReason},
        {"killed", "SIGNAL=9\nOUTPUT=none\n", ffmpegSignalReason("SIGKILL", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every case keeps the script and any output of one case from reaching
        // the next.
        ScratchDir dir;
        std::string input = dir.file("a.mov");
        dir.file("a.mov.fake", c.script);
        RunOutcome r = convert({input});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(failedJobLine(c.message)), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(failureSummary(0, 1))) << r.out;
    }
}

// Once the blanks and the empty pair of quotes are taken away nothing is left, so the entry counts
// as no file and is not reported as missing.
TEST(CommandLine, BlankOnlyEntryEndsWithoutBanner) {
    RunOutcome r = convert({"  \"\"  "});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
}

// Shows how names are chosen when three inputs all want a.m4a. The first would replace itself and
// becomes a_converted.m4a. The second finds a.m4a taken by an input and gets a_2.m4a. The third
// also finds that name taken and gets a_3.m4a.
TEST(CommandLine, NeverWritesOverAFileTheBatchReadsOrWrote) {
    ScratchDir dir;
    std::string m4a = dir.file("a.m4a", "original audio");
    std::string mov = dir.file("a.mov");
    std::string mp4 = dir.file("a.mp4");
    RunOutcome r = convert({m4a, mov, mp4});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("      -> " + dir / "a_converted.m4a\n"), std::string::npos);
    EXPECT_NE(r.out.find("[2/3] a.mov\n      -> " + dir / "a_2.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[3/3] a.mp4\n      -> " + dir / "a_3.m4a\n"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(m4a), "original audio");
}

// With exactly two names, the second an .m4a that does not exist yet, the second is the target.
// Read as an input, it would be reported missing and the exit code would be 1.
TEST(CommandLine, TwoArgumentFormConvertsIntoTheNamedTarget) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    RunOutcome r = convert({input, dir / "out.m4a"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("待转文件: 1 个"), std::string::npos);
    EXPECT_TRUE(fileExists(dir / "out.m4a"));
    EXPECT_TRUE(r.out.ends_with("完成: " + dir / "out.m4a" + "\n"));
}

TEST(CommandLine, LeadingDashNameAfterDoubleDash) {
    ScratchDir dir;
    dir.file("-x.mov");
    // The working folder is set so that the name can be given bare. A full path would begin with a
    // slash and would not test the leading dash.
    RunOutcome r = convert({"--", "-x.mov"}, {}, dir.path);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(fileExists(dir / "-x.m4a"));
}

TEST(CommandLine, VerboseEchoesDiagnosticsButNotProgress) {
    ScratchDir dir;
    std::string input = dir.file("a.mov");
    // The script mixes three kinds of line: the length, a stream description, and a progress
    // report after a carriage return. The first and last feed the progress display, so just the
    // stream line may be echoed.
    dir.file("a.mov.fake",
             "STDERR=  Duration: 00:00:02.00, start\\nStream #0:1: Audio: aac\\r"
             "size=1kB time=00:00:01.00 speed=2x\\n\n");
    RunOutcome r = convert({"-v", input});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\n    Stream #0:1: Audio: aac\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Duration"), std::string::npos);
    EXPECT_EQ(r.out.find("time="), std::string::npos);
}

// Whether the stand-in FFmpeg ran at all, by its log.
bool ffmpegRan(const std::string& log) { return fileExists(log); }

// Files are matched by what they are, not by how they are spelled. The cases share one folder, so
// later ones also meet the .m4a files made earlier: these are not picked up as videos, and their
// names are used again instead of moving on to _2.
TEST(CommandLine, EachFileIsConvertedOnce) {
    ScratchDir dir;
    std::string a = dir.file("a.mp4");
    dir.file("show/b.mp4");
    dir.file("show/S1/c.mp4");
    struct OnceCase {
        std::vector<std::string> entries;
        int jobs, dropped;
    };
    // The folder show holds 2 videos. Naming it twice therefore gives 4 entries, of which 2 become
    // jobs and 2 are dropped. Naming show, one file from it and a.mp4 gives 2 + 1 + 1 = 4 entries,
    // 3 jobs and 1 dropped.
    const std::vector<OnceCase> cases = {
        {{"a.mp4", "a.mp4", "./a.mp4"}, 1, 2},
        {{"show", "show"}, 2, 2},
        {{"show", "show/S1/c.mp4", "a.mp4"}, 3, 1},
        {{"show/S1/c.mp4", "show"}, 2, 1},
    };
    for (const OnceCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entries));
        RunOutcome r = convert(c.entries, {}, dir.path);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(r.out.starts_with(repeatedInputsNotice(c.dropped) + "\n" + bannerText(fakeFFmpeg, "128k", c.jobs)))
            << r.out;
        EXPECT_EQ(r.out.find("_2.m4a"), std::string::npos) << r.out;
    }
    // At the place of the first: the folder's file keeps its folder name.
    RunOutcome r = convert({"show", "show/S1/c.mp4"}, {}, dir.path);
    EXPECT_NE(r.out.find("[2/2] S1/c.mp4\n"), std::string::npos) << r.out;
}

// Both episodes have the same file name, so putting them straight into the output folder would
// make them collide. A file named by itself has no folder to keep and lands directly in it.
TEST(CommandLine, MinusDKeepsTheFoldersBelowAFolderInput) {
    ScratchDir dir;
    dir.file("show/S1/第1集.mp4");
    dir.file("show/S2/第1集.mp4");
    std::string single = dir.file("single.mp4");
    RunOutcome r = convert({"-d", dir / "out", dir / "show", single});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[1/3] S1/第1集.mp4\n      -> " + dir / "out/S1/第1集.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[2/3] S2/第1集.mp4\n      -> " + dir / "out/S2/第1集.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[3/3] single.mp4\n      -> " + dir / "out/single.m4a\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fileExists(dir / "out/S1/第1集.m4a"));
    EXPECT_TRUE(fileExists(dir / "out/S2/第1集.m4a"));
}

TEST(CommandLine, NamesOfUpTo255BytesConvert) {
    // 255 bytes is the usual limit for one file name on Linux. Adding .part takes 5 bytes, so a
    // 251-byte output name would already need 256. The temporary file must therefore get a shorter
    // name at all three lengths.
    for (std::size_t length : {251u, 252u, 255u}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        const std::string stem(length - 4, 'n');
        std::string input = dir.file(stem + ".mp4");
        RunOutcome r = convert({input});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(readFile(dir / (stem + ".m4a")), std::string(4096, 'm'));
        // Only the input and the output are left: no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
    }
}

TEST(CommandLine, RefusalsComeBeforeTheWork) {
    ScratchDir dir;
    std::string a = dir.file("a.mov");
    std::string log = dir / "args.log";
    const std::vector<std::string> env{"FAKE_FFMPEG_ARGS_LOG=" + log};
    std::string od = dir.dir("od");
    // An existing folder is refused with or without the slash. The last target does not exist, so
    // there the trailing slash alone marks it as a folder.
    for (const std::string& target : {od, od + "/", dir / "new/"}) {
        SCOPED_TRACE(target);
        RunOutcome r = convert({"-o", target, a}, env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, folderOutputRefusal(target) + "\n");
        EXPECT_FALSE(ffmpegRan(log));
    }
    // -o into a missing folder makes it; an output name taken by a folder
    // gets the next free name.
    RunOutcome made = convert({"-o", dir / "sub/none/o.m4a", a});
    EXPECT_EQ(made.exitCode, 0) << made.out;
    EXPECT_TRUE(fileExists(dir / "sub/none/o.m4a"));
    dir.dir("a.m4a");
    // Like the run before it, this one gets no log variable. The log must still be absent when
    // ffmpegRan is asked about the refused -d folder further down.
    RunOutcome aside = convert({a});
    EXPECT_EQ(aside.exitCode, 0) << aside.out;
    EXPECT_NE(aside.out.find("      -> " + dir / "a_2.m4a\n"), std::string::npos) << aside.out;

    // A folder that cannot be written: said once, its jobs fail unrun, the others run.
    std::string locked = dir.dir("locked");
    // The file has to be created before the folder is made immutable, since nothing can be added
    // afterwards.
    std::string inLocked = dir.file("locked/b.mov");
    // Taking away write permission would not stop root, but the immutable flag does. This object
    // is declared after dir and so is destroyed before it; keep that order, or the scratch folder
    // may be removed while still locked.
    ImmutableFolder readOnly(locked);
    if (!readOnly.made) GTEST_SKIP() << "chattr +i is not available here";
    // One cause, said once.
    RunOutcome deeper = convert({"-d", locked + "/new", a}, env);
    EXPECT_EQ(deeper.exitCode, 1);
    EXPECT_EQ(deeper.out, outdirNotMadeRefusal(locked + "/new", "没有权限") + "\n");
    EXPECT_FALSE(ffmpegRan(log));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{inLocked, a}, std::vector<std::string>{"-d", locked, a}}) {
        SCOPED_TRACE(args.front());
        // Clears the log so that the count below covers this run alone.
        std::filesystem::remove(log);
        RunOutcome r = convert(args, env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.starts_with(unwritableFolderRefusal(locked) + "\n")) << r.out;
        EXPECT_NE(r.out.find(failedJobLine(unwritableFolderJobReason(locked))), std::string::npos) << r.out;
        EXPECT_EQ(countOf(readFile(log), "--end--"), args.size() == 2 ? 1 : 0) << r.out;
    }
}

TEST(CommandLine, MessagesThatAreTrue) {
    ScratchDir dir;
    std::string empty = dir.file("empty.mp4", "");
    std::string log = dir / "args.log";
    RunOutcome r = convert({empty}, {"FAKE_FFMPEG_ARGS_LOG=" + log});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(failedJobLine(emptyInputReason)), std::string::npos) << r.out;
    // An input of 0 bytes is refused by the tool itself, without asking FFmpeg.
    EXPECT_FALSE(ffmpegRan(log));

    // -ffmpeg naming a file that is no program: check the path, never delete it.
    std::string text = dir.file("notes.txt", "my notes\n");
    ::chmod(text.c_str(), 0755);
    std::string a = dir.file("a.mov");
    // The text file has been made executable, so looking at its permissions does not give it away.
    // The failure shows when the tool tries to run it.
    r = runTool({"-ffmpeg", text, a});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("-ffmpeg 指定的文件无法作为 ffmpeg 运行：请检查 -ffmpeg 后面的路径是否指向 ffmpeg 程序。"),
              std::string::npos)
        << r.out;
    // The message must not contain the word for deleting, because the path may name a file the
    // user wants to keep.
    EXPECT_EQ(r.out.find("删除"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(text), "my notes\n");

    // The system's reasons in Chinese, under the tool's own words.
    std::string plain = dir.file("plain", "x");
    r = convert({"-d", plain + "/new", a});
    EXPECT_EQ(r.out, "错误: 无法创建输出目录 " + plain + "/new: " + plain + " 路径里有一项不是文件夹\n");
}

TEST(CommandLine, AnUnreadableInputSaysSo) {
    ScratchDir dir;
    // The test may continue as another user, who must be able to enter the scratch folder.
    // Otherwise the folder, and not the file, would be what cannot be read.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    std::string locked = dir.file("locked.mov");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    RunSettings settings{.cwd = dir.path};
    if (geteuid() == 0) {
        settings.userId = 65534;  // root reads every file
        // A trial run with -version finds out whether the other user can start the tool at all. If
        // not, the test is skipped, since a failure would say nothing about unreadable inputs.
        if (runTool({"-version"}, settings).exitCode != 0) GTEST_SKIP() << "nobody cannot run the built tool here";
    }
    RunOutcome r = runTool({"-ffmpeg", fakeFFmpeg, "locked.mov"}, settings);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, unreadableInputRefusal("locked.mov") + "\n");
}

// What the command line asks for but cannot mean: refused before FFmpeg is
// looked for or run, exit 2, the user's files untouched.
TEST(CommandLine, UnfitRequestsAreRefusedAtTheStart) {
    ScratchDir dir;
    const std::string a = dir.file("a.mov");
    const std::string log = dir / "args.log";
    const std::vector<std::string> env{"FAKE_FFMPEG_ARGS_LOG=" + log};
    // Two signs turn an unknown option into a file name hint. -Clip.MKV does not exist but has a
    // video ending, and -notes has no ending but does exist. -x has neither and is treated as a
    // mistyped option.
    const std::string dashName = "-dash.mp4";
    dir.file(dashName);
    dir.file("-notes");
    const std::string unknown = "flag provided but not defined: ";
    const std::vector<ExpectedRun> cases = {
        // Digits alone are bit/s; below 8000 they were meant as kbit/s.
        {{"-b", "96", a}, bitrateWithoutKRefusal("96") + "\n", 2},
        {{"-b", "320", a}, bitrateWithoutKRefusal("320") + "\n", 2},
        {{"-bitrate= 7999 ", a}, bitrateWithoutKRefusal("7999") + "\n", 2},
        // -o naming another audio format, in any case.
        {{"-o", "out.mp3", a}, otherAudioFormatRefusal(".mp3", "out.m4a") + "\n", 2},
        {{"-o", "Song.FLAC", a}, otherAudioFormatRefusal(".FLAC", "Song.m4a") + "\n", 2},
        {{"-output", dir / "x.aiff", a}, otherAudioFormatRefusal(".aiff", dir / "x.m4a") + "\n", 2},
        {{"-o", "a.opus", a, a}, otherAudioFormatRefusal(".opus", "a.m4a") + "\n", 2},
        // Unknown options: the parser's line, the tool's own, the usage.
        {{"-x", a}, unknown + "-x\n" + unknownOptionLine("x") + "\n" + usageText(), 2},
        {{"--verbos", a}, unknown + "-verbos\n" + unknownOptionLine("verbos") + "\n" + usageText(), 2},
        {{dashName}, unknown + "-dash.mp4\n" + dashFileNameHint(dashName) + "\n" + usageText(), 2},
        {{"-Clip.MKV"}, unknown + "-Clip.MKV\n" + dashFileNameHint("-Clip.MKV") + "\n" + usageText(), 2},
        {{"-notes"}, unknown + "-notes\n" + dashFileNameHint("-notes") + "\n" + usageText(), 2},
        // No "发送到" menu here.
        {{"-sendto"}, windowsOnlyOptionRefusal("-sendto") + "\n", 2},
        {{"-sendto-remove", a}, windowsOnlyOptionRefusal("-sendto-remove") + "\n", 2},
    };
    // No -ffmpeg is given, so a refusal made too late would show up as a different message or exit
    // code. The log is removed before each row so that it speaks for that row alone.
    expectRuns(cases, [&](const std::vector<std::string>& args) {
        std::filesystem::remove(log);
        RunOutcome r = runTool(args, {env, dir.path});
        EXPECT_FALSE(ffmpegRan(log));
        return r;
    });
    EXPECT_EQ(readFile(dir / dashName), "video");
    EXPECT_FALSE(fileExists(dir / "a.m4a"));
    EXPECT_FALSE(fileExists(dir / "out.mp3"));
}

// The accepted neighbours of the refusals above: 8000 is the lowest plain number allowed, where
// 7999 is refused. -o wins over -d, a name without an ending stays as it is, and a target equal to
// the input gets _converted before its ending.
TEST(CommandLine, BitRatesAndOutputNamesThatStayValid) {
    ScratchDir dir;
    const std::string a = dir.file("a.mov");
    const std::string log = dir / "args.log";
    struct ValidCase {
        std::vector<std::string> options;
        std::string bitrate;
        std::string output;
    };
    const std::vector<ValidCase> cases = {
        {{"-b", "96000"}, "96000", "a.m4a"},
        {{"-b", "8000"}, "8000", "a.m4a"},
        {{"-b", "96k"}, "96k", "a.m4a"},
        {{"-o", "x.mp4"}, "128k", "x.mp4"},
        {{"-o", "x"}, "128k", "x"},
        {{"-o", "x.M4A", "-d", "elsewhere"}, "128k", "x.M4A"},
        {{"-o", "a.mov"}, "128k", "a_converted.mov"},
    };
    for (const ValidCase& c : cases) {
        // The label reads the second option word, so every row needs at least two.
        SCOPED_TRACE(c.options.front() + " " + c.options[1]);
        std::filesystem::remove(log);
        std::vector<std::string> args = c.options;
        args.push_back("a.mov");
        RunOutcome r = convert(args, {"FAKE_FFMPEG_ARGS_LOG=" + log}, dir.path);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(readFile(log), ffmpegArgumentsLog("a.mov", c.bitrate, c.output + ".part"));
        EXPECT_TRUE(fileExists(dir / c.output));
        // Several rows write a.m4a. Removing it makes each of them prove that it created the file
        // itself.
        std::filesystem::remove(dir / c.output);
    }
}

// Said in words that fit: a folder is no FFmpeg; a lone "-" was no option
// written after the files; a name too long is the file's own.
TEST(CommandLine, TextsThatFitWhatHappened) {
    ScratchDir dir;
    const std::string a = dir.file("a.mov");
    const std::string unpacked = dir.dir("ffmpeg-7.1");
    dir.file("ffmpeg-7.1/bin/ffmpeg", "x");
    const std::string empty = dir.dir("nothing");
    // The first folder has an ffmpeg in its bin folder, so the refusal can point to it; the empty
    // one gets the shorter text. Quotes and outer blanks are stripped from the value, but the
    // trailing slash stays in the message.
    expectRuns(
        {
            {{"-ffmpeg", unpacked, a}, ffmpegFolderRefusal(unpacked, unpacked + "/bin/ffmpeg") + "\n", 1},
            {{"-ffmpeg", " \"" + empty + "/\" ", a}, ffmpegFolderRefusal(empty + "/") + "\n", 1},
        },
        [](const std::vector<std::string>& args) { return runTool(args); });

    RunOutcome lone = convert({"-"}, {}, dir.path);
    EXPECT_EQ(lone.exitCode, 1);
    EXPECT_EQ(lone.out, "错误: 文件不存在: -\n");
    // Of the three missing names, just --verbose looks like an option, so the hint comes right
    // after it. A lone dash and a dashed name with a video ending are reported as plain missing
    // files.
    RunOutcome after = convert({"a.mov", "-", "--verbose", "-x.mp4"}, {}, dir.path);
    EXPECT_EQ(after.exitCode, 1);
    const std::string hint = "[提示] 选项要写在所有文件名前面，例如: sorbelitune -b 192k a.mp4\n";
    EXPECT_TRUE(after.out.starts_with("错误: 文件不存在: -\n错误: 文件不存在: --verbose\n" + hint +
                                      "错误: 文件不存在: -x.mp4\n"))
        << after.out;

    const std::string log = dir / "args.log";
    RunOutcome tooLong =
        convert({"-o", std::string(300, 'n') + ".m4a", "a.mov"}, {"FAKE_FFMPEG_ARGS_LOG=" + log}, dir.path);
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.out.find(failedJobLine(ownNameTooLongReason)), std::string::npos) << tooLong.out;
    // The name is 300 + 4 = 304 bytes long, more than the 255 a file name may have. The text must
    // blame the name, so the word for folder may not appear.
    EXPECT_EQ(tooLong.out.find("目录"), std::string::npos) << tooLong.out;
    EXPECT_FALSE(ffmpegRan(log));
}

}  // namespace
