// Running a program the way users meet it: with standard output on a pipe,
// or on a real pseudo-terminal, and a scratch folder to work in.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes a file below the folder (parents created) and gives its path.
    std::string file(const std::string& name, const std::string& content = "video") const;
    std::string dir(const std::string& name) const;
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// A file's permission bits (07777), or -1 when it cannot be read.
int modeOf(const std::string& path);

// An answer typed on a pseudo-terminal once the transcript shows waitFor.
struct PtyReply {
    std::string waitFor;
    std::string type;
};

struct RunSettings {
    std::vector<std::string> env = {};    // "KEY=VALUE" sets, a bare "KEY" removes
    std::string cwd = {};                 // empty: the test's own
    std::string input = {};               // written to standard input, then closed
    bool newSession = false;              // on a pty: make the program a session leader
    std::vector<PtyReply> replies = {};   // on a pty: typed in turn after `input`
    long long fileSizeLimit = -1;         // bytes a file may reach; writes past fail (a full disk); -1: none
    std::function<bool()> killWhen = {};  // on a pty: SIGKILL the program once this holds
    int killSignal = 9;                   // on a pty: the signal killWhen sends (SIGKILL)
    bool killGroup = false;               // on a pty: to the program's whole process group
    bool rawTerminal = false;             // on a pty: raw mode from the start, as Wine's console wants it
    unsigned short rows = 24;             // on a pty: its size
    unsigned short columns = 200;
    bool errorsAway = false;  // on a pty: standard error on /dev/null instead
    int userId = -1;          // run as this user and its group (needs root); -1: as the test
    // On a pty: sees each piece the terminal receives; what it gives is typed.
    std::function<std::string(std::string_view)> onOutput = {};
};

struct RunOutcome {
    int exitCode = -1;       // -1 when killed by a signal
    std::string out;         // standard output (or the terminal transcript)
    std::string err;         // standard error (pipe runs only)
    bool killed = false;     // killWhen held (pty runs only)
    int signal = 0;          // the signal that ended the program, 0 if none
    double stopSeconds = 0;  // from the killWhen signal to the program's end (pty runs only)
};

// Runs a program with standard output and error on pipes.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunSettings& settings = {});

// Runs a program on a pseudo-terminal (standard input, output and error all
// on it); `input` is typed once the program has printed `waitFor` (or at once
// when waitFor is empty), then each of `replies` once its own waitFor follows
// the one before. The transcript is everything the terminal received.
RunOutcome runProgramOnPty(const std::string& program, const std::vector<std::string>& args,
                           const RunSettings& settings = {}, const std::string& waitFor = {});

// Runs body in a child process, whileRunning (when given) meanwhile in this
// one, and gives the child's wait status.
int inChild(const std::function<int()>& body, const std::function<void(pid_t)>& whileRunning = {});

// From now on, writes in this process past `bytes` fail with EFBIG instead of
// the signal ending it.
void limitFileSize(long long bytes);

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Makes a clip with the real FFmpeg's lavfi sources; false when it failed.
bool makeClip(const std::string& path, double seconds, bool withAudio = true);

// The number of times `needle` occurs in `text`.
int countOf(const std::string& text, const std::string& needle);
