#include "resolve.h"

#include "console.h"
#include "fs.h"
#include "names.h"
#include "text.h"

namespace {

// Surrounding white space, then surrounding double quotes; spaces inside
// the quotes stay.
std::string cleanExplicitPath(std::string_view typed) {
    std::string_view p = trimSpace(typed);
    while (!p.empty() && p.front() == '"') p.remove_prefix(1);
    while (!p.empty() && p.back() == '"') p.remove_suffix(1);
    return std::string(p);
}

}  // namespace

void printMissingFFmpegHelp() {
    std::string exe(ffmpegFileName);
    std::string tool(programFileName);
    sayLine("");
    sayLine("需要 " + exe + " 才能转换，任选一种：");
    sayLine("  1) 把 " + exe + " 放到 " + tool + " 同一目录，然后重新运行；");
    sayLine("  2) 用系统的软件包管理器安装 ffmpeg（例如 apt install ffmpeg 或 brew install ffmpeg）；");
    sayLine("  3) 用 -ffmpeg <路径> 指定 " + exe + " 的位置。");
}

resolvedFFmpeg resolveFFmpeg(std::string_view explicitPath, bool noPause) {
    std::string p = cleanExplicitPath(explicitPath);
    if (!p.empty()) {
        if (statIsFile(p)) return {p, 0};
        sayColor(colorRed, "错误: 指定的 ffmpeg 不存在: %s", p.c_str());
        return {{}, 1};
    }
    if (auto found = searchPath(ffmpegFileName)) return {*found, 0};
    std::string exe(ffmpegFileName);
    sayColor(colorYellow, "[提示] 没有找到 %s。", exe.c_str());
    printMissingFFmpegHelp();
    pauseIfNeeded(noPause);
    return {{}, 1};
}
