// sorbelitune.exe under Wine with standard output on a pipe: the exact
// bytes (UTF-8, "\n" line ends, no colour) and exit codes, a fake FFmpeg
// that is itself a Windows program, and where the tool finds FFmpeg.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fakeLinux = built("tests/windows/fake_ffmpeg.exe");
// One file under two names: the host's path for copying it, the Windows path for arguments and
// expected output. Constants in one file are initialised from top to bottom, so fakeLinux has to
// stay above this line.
const std::string fake = windowsPath(fakeLinux);

// The usage text of this build.
std::string usageText() { return ::usageText("sorbelitune.exe", "ffmpeg.exe"); }

WineOutcome convert(const std::vector<std::string>& args, const WineSettings& settings = {}) {
    std::vector<std::string> full{"-ffmpeg", fake};
    full.insert(full.end(), args.begin(), args.end());
    return runWindows(tool, full, settings);
}

// A copy of the tool alone in a folder of its own, so that its own folder
// and LOCALAPPDATA decide where FFmpeg is found.
std::string placeTool(const ScratchFolder& dir, const std::string& folder, const std::string& exe = tool) {
    std::string target = dir.dir(folder) + "/sorbelitune.exe";
    // The copy is always called sorbelitune.exe, whatever program was passed in.
    std::filesystem::copy_file(exe, target);
    return target;
}

// A folder path far beyond 260 characters, Chinese included.
std::string longFolderName() {
    std::string name = "安装目录";
    // Each level adds 32 UTF-16 units with its separator, so nine levels and the first name make
    // 292, before the scratch folder is counted. The slashes are the host's; windowsPath() turns
    // the path round for the tool.
    for (int i = 0; i < 9; ++i) name += "/很长的文件夹名字-abcdefghijklmnopqrst-" + std::to_string(i);
    return name;
}

TEST(WindowsCommandLine, EarlyAnswersAndRefusals) {
    // Each row holds the arguments, the exact output and the exit code: 0 for an answer, 2 for a
    // command line that is refused, 1 for an FFmpeg that cannot be used. No a.mov is made for
    // these rows, so the refusals have to come before the inputs are looked for.
    expectRuns(
        {
            {{"-version"}, "sorbelitune 1.0.0\n", 0},
            {{"-h"}, usageText(), 0},
            {{"/?"}, usageText(), 0},
            {{"-x"}, "flag provided but not defined: -x\n" + unknownOptionLine("x") + "\n" + usageText(), 2},
            {{"-dash.mp4"},
             "flag provided but not defined: -dash.mp4\n" + dashFileNameHint("-dash.mp4") + "\n" + usageText(),
             2},
            {{"-ffmpeg", fake, "-b", "96", "a.mov"}, bitrateWithoutKRefusal("96") + "\n", 2},
            {{"-ffmpeg", fake, "-o", "out.MP3", "a.mov"}, otherAudioFormatRefusal(".MP3", "out.m4a") + "\n", 2},
            {{"-b", "128kb", "a.mov"}, bitrateRefusal("128kb") + "\n", 2},
            {{"-ffmpeg", fake, "-j", "0", "a.mov"}, jobCountRefusal("0") + "\n", 2},
            {{"-ffmpeg", fake, "-j", "-1", "a.mov"}, jobCountRefusal("-1") + "\n", 2},
            {{"-ffmpeg", fake, "-jobs=x", "a.mov"}, jobCountRefusal("x") + "\n", 2},
            {{"-ffmpeg", fake, "-track", "0", "a.mov"}, trackRefusal("0") + "\n", 2},
            {{"-ffmpeg", fake, "-a=x1", "-c", "a.mov"}, trackRefusal("x1") + "\n", 2},
            {{"-ffmpeg", fake, "-o", "x.m4a", "a.mov", "b.mov"}, oneInputOnlyRefusal + "\n", 2},
            {{"-ffmpeg", "C:\\没有\\ffmpeg.exe", "a.mov"}, missingFFmpegRefusal("C:\\没有\\ffmpeg.exe") + "\n", 1},
            {{"-ffmpeg", "C:\\windows", "a.mov"}, ffmpegFolderRefusal("C:\\windows") + "\n", 1},
            {{"-ffmpeg", fake}, usageText(), 2},  // no inputs and no console: no dialog
        },
        [](const std::vector<std::string>& args) { return runWindows(tool, args); });
}

