// What the download tests share: the loopback server of
// tests/servers/http_server.py, archives written by Python's zipfile,
// checksum files, a test certificate, and environment changes undone after
// each test.
#pragma once

#include "fs.h"
#include "sha256.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace provision {

inline std::string pythonProgram() {
    // A version manager's shim costs half a second per start.
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return searchPath("python3").value_or("python3");
}

// The proxy and certificate settings of the machine must not reach the
// loopback servers.
inline const std::vector<std::string> machineSettings = {
    "SSL_CERT_FILE", "SSL_CERT_DIR", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
    "all_proxy",     "ALL_PROXY",    "no_proxy",   "NO_PROXY"};

// Sets or clears environment variables for one test, then puts them back.
class environmentGuard {
public:
    environmentGuard() = default;
    environmentGuard(const environmentGuard&) = delete;
    environmentGuard& operator=(const environmentGuard&) = delete;
    ~environmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void clear(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        const char* value = getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One run of the loopback server on a free port, stopped when it goes away.
// Serves the folder root under /files/.
class loopbackServer {
public:
    loopbackServer(const std::string& root, const std::string& logPath, std::vector<std::string> extra = {})
        : logPath_(logPath) {
        std::vector<std::string> args{pythonProgram(), HTTP_SERVER_SCRIPT, "--root", root, "--log", logPath,
                                      "--stdin-watch", "--lifetime", "300"};
        args.insert(args.end(), extra.begin(), extra.end());
        start(args);
    }
    ~loopbackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (stdinFd_ >= 0) close(stdinFd_);
    }
    loopbackServer(const loopbackServer&) = delete;
    loopbackServer& operator=(const loopbackServer&) = delete;

    std::string url(const std::string& scheme, const std::string& target) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + target;
    }
    std::string http(const std::string& target) const { return url("http", target); }

    // The request targets, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> targets;
        std::istringstream log(fileExists(logPath_) ? readFile(logPath_) : "");
        for (std::string line; std::getline(log, line);) targets.push_back(line.substr(0, line.find('\t')));
        return targets;
    }

private:
    void start(const std::vector<std::string>& args) {
        int toChild[2], fromChild[2];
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
        std::string line;
        for (int i = 0; i < 16; ++i) {
            pollfd ready{fromChild[0], POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0) break;
            char c;
            if (read(fromChild[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        close(fromChild[0]);
        ASSERT_FALSE(line.empty()) << "the test server printed no port";
        port_ = std::stoi(line);
    }

    std::string logPath_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An entry for makeZip: content from a file, or `zeros` zero bytes.
struct zipItem {
    std::string name;
    std::string file;         // content; empty for a folder or zeros
    long long zeros = 0;      // that many zero bytes, written in pieces
    bool deflate = true;
    bool folderByAttributes = false;  // a folder without the trailing "/"
};

// Writes the archive with Python's zipfile; a name ending in "/" is a folder.
inline void makeZip(const std::string& path, const std::vector<zipItem>& items) {
    static const char* const script = R"PY(
import sys, zipfile
out, rest = sys.argv[1], sys.argv[2:]
with zipfile.ZipFile(out, 'w') as zf:
    for i in range(0, len(rest), 4):
        name, source, zeros, method = rest[i:i + 4]
        info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
        info.compress_type = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED
        if name.endswith('/') or method == 'folder':
            info.external_attr = 0o40755 << 16 | 0x10
            zf.writestr(info, b'')
            continue
        info.external_attr = 0o100755 << 16
        with zf.open(info, 'w', force_zip64=int(zeros) >= 1 << 31) as f:
            if source != '-':
                with open(source, 'rb') as src:
                    while piece := src.read(1 << 20):
                        f.write(piece)
            left = int(zeros)
            while left > 0:
                n = min(left, 1 << 20)
                f.write(bytes(n))
                left -= n
)PY";
    std::vector<std::string> args{"-c", script, path};
    for (const auto& item : items) {
        args.insert(args.end(), {item.name, item.file.empty() ? "-" : item.file, std::to_string(item.zeros),
                                 item.folderByAttributes ? "folder" : item.deflate ? "deflate" : "store"});
    }
    const auto made = runProgram(pythonProgram(), args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

// Flips one byte of a stored entry's data, found by its content: the
// archive stays well-formed, only the CRC-32 no longer matches.
inline void corruptStoredContent(const std::string& archive, const std::string& content) {
    std::string bytes = readFile(archive);
    const auto at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + content.size() / 2] ^= 0x55;
    writeBytes(archive, bytes);
}

inline std::string sha256Of(const std::string& path) {
    auto digest = sha256File(path);
    EXPECT_TRUE(digest) << (digest ? "" : digest.error());
    return digest.value_or("");
}

// A sha256sum line for the archive.
inline std::string sumLine(const std::string& archivePath, const std::string& name) {
    return sha256Of(archivePath) + "  " + name + "\n";
}

// A self-signed certificate for 127.0.0.1: {certificate, key}.
inline std::pair<std::string, std::string> makeCertificate(const scratchDir& scratch) {
    const std::string cert = scratch / "cert.pem";
    const std::string key = scratch / "key.pem";
    const auto made = runProgram(searchPath("openssl").value_or("/usr/bin/openssl"),
                                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return {cert, key};
}

// The names in a folder; empty when it is missing.
inline std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace provision
