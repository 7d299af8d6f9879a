// -music in sorbelitune.exe under Wine, with the stand-in FFmpeg: the picture
// beside the video, the folder's picture with album and track numbers, and a
// frame taken by a short run of its own, as the arguments carry them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "expected_output.h"
#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fake = windowsPath(built("tests/windows/fake_ffmpeg.exe"));

const std::string listing =
    "STDERR=Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x':\\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 30 fps (default)\\n"
    "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp (default)\\n"
    "Stream mapping:\\n";

struct Converted {
    WineOutcome outcome;
    std::string log;  // every run's arguments, each ended by "--end--"
};

Converted convert(const ScratchFolder& dir, const std::vector<std::string>& args) {
    std::vector<std::string> full{"-no-pause", "-ffmpeg", fake};
    full.insert(full.end(), args.begin(), args.end());
    const std::string folder = windowsPath(dir.path);
    Converted c{runWindows(tool, full, {.env = {"FAKE_FFMPEG_ARGS_LOG=" + folder + "\\args.log"}}), ""};
    c.log = std::regex_replace(readFile(dir / "args.log"), std::regex("\r"), "");
    return c;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WindowsMusic, ThePictureBesideAndTheFoldersPictureWithAlbumAndTrack) {
    ScratchFolder dir;
    dir.file("第1集.mp4");
    dir.file("第1集.mp4.fake", listing);
    dir.file("第1集.WEBP", "webp");
    dir.file("剧集/S1/第2集.mp4");
    dir.file("剧集/S1/第2集.mp4.fake", listing);
    dir.file("剧集/S1/第10集.mp4");
    dir.file("剧集/S1/第10集.mp4.fake", listing);
    dir.file("剧集/S1/Cover.jpg", "jpeg");
    const std::string folder = windowsPath(dir.path);
    Converted c = convert(dir, {"-music", "-copy", folder + "\\第1集.mp4", folder + "\\剧集"});
    ASSERT_EQ(c.outcome.exitCode, 0) << c.outcome.out;
    EXPECT_TRUE(contains(c.outcome.out, "      封面: 第1集.WEBP\n")) << c.outcome.out;
    EXPECT_EQ(countOf(c.outcome.out, "      封面: 文件夹里的 Cover.jpg\n"), 2) << c.outcome.out;
    // One run each: the copy carries the picture, converted to PNG when it is WebP.
    EXPECT_EQ(countOf(c.log, "--end--"), 3) << c.log;
    EXPECT_TRUE(contains(c.log, "-i\n" + folder + "\\第1集.WEBP\n-map\n0:a:0\n-map\n1:0\n-c:v\npng\n")) << c.log;
    EXPECT_TRUE(contains(c.log, "title=第2集\n-metadata\nalbum=剧集 S1\n-metadata\ntrack=1/2\n")) << c.log;
    EXPECT_TRUE(contains(c.log, "title=第10集\n-metadata\nalbum=剧集 S1\n-metadata\ntrack=2/2\n")) << c.log;
}

TEST(WindowsMusic, AFrameFromAShortRunJoinsTheEncodedOutput) {
    ScratchFolder dir;
    dir.file("clip.mp4");
    dir.file("clip.mp4.fake",
             listing + "\nSTDERR@mjpeg=" + listing.substr(7) + "[Parsed_showinfo_4 @ 0x1] n: 0 pts: 1 pts_time:5\\n");
    Converted c = convert(dir, {"-music", windowsPath(dir.path) + "\\clip.mp4"});
    ASSERT_EQ(c.outcome.exitCode, 0) << c.outcome.out;
    EXPECT_TRUE(contains(c.outcome.out, "      封面: 00:05 的画面\n")) << c.outcome.out;
    // The frame, the sound, then the frame added to the finished file.
    EXPECT_EQ(countOf(c.log, "--end--"), 3) << c.log;
    EXPECT_TRUE(contains(c.log, "-skip_frame\nnokey\n")) << c.log;
    EXPECT_TRUE(contains(c.log, "-map\n0:a\n-map\n1:0\n-c:v\ncopy\n-disposition:v:0\nattached_pic\n")) << c.log;
    EXPECT_EQ(readFile(dir / "clip.m4a"), std::string(4096, 'm'));
}

}  // namespace
