/*
 * Tests the download client and its progress throttle. The throttle tests replace the clock by a
 * variable they move by hand, so no test has to wait. The client tests download from loopback
 * servers into a scratch file and compare the body, the progress reports and the requests that the
 * server logged. The fixtures build on each other: the base clears the environment and starts a
 * plain server, and the HTTPS one adds a certificate and a second server. The contract cases
 * included in the middle use the base fixture, so its members and helpers must keep their names.
 */
#include "supply/http_client.h"

#include "environment_guard.h"
#include "http_client_contract.h"
#include "loopback_server.h"
#include "system/fs.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The replacement clock is a plain function without state of its own, so the time it returns lives
// in this global.
HttpProgressThrottle::Clock::time_point throttleNow;
HttpProgressThrottle::Clock::time_point throttleClock() { return throttleNow; }

class HttpProgressThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset for each test, since the global would otherwise carry over the time at which the
        // last test ended.
        throttleNow = HttpProgressThrottle::Clock::time_point(1h);
        throttle.now = &throttleClock;
    }

    std::vector<Report> reports;
    // Declared after the list it fills and before the throttle that is built from it; members are
    // initialised in this order.
    const HttpProgress progress = [this](std::int64_t done, std::int64_t total) { reports.emplace_back(done, total); };
    HttpProgressThrottle throttle{progress};
};

TEST_F(HttpProgressThrottleTest, FirstWriteReportsAndTheEndAlwaysDoes) {
    throttle.afterWrite(100, 100);
    // The end reports even though no time has passed and the numbers are the same as before, so a
    // caller can count on a final report.
    throttle.atEnd(100, 100);
    EXPECT_EQ(reports, (std::vector<Report>{{100, 100}, {100, 100}}));
}

// Reports come at 0, at 150 ms + 1 ns and at 301 ms + 1 ns after the start. The write with 5 comes
// 149 ms after the second report and is held back; two more milliseconds make 151, and 6 goes
// through.
TEST_F(HttpProgressThrottleTest, ReportsOnlyWhenMoreThanTheIntervalPassedSinceTheLastReport) {
    throttle.afterWrite(1, -1);
    throttleNow += 100ms;
    throttle.afterWrite(2, -1);  // too soon
    throttleNow += 50ms;
    throttle.afterWrite(3, -1);  // exactly the interval since the first: still too soon
    throttleNow += 1ns;
    throttle.afterWrite(4, -1);
    throttleNow += 149ms;
    throttle.afterWrite(5, -1);  // measured from the last report, not the last write
    throttleNow += 2ms;
    throttle.afterWrite(6, -1);
    // The end does not wait for the interval and repeats the 6 just reported.
    throttle.atEnd(6, -1);
    EXPECT_EQ(reports, (std::vector<Report>{{1, -1}, {4, -1}, {6, -1}, {6, -1}}));
}

TEST_F(HttpProgressThrottleTest, PiecesFurtherApartThanTheIntervalEachReport) {
    for (std::int64_t piece = 1; piece <= 8; ++piece) {
        throttle.afterWrite(piece * 1000, 8000);
        throttleNow += 200ms;
    }
    throttle.atEnd(8000, 8000);
    // Eight writes, each 200 ms after the one before, and the report at the end.
    ASSERT_EQ(reports.size(), 9u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(reports[i], Report(static_cast<std::int64_t>(i + 1) * 1000, 8000));
    EXPECT_EQ(reports.back(), Report(8000, 8000));
}

TEST_F(HttpProgressThrottleTest, AClockThatDoesNotMoveGivesTheFirstReportOnly) {
    // atEnd is not called here, so even the write that completes the 1000 bytes stays unreported.
    for (std::int64_t done = 1; done <= 1000; ++done) throttle.afterWrite(done, 1000);
    EXPECT_EQ(reports, (std::vector<Report>{{1, 1000}}));
}

// There is nothing to compare: the test passes if neither call throws or crashes.
TEST(HttpProgressThrottle, AnEmptyCallbackIsNeverCalled) {
    const HttpProgress none;
    HttpProgressThrottle throttle{none};
    throttle.afterWrite(1, 1);
    throttle.atEnd(1, 1);
}

TEST(HttpStatusError, NamesTheStatusAndTheUrlAsGiven) {
    // The URL goes into the message unchanged, with its blank and fragment neither escaped nor cut
    // off.
    EXPECT_EQ(httpStatusError(404, "https://example.com/a b?x#y").error(), "HTTP 404: https://example.com/a b?x#y");
    EXPECT_EQ(httpStatusError(302, "").error(), "HTTP 302: ");
}

class HttpClientContract : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before the server starts and before any download, so that proxy or certificate
        // settings of the machine do not decide a test.
        for (const auto& name : machineSettings) env.clear(name);
        scratch.dir("www");
        // The server is held in an optional because it can start only once the folder it serves
        // exists.
        plain.emplace(scratch / "www", scratch / "plain.log");
    }

    // Downloads to a fresh file and returns outcome, body and reports together. The flags can be
    // replaced to hand httpGet a descriptor that it cannot write to.
    FetchResult fetch(const std::string& url, int openFlags = O_RDWR | O_CREAT | O_TRUNC) {
        const std::string path = scratch / "download.bin";
        FetchResult result;
        const int fd = open(path.c_str(), openFlags | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        result.outcome =
            httpGet(url, fd, [&](std::int64_t done, std::int64_t total) { result.reports.emplace_back(done, total); });
        close(fd);
        result.body = fileExists(path) ? readFile(path) : "";
        return result;
    }

    std::string plainUrl(const std::string& target) const { return plain->url("http", target); }
    // The host and port alone, made by cutting the scheme off the URL.
    std::string plainAuthority() const {
        const std::string url = plainUrl("");
        return url.substr(std::string("http://").size());
    }
    // Remembers how many requests have been logged so far; plainRequests() then returns only the
    // later ones, or all of them if no mark was set.
    void markPlainStart() { plainRequestsBefore = plain->requests().size(); }
    std::vector<std::vector<std::string>> plainRequests() const {
        auto all = plain->requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(plainRequestsBefore, all.size())));
        return all;
    }

    EnvironmentGuard env;
    // Members are destroyed in reverse order, so the server is gone before the scratch folder that
    // holds its files and its log.
    ScratchDir scratch;
    std::optional<LoopbackServer> plain;
    std::size_t plainRequestsBefore = 0;
};

