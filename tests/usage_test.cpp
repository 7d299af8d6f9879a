#include "usage.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "captured_console.h"

#include <string>
#include <vector>

#include "console.h"
#include "formatting.h"
#include "names.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "output ends without a line break";
    return lines;
}

// Display columns before the description: up to the end of the last run of
// two or more spaces.
int descriptionColumn(const std::string& line) {
    std::size_t run = line.rfind("  ");
    std::size_t end = line.find_first_not_of(' ', run);
    return dispWidth(line.substr(0, end));
}

std::vector<std::string> printedUsage() {
    capturedConsole console(false);
    printUsage();
    return linesOf(console.take());
}

TEST(Usage, PrintsTheTwentyLines) {
    const std::string program(programFileName);
    std::vector<std::string> lines = printedUsage();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "sorbelitune 1.0.0 —— 把视频里的音轨转成 .m4a（等价于 tolvane.sh）");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "用法:");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "选项:");
    EXPECT_EQ(lines[10], "  -b, -bitrate <码率>  音频码率，默认 128k（如 64k / 192k / 256k）");
    EXPECT_EQ(lines[11], "  -o, -output  <文件>  指定输出文件（仅单个输入时有效）");
    EXPECT_EQ(lines[12], "  -d, -outdir  <目录>  指定输出目录");
    EXPECT_EQ(lines[13], "  -j, -jobs    <数量>  同时转换的文件数，默认等于 CPU 核数");
    EXPECT_EQ(lines[14], "  -ffmpeg      <路径>  指定 " + std::string(ffmpegFileName));
    EXPECT_EQ(lines[15], "  -v, -verbose         打印 ffmpeg 完整日志");
    EXPECT_EQ(lines[16], "  -no-pause            结束后不等待回车");
    EXPECT_EQ(lines[17], "  -version             显示版本");
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], "默认执行的命令: ffmpeg -y -i 输入.mov -vn -c:a aac -b:a 128k -f mp4 输出.m4a");

    // The ways of starting name this system's executable and keep their columns.
    struct startLine {
        std::string head;
        std::string description;
        int column;
    };
    const std::vector<startLine> starts = {
        {"  " + program, "弹出文件选择框，选视频后转换", 40},
        {"  " + program + " <视频> [输出.m4a]", "转换单个文件（与 tolvane.sh 一致）", 42},
        {"  " + program + " <视频1> <视频2> ...", "批量转换，输出到源文件旁边", 42},
        {"  把视频拖到 " + program + " 图标上", "同样可以转换", 42},
    };
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::string& line = lines[4 + i];
        const startLine& s = starts[i];
        ASSERT_GT(s.column, dispWidth(s.head));
        EXPECT_EQ(line, s.head + std::string(s.column - dispWidth(s.head), ' ') + s.description);
        EXPECT_EQ(descriptionColumn(line), s.column) << line;
    }
    for (std::size_t i = 10; i <= 17; ++i) EXPECT_EQ(descriptionColumn(lines[i]), 23) << lines[i];
}

TEST(Usage, ThisSystemsNames) {
#ifdef _WIN32
    EXPECT_EQ(printedUsage()[4], "  sorbelitune.exe                       弹出文件选择框，选视频后转换");
#else
    std::vector<std::string> lines = printedUsage();
    EXPECT_EQ(lines[4], "  sorbelitune                           弹出文件选择框，选视频后转换");
    EXPECT_EQ(lines[7], "  把视频拖到 sorbelitune 图标上           同样可以转换");
    EXPECT_EQ(lines[14], "  -ffmpeg      <路径>  指定 ffmpeg");
#endif
}

TEST(Banner, PrintsTheSixLines) {
    capturedConsole console(false);
    printBanner("/usr/bin/ffmpeg", "128k", 3);
    const std::string rule(60, '-');
    EXPECT_EQ(linesOf(console.take()),
              (std::vector<std::string>{rule, " sorbelitune 1.0.0", " ffmpeg : /usr/bin/ffmpeg",
                                        " 码率   : 128k AAC    待转文件: 3 个", rule, ""}));
}

TEST(Banner, LongPathIsPrintedWholeAndColonsLineUp) {
    capturedConsole console(false);
    const std::string longPath = "C:\\Users\\某某\\AppData\\Local\\" + std::string(200, 'x') + "\\ffmpeg.exe";
    printBanner(longPath, "192k", 12);
    std::vector<std::string> lines = linesOf(console.take());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], " ffmpeg : " + longPath);
    EXPECT_EQ(lines[3], " 码率   : 192k AAC    待转文件: 12 个");
    EXPECT_EQ(dispWidth(lines[2].substr(0, lines[2].find(':'))), dispWidth(lines[3].substr(0, lines[3].find(':'))));
}

}  // namespace
