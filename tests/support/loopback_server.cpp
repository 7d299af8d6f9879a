/*
 * Runs the HTTP server script as a child process for the life of a LoopbackServer and reads back
 * what it logged. The constructor builds the command line and passes it to start, which spawns the
 * interpreter with a pipe on its standard input and another on its output. The first line of that
 * output gives the port that url puts into addresses. The log queries keep nothing in memory: they
 * read the log file afresh at each call.
 */
#include "loopback_server.h"

#include "system/fs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

// Reads one byte at a time and stops at the newline. A wait of 30 seconds without a byte, end of
// file or an error ends it early with what has arrived, so an empty result means no port.
std::string readFirstLine(int fd) {
    std::string line;
    for (int i = 0; i < 16; ++i) {  // 16 bytes is plenty for a port number
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) break;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

// A log that does not exist yet counts as one without lines.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(fileExists(path) ? readFile(path) : "");
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string pythonProgram() {
    // A version manager's shim costs half a second per start; the system's
    // interpreter is enough for a standard-library script.
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return searchPath("python3").value_or("python3");
}

LoopbackServer::LoopbackServer(const std::string& root, const std::string& logPath,
                               const std::vector<std::string>& extra)
    : logPath_(logPath) {
    // Standard input is watched so that a test program that dies takes the server with it.
    std::vector<std::string> args{pythonProgram(), HTTP_SERVER_SCRIPT, "--root",     root, "--log",
                                  logPath,         "--stdin-watch",    "--lifetime", "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    start(args);
}

LoopbackServer::~LoopbackServer() {
    // After a failed start pid_ is -1, and kill(-1) would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (stdinFd_ >= 0) close(stdinFd_);
}

std::string LoopbackServer::url(const std::string& scheme, const std::string& target) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::vector<std::string>> LoopbackServer::requests() const {
    std::vector<std::vector<std::string>> result;
    for (const auto& line : linesOf(logPath_)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        result.push_back(fields);
    }
    return result;
}

std::vector<std::string> LoopbackServer::targets() const {
    std::vector<std::string> result;
    // Without a tab, find gives npos and substr keeps the whole line.
    for (const auto& line : linesOf(logPath_)) result.push_back(line.substr(0, line.find('\t')));
    return result;
}

// The gtest ASSERT and FAIL macros return from the function they stand in, which a constructor
// does not allow; hence this separate void function.
void LoopbackServer::start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the child from holding the write end of its own input, which would hide
    // the end of file. The dup2 copies on 0 and 1 lack the flag and survive.
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    stdinFd_ = toChild[1];
    if (spawned != 0) {
        pid_ = -1;
        close(fromChild[0]);
        FAIL() << "cannot start the test server: " << std::strerror(spawned);
    }
    const std::string line = readFirstLine(fromChild[0]);
    close(fromChild[0]);
    ASSERT_FALSE(line.empty()) << "the test server printed no port";
    port_ = std::stoi(line);
}