#include "http_client_contract_cases.inc"

using HttpClientTest = HttpClientContract;

TEST_F(HttpClientTest, WriteErrorIsReportedWithTheSystemText) {
    // Opening read-only makes the first write fail with EBADF. Nothing was stored, so no progress
    // may be reported either.
    const auto result = fetch(plainUrl(sized(100)), O_RDONLY | O_CREAT);
    ASSERT_FALSE(result.outcome);
    EXPECT_NE(result.outcome.error().find(std::strerror(EBADF)), std::string::npos) << result.outcome.error();
    EXPECT_TRUE(result.reports.empty());
}

TEST_F(HttpClientTest, TakesTheProxyFromTheEnvironment) {
    env.set("http_proxy", plainUrl(""));
    // Names under .invalid are reserved and never resolve, so this download can succeed only if
    // the client leaves the lookup to the proxy, a role the plain server plays here.
    const auto result = fetch("http://download.invalid" + sized(100));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    const auto requests = plain->requests();
    ASSERT_EQ(requests.size(), 1u);
    // A proxy is sent the full URL in the request line, not just the path; this shows that the
    // request was really made as a proxy request.
    EXPECT_EQ(requests[0][0], "http://download.invalid" + sized(100));
}

class HttpsClientTest : public HttpClientTest {
protected:
    void SetUp() override {
        // Must come first: it creates the scratch folder and www, which the certificate and the
        // second server need.
        HttpClientTest::SetUp();
        const auto openssl = searchPath("openssl");
        ASSERT_TRUE(openssl) << "openssl is needed to make a test certificate";
        opensslProgram = *openssl;
        certPath = scratch / "cert.pem";
        const std::string key = scratch / "key.pem";
        // Self-signed, so no system root vouches for it and each test decides whether it is
        // trusted. The alternative names must cover the address in the URL, because the client
        // checks the host as well as the signature.
        const auto made =
            runProgram(opensslProgram, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes", "-keyout", key, "-out", certPath, "-days", "2", "-subj",
                                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        secure.emplace(scratch / "www", scratch / "secure.log", std::vector<std::string>{"--tls", certPath, key});
    }

    std::string secureUrl(const std::string& target) const { return secure->url("https", target); }

    std::string opensslProgram;
    std::string certPath;
    std::optional<LoopbackServer> secure;
};

TEST_F(HttpsClientTest, TrustsTheCertificateNamedBySslCertFile) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl(sized(1024 * 1024 + 17)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    // Compared with == inside EXPECT_TRUE so that a failure does not print two bodies of a
    // megabyte each.
    EXPECT_TRUE(result.body == pattern(1024 * 1024 + 17));
}

TEST_F(HttpsClientTest, TrustsTheCertificatesInSslCertDir) {
    const std::string dir = scratch.dir("roots");
    scratch.file("roots/test.pem", readFile(certPath));
    // OpenSSL finds certificates in a folder by names made from a hash of the subject; rehash
    // creates those links, and without them test.pem would not be found.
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
    // The handshake fails before any request is sent, so the server's log stays empty.
    EXPECT_TRUE(secure->requests().empty());
}

TEST_F(HttpsClientTest, RefusesARedirectFromHttpsToHttp) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(secureUrl("/to?url=" + plainUrl(sized(100))));
    ASSERT_FALSE(result.outcome);
    // An error starting with "HTTP " would be a status error, meaning the 302 itself was reported;
    // what is wanted is a refusal to follow it.
    EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    // The first server was asked once and the plain one not at all, so the client stopped before
    // connecting to the target.
    EXPECT_EQ(secure->requests().size(), 1u);
    EXPECT_TRUE(plain->requests().empty()) << "the plain http server was asked";
}

// The opposite direction is allowed: moving from plain HTTP to HTTPS loses no protection.
TEST_F(HttpsClientTest, FollowsARedirectFromHttpToHttps) {
    env.set("SSL_CERT_FILE", certPath);
    const auto result = fetch(plainUrl("/to?url=" + secureUrl(sized(100))));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    ASSERT_EQ(secure->requests().size(), 1u);
    // The user agent must also be sent with the request that follows the redirect, not just with
    // the first one.
    EXPECT_EQ(secure->requests()[0][1], "sorbelitune/1.0.0 (Windows)");
}

}  // namespace
