// The file-open dialog on a desktop without the Windows one: zenity, or
// kdialog when zenity is absent, run as a child with an argument vector.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/formatting.h"
#include "base/paths.h"
#include "base/text.h"
#include "screen/dialog.h"
#include "system/fs.h"
#include "system/process.h"

namespace {

constexpr std::string_view noDialogProgram = "没有文件选择框程序（需要 zenity 或 kdialog），请在命令行里指定视频文件";
constexpr std::string_view noDisplay = "没有图形界面，无法显示文件选择框，请在命令行里指定要转换的视频文件";

struct DialogRun {
    int status = -1;
    std::string out;
    std::string errors;  // what it wrote on standard error
};

// Reads both pipes to their ends, whichever has something, so that a dialog
// that writes much on one never waits on the other.
void readBoth(const ChildProcess& child, std::string& out, std::string& errors) {
    pollfd pipes[2] = {{child.pipeFd, POLLIN, 0}, {child.errorPipeFd, POLLIN, 0}};
    std::string* into[2] = {&out, &errors};
    char buffer[4096];
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (::poll(pipes, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
            ssize_t n = ::read(pipes[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                pipes[i].fd = -1;  // poll passes over a negative one
                continue;
            }
            into[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
}

// The dialog starts like FFmpeg does (default signals, no stray
// descriptors), with its standard output and standard error captured.
std::expected<DialogRun, std::string> runDialog(const std::string& program, const std::vector<std::string>& args) {
    auto child = startChild(program, args, ChildPipe::standardOutputAndError);
    if (!child) return std::unexpected(child.error());
    DialogRun run;
    readBoth(*child, run.out, run.errors);
    ChildExit exit = child->wait();
    run.status = exit.exitCode ? static_cast<int>(*exit.exitCode) : -1;
    return run;
}

// GLib's decoration before a message: "(zenity:4321): Gtk-WARNING **: 00:15:02.123: ".
std::string_view withoutLogDecoration(std::string_view line) {
    const std::size_t stars = line.rfind("**: ");
    if (stars == std::string_view::npos) return line;
    line.remove_prefix(stars + 4);
    const std::size_t colon = line.find(": ");
    const bool stamped = colon != std::string_view::npos &&
                         line.substr(0, colon).find_first_not_of("0123456789:.") == std::string_view::npos;
    if (stamped) line.remove_prefix(colon + 2);
    return line;
}

// A dialog that could not open its window says so about its display
// ("cannot open display: :99", Qt's "could not connect to display"); a
// cancel says nothing of the kind. The line that says it, as the program's
// own words.
std::optional<std::string> displayFailure(std::string_view errors) {
    while (!errors.empty()) {
        const std::size_t end = errors.find('\n');
        std::string_view line = trimSpace(errors.substr(0, end));
        if (toLower(line).find("display") != std::string::npos) return std::string(withoutLogDecoration(line));
        if (end == std::string_view::npos) break;
        errors.remove_prefix(end + 1);
    }
    return std::nullopt;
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

std::vector<std::string> zenityArgs(std::span<const std::string_view> extensions) {
    return {"--file-selection",
            "--multiple",
            "--separator=\n",
            "--title=" + std::string(dialogTitle),
            "--file-filter=" + std::string(videoFilterName) + " | " + filterPatterns(extensions, ' '),
            "--file-filter=" + std::string(allFilesName) + " | *"};
}

std::vector<std::string> kdialogArgs(std::span<const std::string_view> extensions) {
    std::string filter =
        filterPatterns(extensions, ' ') + "|" + std::string(videoFilterName) + "\n*|" + std::string(allFilesName);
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

std::expected<std::vector<std::string>, DialogFailure> pickVideoFiles(std::span<const std::string_view> extensions) {
    std::string program;
    std::vector<std::string> args;
    if (auto zenity = searchPath("zenity")) {
        program = *zenity;
        args = zenityArgs(extensions);
    } else if (auto kdialog = searchPath("kdialog")) {
        program = *kdialog;
        args = kdialogArgs(extensions);
    } else {
        return std::unexpected(std::string(noDialogProgram));
    }
    if (!haveDisplay()) {
        return std::unexpected(std::string(noDisplay));
    }
    auto run = runDialog(program, args);
    if (!run) return std::unexpected(run.error());
    if (run->status == 0) return splitLines(run->out);
    if (auto words = displayFailure(run->errors)) {
        return std::unexpected(DialogFailure(baseName(program) + ": " + *words, true));
    }
    if (run->status == 1) return std::vector<std::string>{};
    return std::unexpected(formatText("文件选择框返回错误 0x%X", static_cast<unsigned>(run->status)));
}
