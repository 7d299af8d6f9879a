#include "wine_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr unsigned short terminalColumns = 120;
constexpr unsigned short terminalRows = 60;

std::vector<std::string> underWine(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> wineArgs{exe};
    wineArgs.insert(wineArgs.end(), args.begin(), args.end());
    return wineArgs;
}

}  // namespace

std::string built(const std::string& name) { return std::string(WINDOWS_BUILD) + "/" + name; }

std::string windowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

WineOutcome runWindows(const std::string& exe, const std::vector<std::string>& args, const WineSettings& settings) {
    return runProgram(WINE_RUN, underWine(exe, args), settings);
}

WineOutcome runWindowsOnTerminal(const std::string& exe, const std::vector<std::string>& args,
                                 const WineSettings& settings, const std::vector<TypedAnswer>& answers,
                                 TerminalScreen* screen) {
    TerminalScreen ownScreen(terminalColumns);
    TerminalScreen& shown = screen ? *screen : ownScreen;
    std::size_t next = 0;
    RunSettings onTerminal = settings;
    onTerminal.input.clear();
    onTerminal.newSession = true;
    onTerminal.rawTerminal = true;
    onTerminal.rows = terminalRows;
    onTerminal.columns = terminalColumns;
    onTerminal.onOutput = [&](std::string_view received) -> std::string {
        shown.feed(received);
        if (next == answers.size()) return {};
        // The screen shows no blanks at the ends of lines.
        std::string_view awaited = answers[next].waitFor;
        while (awaited.ends_with(' ')) awaited.remove_suffix(1);
        if (shown.text().find(awaited) == std::string::npos) return {};
        const TypedAnswer& answer = answers[next++];
        if (answer.act) answer.act();
        return answer.type;
    };
    return runProgramOnPty(WINE_RUN, underWine(exe, args), onTerminal);
}

int runLinux(const std::vector<std::string>& argv, std::string* out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> pointers;
        for (const auto& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
        pointers.push_back(nullptr);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> processesWith(const std::vector<std::string>& texts) {
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readFile(entry.path().string() + "/cmdline");
        bool all = !commandLine.empty();
        for (const auto& text : texts) all = all && commandLine.find(text) != std::string::npos;
        if (all) found.push_back(std::stoi(name));
    }
    return found;
}
