/*
 * Builds the help text and sends it out through sayLine, one call per line, so the order of the
 * calls is the order on screen. Rows that contain the program's name pass through padToColumn,
 * which measures them at run time; the option rows carry spaces typed by hand.
 */
#include "screen/usage.h"

#include <string>

#include "base/formatting.h"
#include "base/names.h"
#include "screen/console.h"
#include "system/send_to.h"

namespace {

// The executable's name differs per system, so the descriptions are put in
// their column by display width rather than by a fixed run of spaces.
std::string padToColumn(std::string text, int column) {
    int width = dispWidth(text);
    // The body runs before the test, so at least one space separates text from its description,
    // even when the text already reaches the column. A width of 10 and a column of 40 give 30
    // spaces.
    do {
        text += ' ';
    } while (++width < column);
    return text;
}

}  // namespace

void printUsage() {
    const std::string program(programFileName);
    const std::string version = std::string(programName) + " " + std::string(programVersion);
    sayLine("");
    sayLine(version + " —— 把视频里的音轨转成 .m4a");
    sayLine("");
    sayLine("用法:");
    sayLine(padToColumn("  " + program, 40) + "弹出文件选择框，选视频后转换");
    sayLine(padToColumn("  " + program + " <视频> [输出.m4a]", 42) + "转换单个文件");
    sayLine(padToColumn("  " + program + " <视频1> <视频2> ...", 42) + "批量转换，输出到源文件旁边");
    sayLine(padToColumn("  把视频拖到 " + program + " 图标上", 42) + "同样可以转换");
    sayLine("");
    sayLine("选项:");
    // The placeholders in these rows are two wide characters each, so fixed spaces suffice; a
    // longer one needs its row's spaces counted again.
    sayLine("  -b, -bitrate <码率>  音频码率，默认 128k（如 64k / 192k / 256k）");
    sayLine("  -o, -output  <文件>  指定输出文件（仅单个输入时有效）");
    sayLine("  -d, -outdir  <目录>  指定输出目录");
    sayLine("  -j, -jobs    <数量>  同时转换的文件数，默认等于 CPU 核数（机械硬盘上为 1）");
    sayLine("  -y, -overwrite       输出文件已存在时直接替换，不再询问");
    sayLine("  -n, -skip            输出文件已存在时跳过这个文件，不再询问");
    sayLine("  -a, -track   <音轨>  转换哪条音轨：序号（如 2）或语言（如 jpn / jpn,chi）");
    sayLine("  -c, -copy            音轨已是 AAC 时直接复制，不重新编码");
    sayLine("  -m, -music           整理成音乐：加封面、标题、专辑和曲目号");
    sayLine("  -s, -split           有章节的视频按章节分成多个文件");
    sayLine("  -ffmpeg      <路径>  指定 " + std::string(ffmpegFileName));
    sayLine("  -v, -verbose         打印 ffmpeg 完整日志");
    sayLine("  -no-pause            结束后不等待回车");
    sayLine("  -version             显示版本");
    if (sendToMenuOffered) {
        sayLine("  -sendto              把本工具加入右键的“发送到”菜单");
        sayLine("  -sendto-remove       从“发送到”菜单里去掉本工具");
    }
    sayLine("");
    sayLine("默认执行的命令: ffmpeg -y -i 输入.mov -vn -c:a aac -b:a 128k -f mp4 输出.m4a");
}
