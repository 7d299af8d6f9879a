// Running the Windows build under Wine the way users meet it: standard
// output on a pipe (exact bytes), or on a pseudo-terminal (what the screen
// shows). The Wine prefix and server are the test script's
// (scripts/test-windows.sh); paths go to Windows as Z:\...
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "program_runner.h"
#include "screen.h"

// A file of the Windows build folder, such as "sorbelitune.exe" or
// "tests/windows/fake_ffmpeg.exe".
std::string built(const std::string& name);

// The Windows form of a Linux path.
std::string windowsPath(const std::string& linuxPath);

// The scratch folder, the settings and the outcome of runs are the Linux
// tests' own; settings name Linux folders, and `input` goes to pipe runs only.
using ScratchFolder = ScratchDir;
using WineSettings = RunSettings;
using WineOutcome = RunOutcome;

// Runs a Windows program with its standard streams on pipes.
WineOutcome runWindows(const std::string& exe, const std::vector<std::string>& args, const WineSettings& settings = {});

// One step of a conversation on the terminal: once the screen shows
// `waitFor`, `type` is typed.
// Or, instead of typing, something else is done (a click in a window).
struct TypedAnswer {
    std::string waitFor;
    std::string type;
    std::function<void()> act = {};
};

// Runs a Windows program on a pseudo-terminal in raw mode (as Wine's console
// wants it), with standard input, output and error on it.
WineOutcome runWindowsOnTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const WineSettings& settings = {}, const std::vector<TypedAnswer>& answers = {},
                                 TerminalScreen* screen = nullptr);

// Runs a Linux program (xdotool and the like); its exit code.
int runLinux(const std::vector<std::string>& argv, std::string* out = nullptr);

// The Linux processes whose command line holds every one of the texts (a
// Windows process under Wine shows its own command line there).
std::vector<int> processesWith(const std::vector<std::string>& texts);

// The Windows tests' name for fileExists.
inline bool exists(const std::string& path) { return fileExists(path); }
