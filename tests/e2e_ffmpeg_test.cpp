// The built tool with the real FFmpeg on clips the tests make.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tool_runner.h"

namespace {

const std::string ffmpeg = "/usr/bin/ffmpeg";

std::string probe(const std::string& file, const std::string& entries) {
    return runProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", entries, "-of",
                                           "default=noprint_wrappers=1", file})
        .out;
}

class RealFFmpeg : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fileExists(ffmpeg)) GTEST_SKIP() << "no ffmpeg";
    }
    scratchDir dir;
};

TEST_F(RealFFmpeg, ConvertsToAacInMp4AtTheAskedBitRate) {
    std::string clip = dir / "我的 视频.mov";
    std::string other = dir / "clip two.mkv";
    ASSERT_TRUE(makeClip(clip, 3));
    ASSERT_TRUE(makeClip(other, 2));
    runOutcome r = runTool({"-ffmpeg", ffmpeg, "-b", "96k", clip, other});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("完成: 2 个文件全部转换成功。"), std::string::npos);
    for (const std::string& out : {dir / "我的 视频.m4a", dir / "clip two.m4a"}) {
        EXPECT_EQ(probe(out, "stream=codec_name,codec_type"), "codec_name=aac\ncodec_type=audio\n") << out;
        EXPECT_NE(probe(out, "format=format_name").find("mp4"), std::string::npos);
        std::string rate = probe(out, "stream=bit_rate");
        long bps = std::stol(rate.substr(rate.find('=') + 1));
        EXPECT_GT(bps, 60000);
        EXPECT_LT(bps, 110000);
        EXPECT_FALSE(fileExists(out + ".part"));
    }
}

TEST_F(RealFFmpeg, AFailedRerunLeavesTheEarlierOutputByteForByte) {
    std::string clip = dir / "a.mov";
    ASSERT_TRUE(makeClip(clip, 20));
    ASSERT_EQ(runTool({"-ffmpeg", ffmpeg, clip}).exitCode, 0);
    const std::string earlier = readFile(dir / "a.m4a");
    ASSERT_GT(earlier.size(), 100'000u);
    // FFmpeg inherits a file-size limit, as on a disk that fills up mid-run.
    runSettings full;
    full.fileSizeLimit = 40'000;
    runOutcome r = runTool({"-ffmpeg", ffmpeg, "-b", "192k", clip}, full);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("      [失败] "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" -f mp4 " + dir / "a.m4a\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".part"), std::string::npos) << r.out;
    EXPECT_TRUE(readFile(dir / "a.m4a") == earlier);
    EXPECT_FALSE(fileExists(dir / "a.m4a.part"));
}

TEST_F(RealFFmpeg, AFailedMiddleJobLeavesNothingUnderItsName) {
    std::string first = dir / "first.mov", last = dir / "last.mkv";
    ASSERT_TRUE(makeClip(first, 1));
    ASSERT_TRUE(makeClip(last, 1));
    std::string middle = dir.file("middle.mp4", "not a video at all");
    runOutcome r = runTool({"-ffmpeg", ffmpeg, first, middle, last});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("完成: 成功 2 个，失败 1 个。"), std::string::npos) << r.out;
    EXPECT_GT(readFile(dir / "first.m4a").size(), 1000u);
    EXPECT_GT(readFile(dir / "last.m4a").size(), 1000u);
    EXPECT_FALSE(fileExists(dir / "middle.m4a"));
    EXPECT_FALSE(fileExists(dir / "middle.m4a.part"));
}

TEST_F(RealFFmpeg, VideoWithoutSoundIsExplained) {
    std::string clip = dir / "silent.mp4";
    ASSERT_TRUE(makeClip(clip, 1, false));
    runOutcome r = runTool({"-ffmpeg", ffmpeg, clip});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("      [失败] 源文件里没有音轨，没有可转换的音频\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      命令: ffmpeg -hide_banner -nostdin -y -i " + clip), std::string::npos);
    EXPECT_NE(r.out.find("      | "), std::string::npos);
}

TEST_F(RealFFmpeg, MissingOutputFolderIsExplained) {
    std::string clip = dir / "a.mov";
    ASSERT_TRUE(makeClip(clip, 1));
    runOutcome r = runTool({"-ffmpeg", ffmpeg, "-d", dir / "no such folder", clip});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("      [失败] 找不到输入文件或输出目录不存在\n"), std::string::npos) << r.out;
}

TEST_F(RealFFmpeg, OutputFolderWithoutWritePermissionIsExplained) {
    ASSERT_TRUE(makeClip(dir / "a.mov", 1));
    const std::string readOnly = dir.dir("read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // Root may write anywhere, so then the tool runs as nobody, from inside
    // the scratch folder: only that folder has to be open to nobody.
    runSettings settings{.cwd = dir.path};
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        settings.userId = 65534;
        if (runTool({"-version"}, settings).exitCode != 0) GTEST_SKIP() << "nobody cannot run the built tool here";
    }
    runOutcome r = runTool({"-ffmpeg", ffmpeg, "-d", "read-only", "a.mov"}, settings);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("      [失败] 没有权限写入输出目录\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(readOnly + "/a.m4a"));
}

}  // namespace
