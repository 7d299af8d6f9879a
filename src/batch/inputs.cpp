#include "batch/inputs.h"

#include <optional>

#include "batch/folder_inputs.h"
#include "screen/console.h"
#include "screen/dialog.h"
#include "screen/usage.h"

namespace {

// Folders give way to the videos in them; what could not be read is told now.
CollectedInputs withFoldersExpanded(const std::vector<std::string>& entries, bool fromDialog) {
    ExpandedInputs expanded = expandFolders(entries);
    for (const std::string& folder : expanded.emptyFolders) {
        sayColor(colorYellow, "[提示] 文件夹里没有视频文件: %s", folder.c_str());
    }
    for (const std::string& why : expanded.unreadable) sayColor(colorRed, "错误: 无法读取文件夹: %s", why.c_str());
    return {std::move(expanded.entries), std::move(expanded.below), fromDialog,
            static_cast<int>(expanded.unreadable.size())};
}

}  // namespace

std::expected<CollectedInputs, ExitCode> collectInputs(const std::vector<std::string>& args, bool noPause) {
    if (!args.empty()) return withFoldersExpanded(args, false);
    if (!stdConsole.isTerminal()) {
        printUsage();
        return std::unexpected(ExitCode::refused);
    }
    if (std::optional<std::string> why = dialogUnavailable()) {
        sayColor(colorYellow, "[提示] %s", why->c_str());
        printUsage();
        return std::unexpected(ExitCode::refused);
    }
    sayLine("没有指定文件，请在弹出的窗口里选择要转换的视频...");
    auto picked = pickVideoFiles();
    if (!picked && picked.error().couldNotOpen) {
        sayColor(colorYellow, "[提示] 文件选择框打不开（%s），请在命令行里指定要转换的视频文件",
                 picked.error().text.c_str());
        printUsage();
        return std::unexpected(ExitCode::refused);
    }
    if (!picked) {
        sayColor(colorRed, "错误: %s", picked.error().text.c_str());
        pauseIfNeeded(noPause);
        return std::unexpected(ExitCode::failure);
    }
    if (picked->empty()) {
        sayLine("已取消，没有选择任何文件。");
        pauseIfNeeded(noPause);
        return std::unexpected(ExitCode::refused);
    }
    return withFoldersExpanded(*picked, true);
}
