/*
 * Checks how the paths to convert are gathered: from the arguments, or from a file dialog when
 * there are none and someone is there to answer. collectInputs gets a recording reporter and a
 * scripted dialog, so a test sees which lines were said, in what order, and whether the dialog was
 * opened. It gives the paths on success, and otherwise the exit code the run is to end with.
 */
#include "batch/inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch/folder_inputs.h"

#include "recording_reporter.h"
#include "tool_runner.h"

namespace {

using Said = std::vector<std::string>;

// A file dialog that gives what the test scripts and keeps what it was asked.
struct ScriptedDialog final : FileDialog {
    std::optional<std::string> why;  // what unavailable gives
    // The default, an empty list, stands for a cancelled dialog.
    std::expected<std::vector<std::string>, Failure> answer = std::vector<std::string>{};
    std::vector<std::string> offered;  // the extensions of its filter
    int shown = 0;

    std::optional<std::string> unavailable() override { return why; }
    std::expected<std::vector<std::string>, Failure> pick(std::span<const std::string_view> extensions) override {
        ++shown;
        // Copied into strings, so the comparison after the call does not depend on what the views
        // point at.
        offered.assign(extensions.begin(), extensions.end());
        return answer;
    }
};

TEST(CollectInputs, ArgumentsAreTakenAndFoldersOpened) {
    ScratchDir dir;
    dir.file("show/b.mp4");
    dir.file("show/a.mkv");
    dir.file("empty/notes.txt");
    RecordingReporter reporter;
    ScriptedDialog dialog;
    auto got = collectInputs({"x.mov", dir / "show", dir / "empty"}, reporter, dialog);
    ASSERT_TRUE(got);
    // show/b.mp4 is made first but comes second, as a folder's videos are given in name order. The
    // test makes no x.mov: a path named directly is passed on all the same.
    EXPECT_EQ(got->paths, (std::vector<std::string>{"x.mov", dir / "show/a.mkv", dir / "show/b.mp4"}));
    // The path inside the opened folder, empty for a file named directly.
    EXPECT_EQ(got->below, (std::vector<std::string>{"", "a.mkv", "b.mp4"}));
    EXPECT_FALSE(got->fromDialog);
    // A folder without videos earns a notice but is not counted as a failure.
    EXPECT_EQ(got->failures, 0);
    EXPECT_EQ(reporter.take(), Said{said(Tone::notice, "[提示] 文件夹里没有视频文件: " + dir / "empty")});
    EXPECT_EQ(dialog.shown, 0);
}

TEST(CollectInputs, WithNoOneToAskTheUsageInsteadOfTheDialog) {
    RecordingReporter reporter;
    reporter.someoneThere = false;
    ScriptedDialog dialog;
    auto got = collectInputs({}, reporter, dialog);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ExitCode::refused);
    EXPECT_EQ(reporter.take(), Said{"usage"}) << "no pause: the command is to be typed again";
    EXPECT_EQ(dialog.shown, 0);
}

TEST(CollectInputs, EachWayTheDialogEndsIsSaidAndEndsTheRunAsBefore) {
    const std::string asking = said(Tone::plain, "没有指定文件，请在弹出的窗口里选择要转换的视频...");
    // A reason in why means the dialog must not be shown at all. The flag in failure decides the
    // rest: true ends in a notice, the usage and refused, false in an error, a pause and failure.
    struct Ending {
        const char* name;
        std::optional<std::string> why;
        FileDialog::Failure failure;
        ExitCode code;
        Said lines;
        int shown;
    } cases[] = {
        {"none to show",
         "没有图形界面，无法显示文件选择框，请在命令行里指定要转换的视频文件",
         {},
         ExitCode::refused,
         {said(Tone::notice, "[提示] 没有图形界面，无法显示文件选择框，请在命令行里指定要转换的视频文件"), "usage"},
         0},
        {"its window not opened",
         std::nullopt,
         {"zenity: cannot open display: :99", true},
         ExitCode::refused,
         {asking,
          said(Tone::notice,
               "[提示] 文件选择框打不开（zenity: cannot open display: :99），请在命令行里指定要转换的视频文件"),
          "usage"},
         1},
        {"failed",
         std::nullopt,
         {"文件选择框返回错误 0x5", false},
         ExitCode::failure,
         {asking, said(Tone::error, "错误: 文件选择框返回错误 0x5"), "pause"},
         1},
        {"cancelled",
         std::nullopt,
         {},
         ExitCode::refused,
         {asking, said(Tone::plain, "已取消，没有选择任何文件。"), "pause"},
         1},
    };
    for (const Ending& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReporter reporter;
        ScriptedDialog dialog;
        dialog.why = c.why;
        // Rows without a failure text keep the empty answer, which is how the last one cancels.
        if (!c.failure.text.empty()) dialog.answer = std::unexpected(c.failure);
        auto got = collectInputs({}, reporter, dialog);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.code);
        EXPECT_EQ(reporter.take(), c.lines);
        EXPECT_EQ(dialog.shown, c.shown);
    }
}

TEST(CollectInputs, TheDialogOffersTheVideosAndItsFoldersAreOpened) {
    ScratchDir dir;
    dir.file("show/b.mp4");
    dir.file("show/notes.txt");
    RecordingReporter reporter;
    ScriptedDialog dialog;
    // The dialog's answer goes through the same opening of folders as arguments do: show gives its
    // one video, and notes.txt is dropped without a notice.
    dialog.answer = std::vector<std::string>{dir / "a.mov", dir / "show"};
    auto got = collectInputs({}, reporter, dialog);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->paths, (std::vector<std::string>{dir / "a.mov", dir / "show/b.mp4"}));
    EXPECT_TRUE(got->fromDialog);
    EXPECT_EQ(dialog.offered, std::vector<std::string>(videoExtensions.begin(), videoExtensions.end()));
    EXPECT_EQ(reporter.take(), Said{said(Tone::plain, "没有指定文件，请在弹出的窗口里选择要转换的视频...")});
}

}  // namespace
