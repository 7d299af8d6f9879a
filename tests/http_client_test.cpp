#include "http_client.h"

#include "fs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using report = std::pair<std::int64_t, std::int64_t>;

// The bodies the server makes up: byte i is i % 251.
std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
    return body;
}

std::string pythonProgram() {
    // A version manager's shim costs half a second per start; the system's
    // interpreter is enough for a standard-library script.
    if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return searchPath("python3").value_or("python3");
}

// One run of tests/servers/http_server.py, stopped when it goes away.
class testServer {
public:
    testServer(const scratchDir& scratch, const std::string& name, std::vector<std::string> extra = {})
        : logPath(scratch / (name + ".log")) {
        std::vector<std::string> args{pythonProgram(), HTTP_SERVER_SCRIPT, "--root", scratch / "www",
                                      "--log", logPath, "--stdin-watch", "--lifetime", "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        start(args);
    }
    ~testServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (stdinFd_ >= 0) close(stdinFd_);
    }
    testServer(const testServer&) = delete;
    testServer& operator=(const testServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& scheme, const std::string& target) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + target;
    }

    // Each request: its target, User-Agent and Cookie ("-" when absent).
    std::vector<std::vector<std::string>> requests() const {
        std::vector<std::vector<std::string>> lines;
        std::istringstream log(fileExists(logPath) ? readFile(logPath) : "");
        for (std::string line; std::getline(log, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            lines.push_back(fields);
        }
        return lines;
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
        const std::string line = readFirstLine(fromChild[0]);
        close(fromChild[0]);
        ASSERT_FALSE(line.empty()) << "the test server printed no port";
        port_ = std::stoi(line);
    }

    static std::string readFirstLine(int fd) {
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

    std::string logPath;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

// Sets or clears environment variables for one test, then puts them back.
class environmentGuard {
public:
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

struct fetchResult {
    std::expected<void, std::string> outcome;
    std::string body;
    std::vector<report> reports;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine's own settings must not reach the loopback servers.
        for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR", "http_proxy", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            env.clear(name);
        }
        scratch.file("www/small.bin", pattern(100));
        scratch.file("www/empty.bin", "");
        scratch.file("www/large.bin", pattern(1024 * 1024 + 17));
        plain.emplace(scratch, "plain");
    }

    fetchResult fetch(const std::string& url, int openFlags = O_RDWR | O_CREAT | O_TRUNC) {
        const std::string path = scratch / "download.bin";
        fetchResult result;
        const int fd = open(path.c_str(), openFlags | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        result.outcome = httpGet(url, fd, [&](std::int64_t done, std::int64_t total) {
            result.reports.emplace_back(done, total);
        });
        close(fd);
        result.body = fileExists(path) ? readFile(path) : "";
        return result;
    }

    std::string plainUrl(const std::string& target) const { return plain->url("http", target); }

    environmentGuard env;
    scratchDir scratch;
    std::optional<testServer> plain;
};

void expectOrderedReportsEndingAt(const std::vector<report>& reports, std::int64_t size, std::int64_t total) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), report(size, total));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, total) << "report " << i;
        if (i > 0) {
            EXPECT_LE(reports[i - 1].first, reports[i].first) << "report " << i;
        }
    }
}

