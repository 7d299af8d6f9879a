// The loopback HTTP(S) server of tests/servers/http_server.py, for the tests
// of downloads: one run on a free port of 127.0.0.1, stopped when the object
// goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The system's python3, else the first on PATH.
std::string pythonProgram();

// The machine's proxy and certificate settings, which must not reach the
// loopback servers.
inline const std::vector<std::string> machineSettings = {"SSL_CERT_FILE", "SSL_CERT_DIR", "http_proxy", "https_proxy",
                                                         "HTTP_PROXY",    "HTTPS_PROXY",  "all_proxy",  "ALL_PROXY",
                                                         "no_proxy",      "NO_PROXY"};

class LoopbackServer {
public:
    // Serves the folder root under /files/ and logs every request to logPath;
    // extra: further options of the script, such as {"--tls", cert, key}.
    // A server that does not start fails the running test.
    LoopbackServer(const std::string& root, const std::string& logPath, const std::vector<std::string>& extra = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& scheme, const std::string& target) const;
    std::string http(const std::string& target) const { return url("http", target); }

    // Each request so far, as its fields: target, User-Agent and Cookie ("-"
    // when absent).
    std::vector<std::vector<std::string>> requests() const;
    // The request targets, in order.
    std::vector<std::string> targets() const;

private:
    void start(const std::vector<std::string>& args);

    std::string logPath_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};
