// Running the Windows build under Wine the way users meet it: standard
// output on a pipe (exact bytes), or on a pseudo-terminal (what the screen
// shows). The Wine prefix and server are the test script's
// (scripts/test-windows.sh); paths go to Windows as Z:\...
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen.h"

// A file of the Windows build folder, such as "sorbelitune.exe" or
// "tests/windows/fake_ffmpeg.exe".
std::string built(const std::string& name);

// The Windows form of a Linux path.
std::string windowsPath(const std::string& linuxPath);

struct scratchFolder {
    scratchFolder();
    ~scratchFolder();
    scratchFolder(const scratchFolder&) = delete;
    scratchFolder& operator=(const scratchFolder&) = delete;

    // Writes a file below the folder (parents made); gives its Linux path.
    std::string file(const std::string& name, const std::string& content = "video") const;
    std::string dir(const std::string& name) const;
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

struct wineSettings {
    std::vector<std::string> env = {};  // "KEY=VALUE" sets, a bare "KEY" removes
    std::string cwd = {};               // Linux folder; empty: the test's own
    std::string input = {};             // pipe runs: written to standard input, which then closes
    bool errorsAway = false;            // terminal runs: standard error on /dev/null instead
};

struct wineOutcome {
    int exitCode = -1;
    std::string out;   // standard output (pipe), or everything the terminal received
    std::string err;   // standard error (pipe runs)
};

// Runs a Windows program with its standard streams on pipes.
wineOutcome runWindows(const std::string& exe, const std::vector<std::string>& args,
                       const wineSettings& settings = {});

// One step of a conversation on the terminal: once the screen shows
// `waitFor`, `type` is typed.
// Or, instead of typing, something else is done (a click in a window).
struct typedAnswer {
    std::string waitFor;
    std::string type;
    std::function<void()> act = {};
};

// Runs a Windows program on a pseudo-terminal in raw mode (as Wine's console
// wants it), with standard input, output and error on it.
wineOutcome runWindowsOnTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const wineSettings& settings = {}, const std::vector<typedAnswer>& answers = {},
                                 terminalScreen* screen = nullptr);

// Runs a Linux program (xdotool and the like); its exit code.
int runLinux(const std::vector<std::string>& argv, std::string* out = nullptr);

// The Linux processes whose command line holds every one of the texts (a
// Windows process under Wine shows its own command line there).
std::vector<int> processesWith(const std::vector<std::string>& texts);

std::string readFile(const std::string& path);
bool exists(const std::string& path);
