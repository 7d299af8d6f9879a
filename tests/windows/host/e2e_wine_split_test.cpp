// -split in sorbelitune.exe under Wine, with the stand-in FFmpeg: the chapter
// files' names (Windows' forbidden characters, the file-system limit counted
// in UTF-16 units), the arguments of the one run, and the refusal of -o.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "expected_output.h"
#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fake = windowsPath(built("tests/windows/fake_ffmpeg.exe"));

WineOutcome convert(const std::vector<std::string>& args, const WineSettings& settings = {}) {
    std::vector<std::string> full{"-ffmpeg", fake};
    full.insert(full.end(), args.begin(), args.end());
    return runWindows(tool, full, settings);
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The look's listing: three chapters, the first titled with characters no
// Windows name may hold, the second without a title, the third longer than
// a name may be.
std::string lookListing() {
    const std::string longTitle(400, 'x');
    return "STDERR=Input #0, matroska,webm, from 'x':\\n"
           "  Duration: 00:00:10.00, start: 0.000000, bitrate: 79 kb/s\\n"
           "  Chapters:\\n"
           "    Chapter #0:0: start 0.000000, end 3.000000\\n"
           "      Metadata:\\n"
           "        title           : a\\\\b/c:d*e?f\\\"g<h>i|j\\n"
           "    Chapter #0:1: start 3.000000, end 7.000000\\n"
           "    Chapter #0:2: start 7.000000, end 10.000000\\n"
           "      Metadata:\\n"
           "        title           : " +
           longTitle +
           "\\n"
           "  Stream #0:0: Audio: aac (LC), 44100 Hz, stereo, fltp\\n\n";
}

TEST(WindowsSplit, ChapterFilesAreNamedAndMadeInOneRun) {
    ScratchFolder dir;
    dir.file("live.mkv");
    dir.file("live.mkv.fake", lookListing());
    const std::string folder = windowsPath(dir.path);
    WineOutcome r =
        convert({"-split", folder + "\\live.mkv"}, {.env = {"FAKE_FFMPEG_ARGS_LOG=" + folder + "\\args.log"}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("      -> " + folder + "\\live - 01…03.m4a\n"), std::string::npos) << r.out;
    EXPECT_NE(maskElapsed(r.out).find("      [OK] 分成 3 个文件，共 12.0 KB，用时 T\n"), std::string::npos) << r.out;

    // 255 units: "live - 03 " is 10, ".m4a" 4, so 241 of the title.
    const std::string third = "live - 03 " + std::string(241, 'x') + ".m4a";
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"args.log", "live - 01 a_b_c_d_e_f_g_h_i_j.m4a",
                                                           "live - 02.m4a", third, "live.mkv", "live.mkv.fake"}));
    // The look, then one run for all three files.
    const std::string log = std::regex_replace(readFile(dir / "args.log"), std::regex("\r"), "");
    EXPECT_EQ(countOf(log, "--end--"), 2) << log;
    EXPECT_EQ(countOf(log, "-filter_complex\n"), 1) << log;
    EXPECT_NE(log.find("title=live 02\n"), std::string::npos) << log;
    EXPECT_NE(log.find("track=3/3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("album=live\n"), std::string::npos) << log;
}

TEST(WindowsSplit, OutputNamedWithOIsRefusedBeforeAnything) {
    WineOutcome r = convert({"-s", "-o", "x.m4a", "a.mkv"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "错误: -split 不能和 -o 一起用：按章节分开的文件以章节命名\n");
}

}  // namespace
