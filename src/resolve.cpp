/*
 * Settles which ffmpeg the tool runs, trying in turn the path the user gave, one that findFFmpeg
 * finds, the embedded copy and a download the user agrees to. The first that succeeds ends the
 * search. The result holds a path with 0, or an empty path with 1 once the reason or the help has
 * been printed.
 */
#include "resolve.h"

#include "console.h"
#include "download.h"
#include "ffmpeg_locate.h"
#include "fs.h"
#include "names.h"
#include "paths.h"
#include "text.h"

namespace {

// Surrounding white space, then surrounding double quotes; spaces inside
// the quotes stay.
std::string cleanExplicitPath(std::string_view typed) {
    // White space goes first, or a quote behind a blank would not be at the end and would stay.
    // Text of nothing but quotes becomes empty, which resolveFFmpeg takes as no path given.
    std::string_view p = trimSpace(typed);
    while (!p.empty() && p.front() == '"') p.remove_prefix(1);
    while (!p.empty() && p.back() == '"') p.remove_suffix(1);
    return std::string(p);
}

void printOffer() {
    const std::string exe(ffmpegFileName);
    const std::string tool(programFileName);
    stdConsole.Print("\n转换需要 ffmpeg。两种做法：\n"
                     "  1) 现在自动下载（约 100 MB，需要联网）；\n"
                     "  2) 自己把 " + exe + " 放到 " + tool + " 同一目录。\n");
}

resolvedFFmpeg giveUp(bool noPause) {
    printMissingFFmpegHelp();
    pauseIfNeeded(noPause);
    return {{}, 1};
}

}  // namespace

void printMissingFFmpegHelp() {
    const std::string exe(ffmpegFileName);
    const std::string tool(programFileName);
    const auto& sources = downloadSources();
    std::string text = "\n需要 " + exe + " 才能转换，任选一种：\n"
                       "  1) 把 " + exe + " 放到 " + tool + " 同一目录，然后重新运行；\n";
    // This test also guards front() below, which needs at least one source.
    if (sources.empty()) {
        text += "  2) 用系统的软件包管理器安装 ffmpeg（例如 apt install ffmpeg 或 brew install ffmpeg）；\n";
    } else {
        text += "  2) 下载 " + sources.front().archiveUrl + "，\n"
                "     解压后把 " + joinPath("bin", exe) + " 复制到 " + tool + " 旁边；\n";
    }
    text += "  3) 用 -ffmpeg <路径> 指定 " + exe + " 的位置。\n";
    stdConsole.Print(text);
}

resolvedFFmpeg resolveFFmpeg(std::string_view explicitPath, bool noPause) {
    std::string p = cleanExplicitPath(explicitPath);
    if (!p.empty()) {
        if (statIsFile(p)) return {p, 0};
        // A wrong explicit path is final: searching on could run a different ffmpeg from the one
        // asked for.
        sayColor(colorRed, "错误: 指定的 ffmpeg 不存在: %s", p.c_str());
        return {{}, 1};
    }
    if (auto found = findFFmpeg()) return {*found, 0};
    if (auto written = materializeEmbedded()) {
        sayColor(colorGreen, "[OK] 已释放内置 ffmpeg: %s", written->c_str());
        stdConsole.Print("\n");
        return {*written, 0};
    }

    const std::string exe(ffmpegFileName);
    sayColor(colorYellow, "[提示] 没有找到 %s。", exe.c_str());
    // Without sources there is nothing to offer: straight to the help.
    if (downloadSources().empty()) return giveUp(noPause);
    printOffer();
    // Without a terminal no question is asked and nothing is downloaded.
    if (!stdConsole.IsTerminal()) {
        printMissingFFmpegHelp();
        return {{}, 1};
    }

    const std::string dir = ffmpegInstallDir();
    if (!askYesNo(formatText("现在下载 ffmpeg 到 %s 吗？[Y/n] ", dir.c_str()), true)) return giveUp(noPause);
    auto downloaded = downloadFFmpeg(dir, downloadSources());
    // Runs on success and failure alike, before either result message is printed.
    clearDownloadLine();
    if (!downloaded) {
        sayColor(colorRed, "[失败] 下载 ffmpeg 出错: %s", downloaded.error().c_str());
        return giveUp(noPause);
    }
    sayColor(colorGreen, "[OK] ffmpeg 已就绪: %s", downloaded->c_str());
    stdConsole.Print("\n");
    return {*downloaded, 0};
}
