/*
 * Checks the search for an ffmpeg program, the choice of install folder and the writing of a
 * built-in copy. The list of candidate paths is tested first as a plain function of its inputs,
 * which lets Windows rules run on any system, and then through findFFmpeg with the process
 * environment pointed at a scratch folder. Tests that touch the test program's own folder compare
 * the probe files there before and after. The payload tests write to scratch folders and cover
 * reuse, replacement and failure. The last test recognises temporary folders made for an opened
 * ZIP file.
 */
#include "supply/ffmpeg_locate.h"

#include "base/paths.h"
#include "base/text.h"
#include "environment_guard.h"
#include "system/fs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// One row of the table. The inputs are, in order, the program's folder, the hit found on PATH, the
// per-user data folder and the path style; std::nullopt stands for one that is not known.
struct CandidateCase {
    const char* what;
    CandidateInputs inputs;
    Strings expected;
};

class CandidatePathsTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidatePathsTest, ListsTheEntriesInOrder) {
    EXPECT_EQ(candidatePaths(GetParam().inputs), GetParam().expected);
}

// Closes the list in each Windows case, even when nothing else is known. The Linux cases have no
// such fixed entries.
const Strings windowsFixed = {"C:\\ffmpeg\\bin\\ffmpeg.exe", "C:\\ffmpeg\\ffmpeg.exe",
                              "C:\\ProgramData\\chocolatey\\bin\\ffmpeg.exe"};

Strings withFixed(Strings list) {
    list.insert(list.end(), windowsFixed.begin(), windowsFixed.end());
    return list;
}

