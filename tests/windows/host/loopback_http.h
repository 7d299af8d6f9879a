// tests/servers/http_server.py on a free loopback port, for the tests that
// let the Windows build download; it stops when the test lets go of it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// The Python that has Debian's modules, else the one on PATH.
std::string python();

class LoopbackServer {
public:
    // Serves `root` below /files/; logs each request to `log`.
    LoopbackServer(const std::string& root, const std::string& log);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool running() const { return !port_.empty(); }
    std::string url(const std::string& target) const { return "http://127.0.0.1:" + port_ + target; }

    // Each request: target and User-Agent.
    std::vector<std::pair<std::string, std::string>> requests() const;

private:
    std::string log_;
    std::string port_;
    pid_t pid_ = -1;
    int stdin_ = -1;
};