TEST_F(HttpClientTest, WritesTheBodyAndEndsWithACompleteReport) {
    const auto result = fetch(plainUrl("/files/large.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    const std::string expected = pattern(1024 * 1024 + 17);
    EXPECT_TRUE(result.body == expected) << "body of " << result.body.size() << " bytes differs";
    expectOrderedReportsEndingAt(result.reports, expected.size(), expected.size());
}

TEST_F(HttpClientTest, BodyInOneReadGivesTheFirstAndTheFinalReport) {
    const auto result = fetch(plainUrl("/files/small.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    EXPECT_EQ(result.reports, (std::vector<report>{{100, 100}, {100, 100}}));
}

TEST_F(HttpClientTest, EmptyBodyReportsZeroOfZeroOnce) {
    const auto result = fetch(plainUrl("/files/empty.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.reports, (std::vector<report>{{0, 0}}));
}

TEST_F(HttpClientTest, BodyWithoutDeclaredLengthReportsUnknownTotal) {
    for (const std::string target : {"/chunked/300000", "/unsized/300000", "/redirect/2?to=/chunked/300000"}) {
        SCOPED_TRACE(target);
        const auto result = fetch(plainUrl(target));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_TRUE(result.body == pattern(300000));
        expectOrderedReportsEndingAt(result.reports, 300000, -1);
    }
}

TEST_F(HttpClientTest, SlowBodyIsReportedInOrder) {
    const auto result = fetch(plainUrl("/drip/8/1000/60"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(8000));
    expectOrderedReportsEndingAt(result.reports, 8000, 8000);
    EXPECT_GE(result.reports.size(), 2u);
}

TEST_F(HttpClientTest, EveryHopCarriesTheUserAgentAndOnlyTheFinalBodyIsKept) {
    const auto result = fetch(plainUrl("/redirect/3?to=/files/small.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));

    const auto requests = plain->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back()[0], "/files/small.bin");
    for (const auto& request : requests) {
        ASSERT_EQ(request.size(), 3u);
        EXPECT_EQ(request[1], "sorbelitune/1.0.0 (Windows)") << request[0];
        EXPECT_EQ(request[2], "-") << request[0] << ": a cookie from an earlier hop was sent back";
    }
}

TEST_F(HttpClientTest, FollowsAtMostTenRedirects) {
    const auto ten = fetch(plainUrl("/redirect/10?to=/files/small.bin"));
    ASSERT_TRUE(ten.outcome) << ten.outcome.error();
    EXPECT_EQ(ten.body, pattern(100));

    for (const std::string target : {"/redirect/11?to=/files/small.bin", "/loop"}) {
        SCOPED_TRACE(target);
        const auto result = fetch(plainUrl(target));
        ASSERT_FALSE(result.outcome);
        EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
        EXPECT_EQ(result.body, "");
        EXPECT_TRUE(result.reports.empty());
    }
    EXPECT_EQ(plain->requests().size(), 3u * 11u);  // ten hops and the request after them, each time
}

TEST_F(HttpClientTest, StatusOtherThan200NamesTheCodeAndTheUrlAndWritesNothing) {
    const std::pair<std::string, int> cases[] = {
        {"/status/404", 404},
        {"/status/500", 500},
        {"/status/206", 206},                  // success of another kind is not the archive
        {"/status/302", 302},                  // a redirect without a target
        {"/redirect/2?to=/status/404", 404},  // the URL named is the one asked for
    };
    for (const auto& [target, status] : cases) {
        SCOPED_TRACE(target);
        const std::string url = plainUrl(target);
        const auto result = fetch(url);
        ASSERT_FALSE(result.outcome);
        EXPECT_EQ(result.outcome.error(), "HTTP " + std::to_string(status) + ": " + url);
        EXPECT_EQ(result.body, "");
        EXPECT_TRUE(result.reports.empty());
    }
}

TEST_F(HttpClientTest, BodyCutShortFailsAndKeepsWhatArrived) {
    const auto result = fetch(plainUrl("/broken/100000/30000"));
    ASSERT_FALSE(result.outcome);
    EXPECT_FALSE(result.outcome.error().empty());
    EXPECT_TRUE(result.body == pattern(30000)) << result.body.size() << " bytes kept";
    for (const auto& [done, total] : result.reports) {
        EXPECT_LE(done, 30000);
        EXPECT_EQ(total, 100000);
    }
}

TEST_F(HttpClientTest, WriteErrorIsReportedWithTheSystemText) {
    const auto result = fetch(plainUrl("/files/small.bin"), O_RDONLY | O_CREAT);
    ASSERT_FALSE(result.outcome);
    EXPECT_NE(result.outcome.error().find(std::strerror(EBADF)), std::string::npos) << result.outcome.error();
    EXPECT_TRUE(result.reports.empty());
}

TEST_F(HttpClientTest, RefusesMalformedUrlsAndSchemesOtherThanHttp) {
    scratch.file("secret.txt", "local file");
    const std::string urls[] = {"http://[::1", "file://" + (scratch / "secret.txt"), "ftp://127.0.0.1:1/x"};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const auto result = fetch(url);
        ASSERT_FALSE(result.outcome);
        EXPECT_FALSE(result.outcome.error().empty());
        EXPECT_EQ(result.body, "");
    }
}

TEST_F(HttpClientTest, TakesTheProxyFromTheEnvironment) {
    env.set("http_proxy", plainUrl(""));
    const auto result = fetch("http://download.invalid/files/small.bin");
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    const auto requests = plain->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], "http://download.invalid/files/small.bin");
}

class HttpsClientTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        const auto openssl = searchPath("openssl");
        ASSERT_TRUE(openssl) << "openssl is needed to make a test certificate";
        opensslProgram = *openssl;
        certPath = scratch / "cert.pem";
        const std::string key = scratch / "key.pem";
        const auto made = runProgram(opensslProgram,
                                     {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                      "-nodes", "-keyout", key, "-out", certPath, "-days", "2", "-subj",
                                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        secure.emplace(scratch, "secure", std::vector<std::string>{"--tls", certPath, key});
    }

    std::string secureUrl(const std::string& target) const { return secure->url("https", target); }

    std::string opensslProgram;
    std::string certPath;
    std::optional<testServer> secure;
};

TEST_F(HttpsClientTest, TrustsTheCertificateNamedBySslCertFile) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl("/files/large.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_TRUE(result.body == pattern(1024 * 1024 + 17));
}

TEST_F(HttpsClientTest, TrustsTheCertificatesInSslCertDir) {
    const std::string dir = scratch.dir("roots");
    scratch.file("roots/test.pem", readFile(certPath));
    const auto hashed = runProgram(opensslProgram, {"rehash", dir});
    ASSERT_EQ(hashed.exitCode, 0) << hashed.err;
    env.set("SSL_CERT_DIR", dir);
    const auto result = fetch(secureUrl("/files/small.bin"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
}

TEST_F(HttpsClientTest, RefusesAnUntrustedCertificate) {
    const auto result = fetch(secureUrl("/files/small.bin"));
    ASSERT_FALSE(result.outcome);
    EXPECT_NE(result.outcome.error().find("certificate"), std::string::npos) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(secure->requests().empty());
}

TEST_F(HttpsClientTest, RefusesARedirectFromHttpsToHttp) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl("/to?url=" + plainUrl("/files/small.bin")));
    ASSERT_FALSE(result.outcome);
    EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(secure->requests().size(), 1u);
    EXPECT_TRUE(plain->requests().empty()) << "the plain http server was asked";
}

TEST_F(HttpsClientTest, FollowsARedirectFromHttpToHttps) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(plainUrl("/to?url=" + secureUrl("/files/small.bin")));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    ASSERT_EQ(secure->requests().size(), 1u);
    EXPECT_EQ(secure->requests()[0][1], "sorbelitune/1.0.0 (Windows)");
}

}  // namespace
