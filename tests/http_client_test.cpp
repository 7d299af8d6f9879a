#include "http_client.h"

#include "environment_guard.h"
#include "fs.h"
#include "http_client_contract.h"
#include "loopback_server.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class HttpClientContract : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& name : machineSettings) env.clear(name);
        scratch.dir("www");
        plain.emplace(scratch / "www", scratch / "plain.log");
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
    std::string plainAuthority() const {
        const std::string url = plainUrl("");
        return url.substr(std::string("http://").size());
    }
    void markPlainStart() { plainRequestsBefore = plain->requests().size(); }
    std::vector<std::vector<std::string>> plainRequests() const {
        auto all = plain->requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(plainRequestsBefore, all.size())));
        return all;
    }

    environmentGuard env;
    scratchDir scratch;
    std::optional<loopbackServer> plain;
    std::size_t plainRequestsBefore = 0;
};

#include "http_client_contract_cases.inc"

using HttpClientTest = HttpClientContract;

TEST_F(HttpClientTest, WriteErrorIsReportedWithTheSystemText) {
    const auto result = fetch(plainUrl(sized(100)), O_RDONLY | O_CREAT);
    ASSERT_FALSE(result.outcome);
    EXPECT_NE(result.outcome.error().find(std::strerror(EBADF)), std::string::npos) << result.outcome.error();
    EXPECT_TRUE(result.reports.empty());
}

TEST_F(HttpClientTest, TakesTheProxyFromTheEnvironment) {
    env.set("http_proxy", plainUrl(""));
    const auto result = fetch("http://download.invalid" + sized(100));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    const auto requests = plain->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], "http://download.invalid" + sized(100));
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
        secure.emplace(scratch / "www", scratch / "secure.log", std::vector<std::string>{"--tls", certPath, key});
    }

    std::string secureUrl(const std::string& target) const { return secure->url("https", target); }

    std::string opensslProgram;
    std::string certPath;
    std::optional<loopbackServer> secure;
};

TEST_F(HttpsClientTest, TrustsTheCertificateNamedBySslCertFile) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl(sized(1024 * 1024 + 17)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_TRUE(result.body == pattern(1024 * 1024 + 17));
}

TEST_F(HttpsClientTest, TrustsTheCertificatesInSslCertDir) {
    const std::string dir = scratch.dir("roots");
    scratch.file("roots/test.pem", readFile(certPath));
    const auto hashed = runProgram(opensslProgram, {"rehash", dir});
    ASSERT_EQ(hashed.exitCode, 0) << hashed.err;
    env.set("SSL_CERT_DIR", dir);
    const auto result = fetch(secureUrl(sized(100)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
}

TEST_F(HttpsClientTest, RefusesAnUntrustedCertificate) {
    const auto result = fetch(secureUrl(sized(100)));
    ASSERT_FALSE(result.outcome);
    EXPECT_NE(result.outcome.error().find("certificate"), std::string::npos) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(secure->requests().empty());
}

TEST_F(HttpsClientTest, RefusesARedirectFromHttpsToHttp) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl("/to?url=" + plainUrl(sized(100))));
    ASSERT_FALSE(result.outcome);
    EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(secure->requests().size(), 1u);
    EXPECT_TRUE(plain->requests().empty()) << "the plain http server was asked";
}

TEST_F(HttpsClientTest, FollowsARedirectFromHttpToHttps) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(plainUrl("/to?url=" + secureUrl(sized(100))));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    ASSERT_EQ(secure->requests().size(), 1u);
    EXPECT_EQ(secure->requests()[0][1], "sorbelitune/1.0.0 (Windows)");
}

}  // namespace
