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
    }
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

TEST_F(RealFFmpeg, NamesFFmpegWouldTakeForOptionsOrProtocolsAreConverted) {
    struct nameCase {
        std::vector<std::string> args;
        std::string input;
        std::string output;
    };
    const std::vector<nameCase> cases = {
        {{"--", "-v.mp4"}, "-v.mp4", "-v.m4a"},
        {{"Ep1: Intro.mp4"}, "Ep1: Intro.mp4", "Ep1: Intro.m4a"},
        {{"2024-01-01T12:30:00.mp4"}, "2024-01-01T12:30:00.mp4", "2024-01-01T12:30:00.m4a"},
        {{"-d", "-out", "--", "-v.mp4"}, "-v.mp4", "-out/-v.m4a"},
        {{"-o", "pipe:1", "clip.mp4"}, "clip.mp4", "pipe:1"},
    };
    for (const nameCase& c : cases) {
        ASSERT_TRUE(makeClip(dir / c.input, 1));
        std::vector<std::string> args{"-ffmpeg", ffmpeg};
        args.insert(args.end(), c.args.begin(), c.args.end());
        runOutcome r = runTool(args, {.cwd = dir.path});
        EXPECT_EQ(r.exitCode, 0) << c.input << "\n" << r.out;
        // Every line the user reads keeps the path as planned.
        EXPECT_NE(r.out.find("      -> " + c.output + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("完成: " + c.output + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(probe(dir / c.output, "stream=codec_name"), "codec_name=aac\n") << c.output;
    }
}

TEST_F(RealFFmpeg, MissingOutputFolderIsExplained) {
    std::string clip = dir / "a.mov";
    ASSERT_TRUE(makeClip(clip, 1));
    runOutcome r = runTool({"-ffmpeg", ffmpeg, "-o", dir / "no such folder/a.m4a", clip});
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
