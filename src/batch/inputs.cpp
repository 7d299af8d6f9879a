/*
 * Builds the batch's input list from the arguments or from a dialog, and passes either through
 * withFoldersExpanded. Arguments win, and the dialog is then never touched. Without them the steps
 * run from canAsk to unavailable to pick, and each early return has told the user something before
 * it gives an exit code.
 */
#include "batch/inputs.h"

#include <optional>

#include "base/formatting.h"
#include "batch/folder_inputs.h"

namespace {

// Folders give way to the videos in them; what could not be read is told now.
CollectedInputs withFoldersExpanded(const std::vector<std::string>& entries, bool fromDialog, Reporter& reporter) {
    ExpandedInputs expanded = expandFolders(entries);
    for (const std::string& folder : expanded.emptyFolders) {
        reporter.line(Tone::notice, "[提示] 文件夹里没有视频文件: " + folder);
    }
    for (const std::string& why : expanded.unreadable) reporter.line(Tone::error, "错误: 无法读取文件夹: " + why);
    // Unreadable folders do not end the batch: they are counted as failures, and the entries that
    // were gathered still go on.
    return {std::move(expanded.entries), std::move(expanded.below), fromDialog,
            static_cast<int>(expanded.unreadable.size())};
}

}  // namespace

std::expected<CollectedInputs, ExitCode> collectInputs(const std::vector<std::string>& args, BatchReporter& reporter,
                                                       FileDialog& dialog) {
    if (!args.empty()) return withFoldersExpanded(args, false, reporter);
    if (!reporter.canAsk()) {
        reporter.showUsage();
        return std::unexpected(ExitCode::refused);
    }
    if (std::optional<std::string> why = dialog.unavailable()) {
        reporter.line(Tone::notice, "[提示] " + *why);
        reporter.showUsage();
        return std::unexpected(ExitCode::refused);
    }
    reporter.line(Tone::plain, "没有指定文件，请在弹出的窗口里选择要转换的视频...");
    auto picked = dialog.pick(videoExtensions);
    // Must come before the plain !picked test below, which is true for this error too and would
    // end the run as a failure without showing the usage.
    if (!picked && picked.error().couldNotOpen) {
        reporter.line(Tone::notice, formatText("[提示] 文件选择框打不开（%s），请在命令行里指定要转换的视频文件",
                                               picked.error().text.c_str()));
        reporter.showUsage();
        return std::unexpected(ExitCode::refused);
    }
    if (!picked) {
        reporter.line(Tone::error, "错误: " + picked.error().text);
        reporter.pauseBeforeExit();
        return std::unexpected(ExitCode::failure);
    }
    // Cancelling arrives as a successful pick with an empty list, not as an error.
    if (picked->empty()) {
        reporter.line(Tone::plain, "已取消，没有选择任何文件。");
        reporter.pauseBeforeExit();
        return std::unexpected(ExitCode::refused);
    }
    return withFoldersExpanded(*picked, true, reporter);
}