TEST(WindowsCommandLine, ConvertsWithExactTexts) {
    ScratchFolder dir;
    dir.file("视频 一.mov");
    // The characters &, %, ^ and ! mean something to cmd.exe. The name comes through unchanged
    // only if no command shell takes part in starting FFmpeg.
    dir.file("b&c %PATH% ^!.mp4");
    const std::string folder = windowsPath(dir.path);
    // The bitrate is trimmed and put in lower case: " 192K " shows as 192k in the banner.
    WineOutcome r = convert({"-b", " 192K ", folder + "\\视频 一.mov", folder + "\\b&c %PATH% ^!.mp4"});
    EXPECT_EQ(r.exitCode, 0);
    // Elapsed times differ from run to run, so they are masked as T; everything else has to match
    // exactly.
    EXPECT_EQ(maskElapsed(r.out), bannerText(fake, "192k", 2) + "[1/2] 视频 一.mov\n      -> " + folder +
                                      "\\视频 一.m4a\n      [OK] 4.0 KB，用时 T\n"
                                      "[2/2] b&c %PATH% ^!.mp4\n      -> " +
                                      folder +
                                      "\\b&c %PATH% ^!.m4a\n      [OK] 4.0 KB，用时 T\n"
                                      "\n完成: 2 个文件全部转换成功。\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir / "视频 一.m4a").size(), 4096u);
    EXPECT_EQ(readFile(dir / "b&c %PATH% ^!.m4a").size(), 4096u);
}

TEST(WindowsCommandLine, OneFileOnceAndOtherFilesOfOneNameTheirOwnOutputs) {
    ScratchFolder dir;
    dir.file("片段.mov");
    dir.file("片段.mp4");
    const std::string folder = windowsPath(dir.path);
    // The second name differs from the file on disk in letter case. The third reaches the first
    // file through a folder that was never made, since Windows resolves the dots in the path text.
    // Three arguments thus become two jobs and one repeated input.
    WineOutcome r = convert({"-j", "2", folder + "\\片段.mov", folder + "\\片段.MP4", folder + "\\子\\..\\片段.mov"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string out = maskElapsed(r.out);
    EXPECT_TRUE(out.starts_with(repeatedInputsNotice(1) + "\n" + bannerText(fake, "128k", 2))) << out;
    EXPECT_NE(out.find("      -> " + folder + "\\片段.m4a\n"), std::string::npos) << out;
    // Both inputs would give 片段.m4a; the later one gets _2 so that neither overwrites the other.
    EXPECT_NE(out.find("      -> " + folder + "\\片段_2.m4a\n"), std::string::npos) << out;
}

TEST(WindowsCommandLine, PassesTheFixedArgumentsToFFmpeg) {
    ScratchFolder dir;
    dir.file("我的 视频.mp4");
    const std::string folder = windowsPath(dir.path);
    // The output folder is given with a trailing backslash, and the expected log shows that no
    // second one is added when the file name is joined to it.
    WineOutcome r = convert({"-b", "96k", "-d", folder + "\\", "--", folder + "\\我的 视频.mp4"},
                            {.env = {"FAKE_FFMPEG_ARGS_LOG=" + folder + "\\args.log"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The fake writes its log in text mode: CR LF.
    std::string log = std::regex_replace(readFile(dir / "args.log"), std::regex("\r"), "");
    // FFmpeg is given the .part name, not the final one: the output gets its real name only after
    // FFmpeg has succeeded.
    EXPECT_EQ(log, ffmpegArgumentsLog(folder + "\\我的 视频.mp4", "96k", folder + "\\我的 视频.m4a.part"));
}

TEST(WindowsCommandLine, TrackAndCopyEndAWrongFirstPickThenCopyTheChosenTrack) {
    ScratchFolder dir;
    dir.file("第1集.mkv");
    // The first pick would run for a minute: it is ended once its listing is read.
    dir.file("第1集.mkv.fake",
             "STDERR=Input #0, matroska,webm, from 'x':\\n"
             "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080, 23.98 fps (default)\\n"
             "  Stream #0:1(chi): Audio: aac (LC), 48000 Hz, stereo, fltp (default)\\n"
             "  Stream #0:2(jpn): Audio: aac (HE-AAC), 48000 Hz, 5.1, fltp\\n"
             "Stream mapping:\\n  Stream #0:2 -> #0:0 (copy)\\n\nSLEEP_MS@0:a:0=60000\n");
    const std::string folder = windowsPath(dir.path);
    const std::string input = folder + "\\第1集.mkv";
    // The tracks are unknown until FFmpeg lists them, so the first run takes audio track 0. The
    // listing then shows that ja, the first wish, is stream 0:2, the second audio stream. That is
    // index 1, so the run is ended and a second one started.
    WineOutcome r =
        convert({"-a", "ja,zh", "-copy", input}, {.env = {"FAKE_FFMPEG_ARGS_LOG=" + folder + "\\args.log"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(maskElapsed(r.out), bannerText(fake, "128k", 1, true) + "[1/1] 第1集.mkv\n      -> " + folder +
                                      "\\第1集.m4a\n" + copiedResultLine("4.0 KB") +
                                      "      注意: 源文件有 2 条音轨，只转换了第 2 条（jpn）\n\n完成: " + folder +
                                      "\\第1集.m4a\n");
    std::string log = std::regex_replace(readFile(dir / "args.log"), std::regex("\r"), "");
    // Two runs in this order, index 0 and then index 1, both writing to the same .part file.
    EXPECT_EQ(log, argumentsLog(ffmpegCopyArguments(input, 0, folder + "\\第1集.m4a.part")) +
                       argumentsLog(ffmpegCopyArguments(input, 1, folder + "\\第1集.m4a.part")));
    // Neither the run that was cut short nor the one that succeeded may leave its .part file.
    EXPECT_FALSE(exists(dir / "第1集.m4a.part"));
}

TEST(WindowsCommandLine, FailuresAreExplained) {
    ScratchFolder dir;
    const std::string folder = windowsPath(dir.path);
    dir.file("bad clip.mov");
    // Windows exit codes are unsigned 32-bit numbers, so -1 is reported as 4294967295.
    dir.file("bad clip.mov.fake", "STDERR=line one\\nlast line\\n\nEXIT=-1\nOUTPUT=none\n");
    dir.file("empty.mov");
    // This run ends without an error but writes nothing; an empty output still counts as a
    // failure.
    dir.file("empty.mov.fake", "OUTPUT=empty\n");
    WineOutcome r = convert({folder + "\\bad clip.mov", folder + "\\missing.mov", folder + "\\empty.mov"});
    EXPECT_EQ(r.exitCode, 1);
    // The missing file is reported before the banner and gets no job number, so the banner counts
    // 2. The summary at the end still counts it and says 3.
    EXPECT_TRUE(r.out.starts_with("错误: 文件不存在: " + folder + "\\missing.mov\n" + bannerText(fake, "128k", 2)))
        << r.out;
    // The command shown to the user names the final output, not the .part file FFmpeg was really
    // given. FFmpeg's last lines follow, each behind a bar.
    EXPECT_NE(r.out.find("[1/2] bad clip.mov\n      -> " + folder + "\\bad clip.m4a\n" +
                         failedJobLine(ffmpegExitCodeReason(4294967295)) + "      命令: " +
                         ffmpegCommandLine(quotedWord(folder + "\\bad clip.mov"), "128k",
                                           quotedWord(folder + "\\bad clip.m4a")) +
                         "\n      | line one\n      | last line\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(failedJobLine(outputEmptyReason)), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\n" + failureSummary(0, 3))) << r.out;
}

TEST(WindowsCommandLine, AnFFmpegThatCannotStartIsSaidOnce) {
    for (const std::string& content : {std::string(), std::string("this is no program\r\n")}) {
        SCOPED_TRACE(content.empty() ? "an empty file" : "a text file");
        ScratchFolder dir;
        const std::string folder = windowsPath(dir.path);
        dir.file("a.mov");
        dir.file("b.mov");
        dir.file("broken/ffmpeg.exe", content);
        const std::string broken = folder + "\\broken\\ffmpeg.exe";
        WineOutcome r = runWindows(tool, {"-ffmpeg", broken, folder + "\\a.mov", folder + "\\b.mov"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The text after the last colon comes from the system and is left out of the comparison.
        const std::string start = "[1/2] a.mov\n      -> " + folder + "\\a.m4a\n      [失败] 无法启动 " + broken + ": ";
        EXPECT_NE(r.out.find(start), std::string::npos) << r.out;
        // Named with -ffmpeg: the user is told to check that path, never to delete it.
        EXPECT_NE(r.out.find(namedStartFailureAdvice + "\n\n" + failureSummary(0, 2)), std::string::npos) << r.out;
        // Windows' own message for a file that is no program contains the placeholder %1, which
        // must not reach the user.
        EXPECT_EQ(r.out.find("%1"), std::string::npos) << r.out;
        // The second job would fail in the same way, so it is not begun, though the summary counts
        // both as failed.
        EXPECT_EQ(r.out.find("[2/2]"), std::string::npos) << r.out;
        // The second search starts one byte after the first hit, so it finds a repeated failure
        // mark only.
        EXPECT_EQ(r.out.find("[失败]", r.out.find("[失败]") + 1), std::string::npos) << r.out;
    }
}

// The most runs of the stand-in going at one moment, from its lines that
// end in "<start> <end>" (the clock every process of the machine shares).
int mostAtOnce(const std::string& log) {
    // Each run gives two events, +1 at its start and -1 at its end; the highest running sum in
    // order of time is the answer. Runs of 0 to 1500, 10 to 1510 and 1500 to 3000 give 2.
    std::vector<std::pair<long long, int>> events;
    std::size_t from = 0;
    while (from < log.size()) {
        std::size_t to = log.find('\n', from);
        if (to == std::string::npos) to = log.size();
        const std::string line = log.substr(from, to - from);
        from = to + 1;
        const std::size_t last = line.find_last_of(' ');
        const std::size_t before = last == std::string::npos ? last : line.find_last_of(' ', last - 1);
        // A line needs two spaces, one before each number, so the numbers must have some text in
        // front of them. Other lines, such as an empty one, are skipped.
        if (before == std::string::npos) continue;
        events.emplace_back(std::stoll(line.substr(before + 1, last - before - 1)), 1);
        events.emplace_back(std::stoll(line.substr(last + 1)), -1);
    }
    // At equal times the pairs sort -1 before +1, so a run that starts at the very moment another
    // ends is not counted as overlapping it.
    std::sort(events.begin(), events.end());
    int running = 0, most = 0;
    for (const auto& [when, change] : events) {
        running += change;
        most = std::max(most, running);
    }
    return most;
}

TEST(WindowsCommandLine, TwoJobsRunAtOnceAndAreShownInTurn) {
    ScratchFolder dir;
    const std::string folder = windowsPath(dir.path);
    std::vector<std::string> args = {"-j", "2"};
    for (const char* name : {"a", "b", "c"}) {
        dir.file(std::string(name) + ".mov");
        // The pause makes each run long enough for two to overlap. All three write to one log, a
        // line each.
        dir.file(std::string(name) + ".mov.fake", "SLEEP_MS=1500\nTIMES_LOG=" + folder + "\\times.log\n");
        args.push_back(folder + "\\" + name + ".mov");
    }
    WineOutcome r = convert(args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string log = readFile(dir / "times.log");
    EXPECT_EQ(countOf(log, "\n"), 3) << log;
    // Exactly 2: one would mean that the jobs ran in turn, three that the limit given with -j was
    // ignored.
    EXPECT_EQ(mostAtOnce(log), 2) << log;
    const std::size_t first = r.out.find("[1/3] a.mov"), second = r.out.find("[2/3] b.mov"),
                      third = r.out.find("[3/3] c.mov");
    ASSERT_NE(third, std::string::npos) << r.out;
    // Though two jobs run at once, the first one's result has to appear before the second one's
    // heading.
    EXPECT_LT(first, r.out.find("[OK]")) << r.out;
    EXPECT_LT(r.out.find("[OK]"), second) << r.out;
    EXPECT_LT(second, third) << r.out;
    EXPECT_EQ(countOf(r.out, "[OK]"), 3) << r.out;
}

TEST(WindowsFindsFFmpeg, BesideTheProgramInALongChineseFolder) {
    ScratchFolder dir;
    const std::string folder = longFolderName();
    std::string exe = placeTool(dir, folder);
    std::filesystem::copy_file(fakeLinux, dir / folder + "/ffmpeg.exe");
    dir.file(folder + "/输入 视频.mov");
    const std::string windowsFolder = windowsPath(dir / folder);
    ASSERT_GT(windowsFolder.size(), 300u);
    // Started from another folder, which holds no ffmpeg.exe itself, so only the program's own
    // folder can lead to the copy.
    WineOutcome r = runWindows(exe, {windowsFolder + "\\输入 视频.mov"}, {.env = {"LOCALAPPDATA"}, .cwd = dir.path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(bannerText(windowsFolder + "\\ffmpeg.exe", "128k", 1))) << r.out;
    EXPECT_EQ(readFile(dir / folder + "/输入 视频.m4a").size(), 4096u);
}

TEST(WindowsFindsFFmpeg, InLocalAppDataAndOnPathButNeverInTheCurrentFolder) {
    struct Place {
        std::string where;  // relative to the scratch folder
        std::vector<std::string> env;
        // False means that the tool must end with its help text although the file is there.
        bool found;
    } cases[] = {
        {"appdata/sorbelitune/ffmpeg.exe", {}, true},
        {"appdata/Microsoft/WinGet/Links/ffmpeg.exe", {}, true},
        {"on path/ffmpeg.exe", {"WINEPATH=<dir>\\on path"}, true},
        {"cwd/ffmpeg.exe", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ScratchFolder dir;
        std::string exe = placeTool(dir, "program");
        // Both folders are made in every case, so that the current folder and LOCALAPPDATA exist
        // even where the case puts nothing in them.
        dir.dir("cwd");
        dir.dir("appdata");
        // Writing a file first makes the folders on the way to it, which copy_file would not do.
        // The copy then has to be told to overwrite.
        dir.file(c.where);
        std::filesystem::copy_file(fakeLinux, dir / c.where, std::filesystem::copy_options::overwrite_existing);
        dir.file("a.mov");
        std::vector<std::string> env{"LOCALAPPDATA=" + windowsPath(dir / "appdata")};
        // Only the dollar sign is special in the replacement text of regex_replace, so the
        // backslashes of the Windows path go in as they are.
        for (std::string e : c.env) env.push_back(std::regex_replace(e, std::regex("<dir>"), windowsPath(dir.path)));
        WineOutcome r = runWindows(exe, {windowsPath(dir / "a.mov")}, {.env = env, .cwd = dir / "cwd"});
        if (c.found) {
            EXPECT_EQ(r.exitCode, 0) << c.where << "\n" << r.out;
            // The banner names the FFmpeg in use, so this shows that it came from the place under
            // test and not from some other one.
            EXPECT_NE(r.out.find(" ffmpeg : " + windowsPath(dir / c.where) + "\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.where;
            EXPECT_TRUE(r.out.starts_with("[提示] 没有找到 ffmpeg.exe。\n")) << r.out;
        }
    }
}

TEST(WindowsCommandLine, FolderIsConvertedIntoAnOutputFolderMadeForIt) {
    ScratchFolder dir;
    dir.file("show/第10集.mp4");
    dir.file("show/第2集.MOV");
    dir.file("show/notes.txt");
    dir.file("show/花絮/c.mkv");
    // Neither out nor the folder below it exists yet, so two levels have to be made.
    const std::string out = windowsPath(dir / "out") + "\\音频输出";
    WineOutcome r = convert({"-d", out, windowsPath(dir / "show")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Numbers in names are compared by value: 第2集 comes before 第10集, where plain text order would
    // put it after. The extension counts in upper case too, and notes.txt is left out, which makes
    // three jobs.
    EXPECT_NE(r.out.find("[1/3] 第2集.MOV\n      -> " + out + "\\第2集.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[2/3] 第10集.mp4\n      -> " + out + "\\第10集.m4a\n"), std::string::npos) << r.out;
    // A file below the folder keeps its folder under -d.
    EXPECT_NE(r.out.find("[3/3] 花絮\\c.mkv\n      -> " + out + "\\花絮\\c.m4a\n"), std::string::npos) << r.out;
    for (const char* name : {"第2集.m4a", "第10集.m4a", "花絮/c.m4a"}) {
        EXPECT_TRUE(exists(dir / "out/音频输出/" + name)) << name;
    }
}

TEST(WindowsCommandLine, OutputFolderThatIsAFileStopsBeforeFFmpeg) {
    ScratchFolder dir;
    dir.file("a.mov");
    dir.file("taken", "not a folder");
    WineOutcome r = convert({"-d", windowsPath(dir / "taken"), windowsPath(dir / "a.mov")});
    EXPECT_EQ(r.exitCode, 1);
    // This one line is the whole output: the tool stops before the banner and before any job.
    EXPECT_EQ(r.out, "错误: 输出目录不是文件夹: " + windowsPath(dir / "taken") + "\n");
    EXPECT_FALSE(exists(dir / "a.m4a"));
}

TEST(WindowsCommandLine, NamesFFmpegWouldMisreadArePassedWithTheFolderInFront) {
    ScratchFolder dir;
    dir.file("-v.mov");
    const std::string log = dir / "args.log";
    // The two dashes end the tool's own options; without them -v.mov would be refused as an
    // unknown one.
    WineOutcome r = convert({"--", "-v.mov"}, {.env = {"FAKE_FFMPEG_ARGS_LOG=" + windowsPath(log)}, .cwd = dir.path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The user sees the plain name; the folder in front is for FFmpeg only.
    EXPECT_NE(r.out.find("      -> -v.m4a\n"), std::string::npos) << r.out;
    std::string args = readFile(log);
    std::erase(args, '\r');  // written in text mode
    EXPECT_NE(args.find("-i\n.\\-v.mov\n"), std::string::npos) << args;
    EXPECT_NE(args.find("mp4\n.\\-v.m4a.part\n"), std::string::npos) << args;
}

TEST(WindowsFindsFFmpeg, NoneAnywhereGivesTheHelpText) {
    ScratchFolder dir;
    std::string exe = placeTool(dir, "program");
    dir.dir("appdata");
    // No a.mov exists here either, but what the user is told about is the missing FFmpeg.
    WineOutcome r =
        runWindows(exe, {"a.mov"}, {.env = {"LOCALAPPDATA=" + windowsPath(dir / "appdata")}, .cwd = dir.path});
    // This folder is not there, yet the help text names it as a place to put FFmpeg.
    const std::string perUser = windowsPath(dir / "appdata") + "\\sorbelitune";
    EXPECT_EQ(r.exitCode, 1);
    // Off a console nothing can be asked: only what the user can do.
    EXPECT_EQ(r.out,
              "[提示] 没有找到 ffmpeg.exe。\n"
              "\n需要 ffmpeg.exe 才能转换，任选一种：\n"
              "  1) 把 ffmpeg.exe 放到 sorbelitune.exe 同一目录（或者 " +
                  perUser +
                  " 目录），然后重新运行；\n"
                  "  2) 下载 https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip，\n"
                  "     解压后把 bin\\ffmpeg.exe 复制到 sorbelitune.exe 旁边；\n"
                  "  3) 用 -ffmpeg <路径> 指定 ffmpeg.exe 的位置。\n");
    EXPECT_EQ(r.err, "");
}

TEST(WindowsChildProcess, FFmpegEndsWithTheToolKilledHard) {
    using std::chrono::milliseconds;
    ScratchFolder dir;
    dir.file("long.mov");
    dir.file("long.mov.fake", "SLEEP_MS=600000\n");
    dir.file("long.m4a", "the user's earlier long.m4a");
    const std::string input = windowsPath(dir / "long.mov");
    // On a thread of its own, because convert() returns only when the tool has ended.
    std::thread run([&] { convert({input}); });
    // FFmpeg has no console window of its own: were it left behind, it would
    // run on unseen after the user closed the tool's window.
    // It writes its output before it sleeps: then it surely runs.
    for (int i = 0; i < 300 && readFile(dir / "long.m4a.part").size() != 4096; ++i) {
        std::this_thread::sleep_for(milliseconds(100));
    }
    // The processes are found by the words on their command lines. The input's path belongs to
    // this test alone, and -hide_banner is passed to FFmpeg, not to the tool.
    std::vector<int> ffmpeg = processesWith({input, "-hide_banner"});
    std::vector<int> toolProcesses = processesWith({input, "sorbelitune.exe"});
    ASSERT_EQ(ffmpeg.size(), 1u);
    ASSERT_EQ(toolProcesses.size(), 1u);
    // Killing the Wine process is what TerminateProcess does to the tool.
    kill(toolProcesses.front(), SIGKILL);
    run.join();
    // The end of FFmpeg may come a little after that of the tool, so it gets up to 30 seconds: 300
    // rounds of 100 ms.
    for (int i = 0; i < 300 && !processesWith({input, "-hide_banner"}).empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(100));
    }
    std::vector<int> left = processesWith({input, "-hide_banner"});
    EXPECT_TRUE(left.empty());
    // A process left over would go on sleeping for ten minutes, so it is ended here after the
    // check has recorded it.
    for (int pid : left) kill(pid, SIGKILL);
    // Nothing under the final name was touched; at worst a .part is left.
    EXPECT_EQ(readFile(dir / "long.m4a"), "the user's earlier long.m4a");
}

TEST(WindowsCommandLine, AFailedRunLeavesTheEarlierOutputAndNoPart) {
    ScratchFolder dir;
    dir.file("a.mov");
    dir.file("a.mov.fake", "EXIT=1\n");  // writes its output, then fails
    dir.file("a.m4a", "earlier");
    WineOutcome r = convert({windowsPath(dir / "a.mov")});
    EXPECT_EQ(r.exitCode, 1);
    // The command shown ends in the final name, although this run wrote to the .part file.
    EXPECT_NE(r.out.find(" -f mp4 " + windowsPath(dir / "a.m4a") + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir / "a.m4a"), "earlier");
    EXPECT_FALSE(exists(dir / "a.m4a.part"));

    // The older file open in a player: the job fails and says why.
    dir.file("a.mov.fake", "");
    // The helper keeps a.m4a open without letting others delete or replace it. It needs its own
    // thread because the call returns only once the file has been let go.
    std::thread player([&] {
        runWindows(built("tests/windows/console_state.exe"),
                   {"hold", windowsPath(dir / "a.m4a"), windowsPath(dir / "release")});
    });
    // Converting before the helper holds the file would simply succeed, so its sign is awaited,
    // for up to a minute.
    for (int i = 0; i < 600 && !exists(dir / "a.m4a.held"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    r = convert({windowsPath(dir / "a.mov")});
    // This has to come before the join: without it the helper holds on for its full two minutes,
    // 2400 rounds of 50 ms.
    dir.file("release");
    player.join();
    std::filesystem::remove(dir / "a.m4a.held");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("      [失败] 无法替换输出文件: " + windowsPath(dir / "a.m4a") +
                         " 正被其他程序使用（例如播放器），请关闭它后再试\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(dir / "a.m4a"), "earlier");
    EXPECT_FALSE(exists(dir / "a.m4a.part"));

    // The same command succeeds now that the file is free, so the failed attempt left nothing in
    // its way.
    r = convert({windowsPath(dir / "a.mov")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(dir / "a.m4a"), std::string(4096, 'm'));
    EXPECT_FALSE(exists(dir / "a.m4a.part"));
}

TEST(WindowsCommandLine, SkipKeepsEveryExistingOutput) {
    ScratchFolder dir;
    const std::string folder = windowsPath(dir.path);
    dir.file("a.mov");
    dir.file("b.mov");
    dir.file("a.m4a", "kept a");
    WineOutcome r = convert({"-skip", folder + "\\a.mov", folder + "\\b.mov"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The banner counts both files, as a skipped one is still a job with its number and output
    // line.
    EXPECT_EQ(maskElapsed(r.out), bannerText(fake, "128k", 2) + "[1/2] a.mov\n      -> " + folder + "\\a.m4a\n" +
                                      skippedJobLine + "[2/2] b.mov\n      -> " + folder +
                                      "\\b.m4a\n      [OK] 4.0 KB，用时 T\n\n" + skipSummary(1, 1));
    EXPECT_EQ(readFile(dir / "a.m4a"), "kept a");
}

TEST(WindowsCommandLine, NamesOf251And255CharactersConvert) {
    // A file name may have 255 characters, and .part adds 5. At 250 that still fits; 251 is the
    // first length where it does not, and 255 is the longest name there is, so here the temporary
    // file needs another name.
    for (std::size_t length : {251u, 255u}) {
        SCOPED_TRACE(length);
        ScratchFolder dir;
        // The extension takes the other 4 characters, in the input and in the output alike.
        const std::string stem(length - 4, 'n');
        dir.file(stem + ".mp4");
        WineOutcome r = convert({windowsPath(dir / (stem + ".mp4"))});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(readFile(dir / (stem + ".m4a")), std::string(4096, 'm'));
        // Two entries: the input and its output.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2) << "no temporary file left";
    }
}

TEST(WindowsCommandLine, AReadOnlyFolderIsFoundBeforeTheFirstJob) {
    ScratchFolder dir;
    dir.file("a.mov");
    dir.file("locked/b.mov");
    const std::string locked = dir / "locked";
    const std::string log = dir / "args.log";
    // The immutable flag stops root as well, which permission bits would not. Setting it needs the
    // right privileges and file system, so elsewhere the test is skipped.
    if (std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no chattr +i here";
    // Nothing between this run and the unlocking after it may leave the test early: a folder with
    // the flag still set cannot be deleted with the scratch folder.
    WineOutcome r = convert({windowsPath(locked + "/b.mov"), windowsPath(dir / "a.mov")},
                            {.env = {"FAKE_FFMPEG_ARGS_LOG=" + windowsPath(log)}});
    (void)std::system(("chattr -i '" + locked + "'").c_str());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.starts_with(unwritableFolderRefusal(windowsPath(locked)) + "\n")) << r.out;
    // The refusal has already been given at the top, but the job still gets its number and a
    // failure line, and the batch goes on with a.mov.
    EXPECT_NE(r.out.find("[1/2] b.mov\n      -> " + windowsPath(locked) + "\\b.m4a\n" +
                         failedJobLine(unwritableFolderJobReason(windowsPath(locked)))),
              std::string::npos)
        << r.out;
    // The log has one end mark for each run of FFmpeg, so counting them counts the runs.
    EXPECT_EQ(countOf(readFile(log), "--end--"), 1) << "FFmpeg ran for a.mov only";
    EXPECT_TRUE(exists(dir / "a.m4a"));
}

}  // namespace
