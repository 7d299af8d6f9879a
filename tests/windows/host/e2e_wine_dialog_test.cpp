// The file-open dialog of sorbelitune.exe under Wine, shown on the X display
// of the test script (Xvfb) and driven with xdotool: started without files
// in a console, the tool opens it; a cancel ends with code 2, a chosen file
// is converted. The tests of this file never run side by side (one dialog
// title on one display).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "wine_runner.h"

namespace {

const std::string tool = built("sorbelitune.exe");
const std::string fake = windowsPath(built("tests/windows/fake_ffmpeg.exe"));

// Wine itself says things on standard error while the dialog looks at the
// drives ("wine: Read access denied for device ..."), which would land in
// the middle of the screen; the tool writes nothing there.
const WineSettings errorsAway{.errorsAway = true};

class WindowsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY") || runLinux({"xdotool", "version"}) != 0) {
            GTEST_SKIP() << "no X display or no xdotool: the dialog cannot be shown and driven";
        }
    }

    static std::string dialogWindow() {
        std::string found;
        runLinux({"xdotool", "search", "--name", "选择要转换的视频文件"}, &found);
        return found.substr(0, found.find('\n'));
    }

    // Waits for the dialog's window, then sends it the keys, again while it
    // stays open: a window that has just appeared may not take keys yet.
    static std::function<void()> inDialog(std::vector<std::string> keys) {
        return [keys] {
            using std::chrono::milliseconds;
            std::string window;
            for (int attempt = 0; attempt < 150 && (window = dialogWindow()).empty(); ++attempt) {
                std::this_thread::sleep_for(milliseconds(200));
            }
            for (int round = 0; round < 5 && !window.empty(); ++round) {
                // Keys go to the focused window through XTEST; Wine ignores
                // typed text that is sent to a window directly.
                runLinux({"xdotool", "windowfocus", "--sync", window});
                std::this_thread::sleep_for(milliseconds(500));
                for (const auto& k : keys) {
                    if (k.starts_with("type:")) {
                        runLinux({"xdotool", "type", "--delay", "20", k.substr(5)});
                    } else {
                        runLinux({"xdotool", "key", k});
                    }
                }
                for (int wait = 0; wait < 15 && !(window = dialogWindow()).empty(); ++wait) {
                    std::this_thread::sleep_for(milliseconds(200));
                }
            }
        };
    }
};

TEST_F(WindowsDialog, CancelEndsWithCode2) {
    TerminalScreen screen(120);
    WineOutcome r = runWindowsOnTerminal(tool, {"-no-pause", "-ffmpeg", fake}, errorsAway,
                                         {{"请在弹出的窗口里选择", "", inDialog({"Escape"})}}, &screen);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(screen.text(), "没有指定文件，请在弹出的窗口里选择要转换的视频...\n已取消，没有选择任何文件。\n");
}

TEST_F(WindowsDialog, ChosenFileIsConverted) {
    ScratchFolder dir;
    dir.file("picked.mov");
    TerminalScreen screen(120);
    WineOutcome r = runWindowsOnTerminal(
        tool, {"-no-pause", "-ffmpeg", fake}, errorsAway,
        {{"请在弹出的窗口里选择", "", inDialog({"ctrl+a", "type:" + windowsPath(dir / "picked.mov"), "Return"})}},
        &screen);
    EXPECT_EQ(r.exitCode, 0) << screen.text();
    EXPECT_NE(screen.text().find("[1/1] picked.mov\n"), std::string::npos) << screen.text();
    EXPECT_EQ(readFile(dir / "picked.m4a").size(), 4096u);
}

}  // namespace
