#include "http_client.h"

#include "environment_guard.h"
#include "fs.h"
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

using report = std::pair<std::int64_t, std::int64_t>;

// The bodies the server makes up: byte i is i % 251.
std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
    return body;
}

struct fetchResult {
    std::expected<void, std::string> outcome;
    std::string body;
    std::vector<report> reports;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& name : machineSettings) env.clear(name);
        scratch.file("www/small.bin", pattern(100));
        scratch.file("www/empty.bin", "");
        scratch.file("www/large.bin", pattern(1024 * 1024 + 17));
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

    environmentGuard env;
    scratchDir scratch;
    std::optional<loopbackServer> plain;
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
        secure.emplace(scratch / "www", scratch / "secure.log", std::vector<std::string>{"--tls", certPath, key});
    }

    std::string secureUrl(const std::string& target) const { return secure->url("https", target); }

    std::string opensslProgram;
    std::string certPath;
    std::optional<loopbackServer> secure;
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
