/*
 * Takes the files from the arguments or, on a terminal, from a dialog; the second value returned
 * is 0 with files, 1 when the dialog fails and 2 when none were given or picked.
 */
#include "inputs.h"

#include "console.h"
#include "dialog.h"
#include "usage.h"

collectedInputs collectInputs(const std::vector<std::string>& args, bool noPause) {
    if (!args.empty()) return {args, 0, false};
    if (!stdConsole.IsTerminal()) {
        printUsage();
        return {{}, 2, false};
    }
    sayLine("没有指定文件，请在弹出的窗口里选择要转换的视频...");
    auto picked = pickVideoFiles();
    if (!picked) {
        sayColor(colorRed, "错误: %s", picked.error().c_str());
        pauseIfNeeded(noPause);
        return {{}, 1, false};
    }
    if (picked->empty()) {
        sayLine("已取消，没有选择任何文件。");
        pauseIfNeeded(noPause);
        return {{}, 2, false};
    }
    return {std::move(*picked), 0, true};
}