// The expected order is five places in and below the program's folder, the PATH hit, then the
// per-user folder. Duplicates stay: D:\T\ffmpeg.exe is listed both as a program-folder entry and
// as the PATH hit. Folders are cleaned when joined, so /data/x/../y/ leads to
// /data/y/sorbelitune/ffmpeg, while the PATH hit is kept as it came, double slashes included.
INSTANTIATE_TEST_SUITE_P(
    Cases, CandidatePathsTest,
    ::testing::Values(
        CandidateCase{
            "windows, everything known",
            {"D:\\Tools\\", "C:\\bin\\ffmpeg.exe", "C:\\Users\\Li\\AppData\\Local", PathStyle::windows},
            withFixed({"D:\\Tools\\ffmpeg.exe", "D:\\Tools\\ffmpeg\\ffmpeg.exe", "D:\\Tools\\ffmpeg\\bin\\ffmpeg.exe",
                       "D:\\Tools\\bin\\ffmpeg.exe", "D:\\Tools\\ffmpeg-embedded.exe", "C:\\bin\\ffmpeg.exe",
                       "C:\\Users\\Li\\AppData\\Local\\sorbelitune\\ffmpeg.exe",
                       "C:\\Users\\Li\\AppData\\Local\\sorbelitune\\ffmpeg-embedded.exe",
                       "C:\\Users\\Li\\AppData\\Local\\Microsoft\\WinGet\\Links\\ffmpeg.exe"})},
        CandidateCase{
            "windows, nothing known", {std::nullopt, std::nullopt, std::nullopt, PathStyle::windows}, windowsFixed},
        CandidateCase{
            "windows, empty per-user folder", {std::nullopt, std::nullopt, "", PathStyle::windows}, windowsFixed},
        CandidateCase{"windows, the PATH hit repeats an earlier entry",
                      {"D:\\T", "D:\\T\\ffmpeg.exe", std::nullopt, PathStyle::windows},
                      withFixed({"D:\\T\\ffmpeg.exe", "D:\\T\\ffmpeg\\ffmpeg.exe", "D:\\T\\ffmpeg\\bin\\ffmpeg.exe",
                                 "D:\\T\\bin\\ffmpeg.exe", "D:\\T\\ffmpeg-embedded.exe", "D:\\T\\ffmpeg.exe"})},
        CandidateCase{"windows, the PATH hit taken unchanged",
                      {std::nullopt, "c:/odd//Path/FFMPEG.EXE", std::nullopt, PathStyle::windows},
                      withFixed({"c:/odd//Path/FFMPEG.EXE"})},
        CandidateCase{
            "linux, everything known",
            {"/opt/tool", "/usr/bin/ffmpeg", "/home/li/.local/share", PathStyle::posix},
            {"/opt/tool/ffmpeg", "/opt/tool/ffmpeg/ffmpeg", "/opt/tool/ffmpeg/bin/ffmpeg", "/opt/tool/bin/ffmpeg",
             "/opt/tool/ffmpeg-embedded", "/usr/bin/ffmpeg", "/home/li/.local/share/sorbelitune/ffmpeg",
             "/home/li/.local/share/sorbelitune/ffmpeg-embedded"}},
        CandidateCase{"linux, nothing known", {std::nullopt, std::nullopt, std::nullopt, PathStyle::posix}, {}},
        CandidateCase{
            "linux, joined and cleaned",
            {"/opt//tool/./", std::nullopt, "/data/x/../y/", PathStyle::posix},
            {"/opt/tool/ffmpeg", "/opt/tool/ffmpeg/ffmpeg", "/opt/tool/ffmpeg/bin/ffmpeg", "/opt/tool/bin/ffmpeg",
             "/opt/tool/ffmpeg-embedded", "/data/y/sorbelitune/ffmpeg", "/data/y/sorbelitune/ffmpeg-embedded"}}),
    [](const auto& testInfo) {
        std::string name;
        // Characters that GoogleTest doesn't allow in a name become underscores: "linux, nothing
        // known" turns into "linux__nothing_known".
        for (char c : std::string(testInfo.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The home folder is held as std::expected so that a row can also make its lookup fail. The last
// field tells whether that lookup may happen at all.
struct AppDataCase {
    PathStyle style;
    std::optional<std::string> variable;
    std::expected<std::string, std::string> home;
    std::expected<std::string, std::string> expected;
    bool homeAsked;
};

// A variable with a value is returned as it is, even with its trailing separator, and the home
// folder is then not looked up. An empty variable counts as unset. If the home lookup is needed
// and fails, its error is passed on unchanged.
TEST(LocalAppDataDirTest, TakesTheVariableElseTheHomeFolder) {
    const std::vector<AppDataCase> cases{
        {PathStyle::windows, "D:\\Data\\", "C:\\Users\\Li", "D:\\Data\\", false},
        {PathStyle::windows, "", "C:\\Users\\Li", "C:\\Users\\Li\\AppData\\Local", true},
        {PathStyle::windows, std::nullopt, "C:\\Users\\Li", "C:\\Users\\Li\\AppData\\Local", true},
        {PathStyle::windows, std::nullopt, std::unexpected("no home"), std::unexpected("no home"), true},
        {PathStyle::posix, "/xdg", "/home/li", "/xdg", false},
        {PathStyle::posix, "", "/home/li", "/home/li/.local/share", true},
        {PathStyle::posix, std::nullopt, std::unexpected("no home"), std::unexpected("no home"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style == PathStyle::windows ? "windows" : "posix") + ", variable " +
                     c.variable.value_or("(unset)") + ", home " + (c.home ? *c.home : "(" + c.home.error() + ")"));
        // Set by the callback below, so the test sees whether the home folder was asked for and
        // not just what came back.
        bool asked = false;
        auto got = localAppDataDir(c.style, c.variable, [&] {
            asked = true;
            return c.home;
        });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(asked, c.homeAsked);
    }
}

std::string executableDir() { return dirName(executablePath().value()); }

std::set<std::string> probeNamesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Probe files are told apart from the folder's other content by this prefix.
        if (name.starts_with(".sorbelitune-")) names.insert(name);
    }
    return names;
}

// Probe files in the test program's folder that were not there before. Tests
// running beside this one probe the same folder, but their probes live for
// an instant: one that stays for seconds was left behind.
int probesLeftSince(const std::string& dir, const std::set<std::string>& before) {
    // Looks up to 151 times with 20 ms between looks, about 3 seconds in all. It returns 0 at the
    // first look that finds nothing new, and otherwise the count from the last look.
    for (int look = 0;; ++look) {
        int added = 0;
        // Only names absent from the earlier snapshot count, so leftovers of older runs don't fail
        // the test.
        for (const std::string& name : probeNamesIn(dir)) added += before.count(name) == 0 ? 1 : 0;
        if (added == 0 || look == 150) return added;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The search of this process: its PATH and per-user folder point into a
// scratch folder (the test program's own folder holds no FFmpeg).
class FindFFmpegTest : public ::testing::Test {
protected:
    // All three variables are redirected, because the per-user folder falls back to HOME when
    // XDG_DATA_HOME gives nothing. A variable left alone could lead the search to an ffmpeg
    // installed on the machine.
    void SetUp() override {
        env.set("PATH", scratch.dir("bin"));
        env.set("XDG_DATA_HOME", scratch.dir("data"));
        env.set("HOME", scratch.dir("home"));
    }
    std::string data(const std::string& name) const { return scratch / ("data/sorbelitune/" + name); }

    EnvironmentGuard env;
    ScratchDir scratch;
};

TEST_F(FindFFmpegTest, ReportsAMissingFFmpeg) {
    EXPECT_EQ(findFFmpeg(), std::unexpected(std::string("没有找到 ffmpeg")));
}

TEST_F(FindFFmpegTest, BuildsTheListFromThisProcess) {
    scratch.file("bin/ffmpeg", "#!/bin/sh\n");
    // A PATH entry counts only with its run bit set, so without this line the expected list would
    // lose its sixth entry.
    chmod((scratch / "bin/ffmpeg").c_str(), 0755);
    const std::string e = executableDir();
    EXPECT_EQ(candidatePaths(),
              (Strings{e + "/ffmpeg", e + "/ffmpeg/ffmpeg", e + "/ffmpeg/bin/ffmpeg", e + "/bin/ffmpeg",
                       e + "/ffmpeg-embedded", scratch / "bin/ffmpeg", data("ffmpeg"), data("ffmpeg-embedded")}));
    // The five entries before it lie in the test program's own folder, where no ffmpeg exists, so
    // the first existing file is the one on PATH.
    EXPECT_EQ(findFFmpeg(), scratch / "bin/ffmpeg");
}

TEST_F(FindFFmpegTest, PassesOverAFolderAndTakesALinkToAFile) {
    // A folder takes the first per-user name and a link the second. The search must go past the
    // folder, and it returns the path of the link, not of its target.
    scratch.dir("data/sorbelitune/ffmpeg");
    const std::string real = scratch.file("elsewhere/real-ffmpeg", "x");
    std::filesystem::create_symlink(real, data("ffmpeg-embedded"));
    EXPECT_EQ(findFFmpeg(), data("ffmpeg-embedded"));
}

TEST_F(FindFFmpegTest, SkipsAPathEntryWithoutTheRunBit) {
    scratch.file("bin/ffmpeg", "not runnable");
    // Made in the same way as the PATH entry above, without a run bit, and still taken: that bit
    // is asked of the PATH hit but not of the per-user file.
    scratch.file("data/sorbelitune/ffmpeg", "x");
    EXPECT_EQ(findFFmpeg(), data("ffmpeg"));
}

TEST_F(FindFFmpegTest, FallsBackToTheHomeFolderWhenTheVariableIsEmpty) {
    env.set("XDG_DATA_HOME", "");
    scratch.file("home/.local/share/sorbelitune/ffmpeg", "x");
    EXPECT_EQ(findFFmpeg(), scratch / "home/.local/share/sorbelitune/ffmpeg");
}

TEST(FFmpegInFolderTest, TheProgramOrItsBinBelowAFolder) {
    ScratchDir scratch;
    EXPECT_EQ(ffmpegInFolder(scratch.dir("empty")), std::nullopt);
    scratch.dir("unpacked/bin/ffmpeg");  // a folder by that name is no program
    EXPECT_EQ(ffmpegInFolder(scratch / "unpacked"), std::nullopt);
    scratch.file("release/bin/ffmpeg", "x");
    EXPECT_EQ(ffmpegInFolder(scratch / "release"), scratch / "release/bin/ffmpeg");
    // Now both places hold a program, and the one directly in the folder wins over the one in bin.
    scratch.file("release/ffmpeg", "x");
    EXPECT_EQ(ffmpegInFolder(scratch / "release"), scratch / "release/ffmpeg");
}

TEST(InstallDirTest, IsTheExecutablesFolderWhenWritable) {
    const std::string e = executableDir();
    // Taken before the call, since testing whether the folder is writable may put a probe file
    // there for a moment.
    const std::set<std::string> probesBefore = probeNamesIn(e);
    EXPECT_EQ(ffmpegInstallDir(), e);
    EXPECT_EQ(probesLeftSince(e, probesBefore), 0);
}

TEST(MaterializeTest, DefaultBuildCarriesNoPayloadAndTouchesNothing) {
    const std::string e = executableDir();
    const std::set<std::string> probesBefore = probeNamesIn(e);
    EXPECT_EQ(materializeEmbedded(), std::unexpected(std::string("这个版本没有内置 ffmpeg")));
    EXPECT_EQ(probesLeftSince(e, probesBefore), 0);

    ScratchDir scratch;
    EXPECT_EQ(materializePayload("", scratch / "new/dir"), std::unexpected(std::string("这个版本没有内置 ffmpeg")));
    // Looks at the upper of the two folders, so that even a half-made path would be noticed.
    EXPECT_FALSE(fileExists(scratch / "new"));
}

TEST(MaterializeTest, WritesThePayloadRunnableIntoNewFolders) {
    ScratchDir scratch;
    const std::string dir = scratch / "a/b";
    auto written = materializePayload("#!/bin/sh\necho payload\n", dir);
    ASSERT_EQ(written, dir + "/ffmpeg-embedded");
    EXPECT_EQ(readFile(*written), "#!/bin/sh\necho payload\n");
    EXPECT_EQ(modeOf(*written) & 0111, 0111);
    // Running the file proves more than its mode bits do: the content must be complete and the
    // system must accept it as a program.
    EXPECT_EQ(runProgram(*written, {}).out, "payload\n");
    EXPECT_FALSE(fileExists(*written + ".part"));
}

// The size alone decides. "SAME-SIZE" and "new bytes" both have 9 characters, so the existing file
// stays; 7 or 18 characters lead to a rewrite.
TEST(MaterializeTest, ReusesAFileOfTheSameSizeAndReplacesAnyOther) {
    ScratchDir scratch;
    const std::string target = scratch / "ffmpeg-embedded";
    struct {
        std::string existing;
        std::string expected;
    } cases[] = {
        {"SAME-SIZE", "SAME-SIZE"},  // the content is not compared
        {"shorter", "new bytes"},
        {"a good deal longer", "new bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        scratch.file("ffmpeg-embedded", c.existing);
        // A leftover from an interrupted run. It must not get in the way of a new write, which has
        // to end without a part file. For the reused file the test makes no demand on it.
        scratch.file("ffmpeg-embedded.part", "stale");
        EXPECT_EQ(materializePayload("new bytes", scratch.path), target);
        EXPECT_EQ(readFile(target), c.expected);
        if (c.expected == "new bytes") {
            EXPECT_FALSE(fileExists(target + ".part"));
        }
    }
}

TEST(MaterializeTest, AFailedRenameLeavesNoPartFile) {
    ScratchDir scratch;
    // A file can't be renamed over a folder, so the failure comes at the last step, when the
    // payload has already been written to the part file.
    scratch.file("ffmpeg-embedded/inside", "keeps the folder from being replaced");
    auto written = materializePayload("payload", scratch.path);
    ASSERT_FALSE(written);
    EXPECT_FALSE(fileExists(scratch / "ffmpeg-embedded.part"));
    EXPECT_TRUE(fileExists(scratch / "ffmpeg-embedded/inside"));
}

TEST(MaterializeTest, AFullDiskLeavesTheOldCopyAndNoPartFile) {
    ScratchDir scratch;
    // Three bytes against a payload of 256 KiB: the sizes differ, so the copy can't be reused and
    // the write is attempted.
    scratch.file("ffmpeg-embedded", "old");
    const std::string payload(256 * 1024, 'p');
    const int status = inChild([&] {
        // A quarter of the payload fits under this limit. It is set in the child so that the test
        // process can go on writing files.
        limitFileSize(64 * 1024);
        auto written = materializePayload(payload, scratch.path);
        return !written && written.error().find("File too large") != std::string::npos ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(scratch / "ffmpeg-embedded"), "old");
    EXPECT_FALSE(fileExists(scratch / "ffmpeg-embedded.part"));
}

TEST(ZipTemporaryFolderTest, KnowsTheFoldersWindowsMakesToOpenAZip) {
    // The test for "same folder" is passed in by the caller. This one compares text without regard
    // to case, which lets the Windows rows run without any such folders existing.
    const auto sameText = [](const std::string& a, const std::string& b) { return equalFold(a, b); };
    struct ZipCase {
        PathStyle style;
        std::string dir;
        std::string temp;
        bool inZip;
    };
    const std::string temp = "C:\\Users\\u\\AppData\\Local\\Temp";
    // To match, the element directly below the temporary folder must start with Temp, a number and
    // an underscore and end in .zip, in any letter case; deeper folders may follow. So Temp1.zip
    // fails for want of the underscore, Temp1_a.zipped for its ending, and x\Temp1_a.zip for lying
    // one level too deep.
    const std::vector<ZipCase> cases = {
        {PathStyle::windows, temp + "\\Temp1_sorbelitune-1.0.0.zip", temp, true},
        {PathStyle::windows, temp + "\\Temp2_x_y.zip\\sorbelitune-1.0.0", temp, true},
        {PathStyle::windows, "c:/users/U/appdata/local/temp/TEMP1_A.ZIP/dir", temp, true},
        {PathStyle::windows, temp + "\\Temp1_sorbelitune.zip", temp + "\\", true},
        {PathStyle::windows, temp + "\\Temp1.zip", temp, false},
        {PathStyle::windows, temp + "\\Temp1_a.zipped", temp, false},
        {PathStyle::windows, temp + "\\x\\Temp1_a.zip", temp, false},
        {PathStyle::windows, "D:\\Temp1_a.zip", temp, false},
        {PathStyle::windows, "D:\\Downloads\\sorbelitune-1.0.0", temp, false},
        {PathStyle::posix, "/tmp/Temp1_sorbelitune.zip/sorbelitune", "/tmp", true},
        {PathStyle::posix, "/home/u/Temp1_sorbelitune.zip", "/tmp", false},
    };
    for (const ZipCase& c : cases) {
        EXPECT_EQ(inZipTemporaryFolder(c.dir, c.temp, sameText, c.style), c.inZip) << c.dir << " in " << c.temp;
    }
    // The temporary folder in its short form names the same folder.
    const auto shortName = [](const std::string& a, const std::string& b) {
        // Equal in this order only: the folder taken from the tested path comes first and the
        // temporary folder second. No comparison of text could match the two, so a positive answer
        // has to come from this callback.
        return a == "C:\\Users\\u" && b == "C:\\Users\\LONGNA~1";
    };
    EXPECT_TRUE(
        inZipTemporaryFolder("C:\\Users\\u\\Temp1_a.zip", "C:\\Users\\LONGNA~1", shortName, PathStyle::windows));
}

}  // namespace
