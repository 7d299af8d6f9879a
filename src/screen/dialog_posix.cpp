// The file-open dialog on a desktop without the Windows one: zenity, or
// kdialog when zenity is absent, run as a child with an argument vector.
#include "base/formatting.h"
#include "screen/dialog.h"
#include "system/fs.h"
#include "system/process.h"

namespace {

constexpr std::string_view noDialogProgram = "没有文件选择框程序（需要 zenity 或 kdialog），请在命令行里指定视频文件";
constexpr std::string_view noDisplay = "没有图形界面，无法显示文件选择框，请在命令行里指定要转换的视频文件";

struct DialogRun {
    int status = -1;
    std::string out;
};

// The dialog starts like FFmpeg does (default signals, no stray
// descriptors), with its standard output captured instead.
std::expected<DialogRun, std::string> runDialog(const std::string& program, const std::vector<std::string>& args) {
    auto child = startChild(program, args, ChildPipe::standardOutput);
    if (!child) return std::unexpected(child.error());
    DialogRun run;
    char buffer[4096];
    long n;
    while ((n = child->readPipe(buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    ChildExit exit = child->wait();
    run.status = exit.exitCode ? static_cast<int>(*exit.exitCode) : -1;
    return run;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string patternsSeparatedBySpaces() {
    std::string patterns(videoFilterPatterns);
    for (char& c : patterns) {
        if (c == ';') c = ' ';
    }
    return patterns;
}

std::vector<std::string> zenityArgs() {
    return {"--file-selection",
            "--multiple",
            "--separator=\n",
            "--title=" + std::string(dialogTitle),
            "--file-filter=" + std::string(videoFilterName) + " | " + patternsSeparatedBySpaces(),
            "--file-filter=" + std::string(allFilesName) + " | *"};
}

std::vector<std::string> kdialogArgs() {
    std::string filter =
        patternsSeparatedBySpaces() + "|" + std::string(videoFilterName) + "\n*|" + std::string(allFilesName);
    return {"--title", std::string(dialogTitle), "--getopenfilename", "--multiple", "--separate-output", ".", filter};
}

bool haveDisplay() {
    auto nonEmpty = [](const char* name) {
        auto value = getEnv(name);
        return value && !value->empty();
    };
    return nonEmpty("DISPLAY") || nonEmpty("WAYLAND_DISPLAY");
}

}  // namespace

std::optional<std::string> dialogUnavailable() {
    if (!searchPath("zenity") && !searchPath("kdialog")) return std::string(noDialogProgram);
    if (!haveDisplay()) return std::string(noDisplay);
    return std::nullopt;
}

std::expected<std::vector<std::string>, std::string> pickVideoFiles() {
    std::string program;
    std::vector<std::string> args;
    if (auto zenity = searchPath("zenity")) {
        program = *zenity;
        args = zenityArgs();
    } else if (auto kdialog = searchPath("kdialog")) {
        program = *kdialog;
        args = kdialogArgs();
    } else {
        return std::unexpected(std::string(noDialogProgram));
    }
    if (!haveDisplay()) {
        return std::unexpected(std::string(noDisplay));
    }
    auto run = runDialog(program, args);
    if (!run) return std::unexpected(run.error());
    if (run->status == 0) return splitLines(run->out);
    if (run->status == 1) return std::vector<std::string>{};
    return std::unexpected(formatText("文件选择框返回错误 0x%X", static_cast<unsigned>(run->status)));
}
