// The WinHTTP download client against the loopback servers that
// with-http-server.sh starts on the Linux side: bodies with and without a
// declared length, statuses, redirects (count, relative targets, https
// rules), broken bodies, the User-Agent on every hop, progress reports,
// proxies from the environment, and the system's certificate check (Wine
// trusts only the host's roots, so a test certificate can only be refused).
#include "http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <expected>
#include <list>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "windows_test_support.h"

namespace {

using wintest::environmentChange;
using wintest::readAll;
using wintest::scratchDir;

using report = std::pair<std::int64_t, std::int64_t>;

// The bodies the server makes up: byte i is i % 251.
std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i % 251);
    return body;
}

// A body of that size with its length declared.
std::string sized(std::size_t size) { return "/drip/1/" + std::to_string(size) + "/0"; }

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One server that with-http-server.sh started; its log outlives the tests,
// so each test looks only at the lines added since it began.
struct loopbackServer {
    std::string scheme;
    std::string port;
    std::string log;
    std::size_t linesBefore = 0;

    std::string url(const std::string& target) const { return scheme + "://127.0.0.1:" + port + target; }

    std::vector<std::vector<std::string>> allRequests() const {
        std::vector<std::vector<std::string>> requests;
        std::istringstream lines(readAll(log));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
            requests.push_back(fields);
        }
        return requests;
    }
    void markStart() { linesBefore = allRequests().size(); }
    std::vector<std::vector<std::string>> requests() const {
        auto all = allRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(linesBefore, all.size())), all.end()};
    }
};

struct fetchResult {
    std::expected<void, std::string> outcome;
    std::string body;
    std::vector<report> reports;
};

const char* const proxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};

class HttpClientWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain = {"http", setting("SORBELITUNE_TEST_HTTP_PORT"), setting("SORBELITUNE_TEST_HTTP_LOG")};
        secure = {"https", setting("SORBELITUNE_TEST_HTTPS_PORT"), setting("SORBELITUNE_TEST_HTTPS_LOG")};
        ASSERT_FALSE(plain.port.empty() || secure.port.empty())
            << "run through tests/windows/with-http-server.sh, which starts the loopback servers";
        plain.markStart();
        secure.markStart();
        // Windows names are case-blind: these clear the upper-case ones too.
        for (const char* name : proxyVariables) noProxySettings.emplace_back(name, std::nullopt);
    }

    fetchResult fetch(const std::string& url, bool readOnlyFile = false) {
        const std::string path = scratch.file("download.bin", "");
        fetchResult result;
        {
            auto file = readOnlyFile ? openForReading(path) : createTruncate(path, 0600);
            EXPECT_TRUE(file.has_value()) << file.error();
            if (!file) return result;
            result.outcome = httpGet(url, file->get(), [&](std::int64_t done, std::int64_t total) {
                result.reports.emplace_back(done, total);
            });
        }
        result.body = readAll(path);
        return result;
    }

    scratchDir scratch;
    loopbackServer plain;
    loopbackServer secure;
    std::list<environmentChange> noProxySettings;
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

TEST_F(HttpClientWindowsTest, WritesTheBodyAndEndsWithACompleteReport) {
    const std::size_t size = 1024 * 1024 + 17;
    const auto result = fetch(plain.url(sized(size)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_TRUE(result.body == pattern(size)) << "body of " << result.body.size() << " bytes differs";
    expectOrderedReportsEndingAt(result.reports, size, size);
}

TEST_F(HttpClientWindowsTest, BodyInOneReadGivesTheFirstAndTheFinalReport) {
    const auto result = fetch(plain.url(sized(100)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));
    EXPECT_EQ(result.reports, (std::vector<report>{{100, 100}, {100, 100}}));
}

TEST_F(HttpClientWindowsTest, EmptyBodyReportsZeroOfZeroOnce) {
    const auto result = fetch(plain.url(sized(0)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.reports, (std::vector<report>{{0, 0}}));
}

TEST_F(HttpClientWindowsTest, BodyWithoutDeclaredLengthReportsUnknownTotal) {
    for (const std::string target : {"/chunked/300000", "/unsized/300000", "/redirect/2?to=/chunked/300000"}) {
        SCOPED_TRACE(target);
        const auto result = fetch(plain.url(target));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_TRUE(result.body == pattern(300000)) << result.body.size() << " bytes";
        expectOrderedReportsEndingAt(result.reports, 300000, -1);
    }
}

TEST_F(HttpClientWindowsTest, SlowBodyIsReportedAsItArrives) {
    const auto result = fetch(plain.url("/drip/8/1000/200"));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(8000));
    expectOrderedReportsEndingAt(result.reports, 8000, 8000);
    // Pieces 200 ms apart each pass the throttle: one report per piece.
    EXPECT_GE(result.reports.size(), 5u);
}

TEST_F(HttpClientWindowsTest, EveryHopCarriesTheUserAgentAndNoCookieAndOnlyTheFinalBodyIsKept) {
    const auto result = fetch(plain.url("/redirect/3?to=" + sized(100)));
    ASSERT_TRUE(result.outcome) << result.outcome.error();
    EXPECT_EQ(result.body, pattern(100));

    const auto requests = plain.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back()[0], sized(100));
    for (const auto& request : requests) {
        ASSERT_EQ(request.size(), 3u);
        EXPECT_EQ(request[1], "sorbelitune/1.0.0 (Windows)") << request[0];
        EXPECT_EQ(request[2], "-") << request[0] << ": a cookie from an earlier hop was sent back";
    }
}

TEST_F(HttpClientWindowsTest, FollowsAtMostTenRedirects) {
    const auto ten = fetch(plain.url("/redirect/10?to=" + sized(100)));
    ASSERT_TRUE(ten.outcome) << ten.outcome.error();
    EXPECT_EQ(ten.body, pattern(100));

    for (const std::string& target : {"/redirect/11?to=" + sized(100), std::string("/loop")}) {
        SCOPED_TRACE(target);
        const auto result = fetch(plain.url(target));
        ASSERT_FALSE(result.outcome);
        EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
        EXPECT_EQ(result.body, "");
        EXPECT_TRUE(result.reports.empty());
    }
    EXPECT_EQ(plain.requests().size(), 3u * 11u);  // ten hops and the request after them, each time
}

TEST_F(HttpClientWindowsTest, ResolvesRelativeRedirectTargets) {
    const std::string authority = "127.0.0.1:" + plain.port;
    const std::pair<std::string, std::string> cases[] = {
        {"/to?url=drip/1/100/0", "/drip/1/100/0"},
        {"/to?url=../../drip/1/100/0", "/drip/1/100/0"},
        {"/to?url=./x/../drip/1/100/./0%3Fa%3D1", "/drip/1/100/0?a=1"},
        {"/to?url=//" + authority + "/drip/1/100/0", "/drip/1/100/0"},
        {"/to?url=/drip/1/100/0%23fragment", "/drip/1/100/0"},
    };
    for (const auto& [target, reached] : cases) {
        SCOPED_TRACE(target);
        plain.markStart();
        const auto result = fetch(plain.url(target));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_EQ(result.body, pattern(100));
        const auto requests = plain.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1][0], reached);
    }
}

TEST_F(HttpClientWindowsTest, StatusOtherThan200NamesTheCodeAndTheUrlAndWritesNothing) {
    const std::pair<std::string, int> cases[] = {
        {"/status/404", 404},
        {"/status/500", 500},
        {"/status/206", 206},                  // success of another kind is not the archive
        {"/status/302", 302},                  // a redirect without a target
        {"/status/304", 304},                  // never a redirect
        {"/redirect/2?to=/status/404", 404},  // the URL named is the one asked for
    };
    for (const auto& [target, status] : cases) {
        SCOPED_TRACE(target);
        const std::string url = plain.url(target);
        const auto result = fetch(url);
        ASSERT_FALSE(result.outcome);
        EXPECT_EQ(result.outcome.error(), "HTTP " + std::to_string(status) + ": " + url);
        EXPECT_EQ(result.body, "");
        EXPECT_TRUE(result.reports.empty());
    }
}

TEST_F(HttpClientWindowsTest, BodyCutShortFailsAndKeepsWhatArrived) {
    const auto result = fetch(plain.url("/broken/100000/30000"));
    ASSERT_FALSE(result.outcome);
    EXPECT_FALSE(result.outcome.error().empty());
    EXPECT_TRUE(result.body == pattern(30000)) << result.body.size() << " bytes kept";
    for (const auto& [done, total] : result.reports) {
        EXPECT_LE(done, 30000);
        EXPECT_EQ(total, 100000);
    }
}

TEST_F(HttpClientWindowsTest, WriteErrorIsReported) {
    const auto result = fetch(plain.url(sized(100)), true);
    ASSERT_FALSE(result.outcome);
    EXPECT_TRUE(result.outcome.error().starts_with("write: ")) << result.outcome.error();
    EXPECT_TRUE(result.reports.empty());
}

TEST_F(HttpClientWindowsTest, RefusesMalformedUrlsAndSchemesOtherThanHttp) {
    const std::string secret = scratch.file("secret.txt", "local file");
    const std::string urls[] = {"", "http://[::1", "http:///nohost", "file:///" + secret, "ftp://127.0.0.1:1/x",
                                "127.0.0.1:" + plain.port + sized(100)};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const auto result = fetch(url);
        ASSERT_FALSE(result.outcome);
        EXPECT_FALSE(result.outcome.error().empty());
        EXPECT_EQ(result.body, "");
    }
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpClientWindowsTest, NoServerGivesMoreThanANumber) {
    const auto result = fetch("http://127.0.0.1:9/archive.zip");  // the discard port: nothing listens
    ASSERT_FALSE(result.outcome);
    // The system's text; where the system has none (Wine), the code and its meaning.
    EXPECT_NE(result.outcome.error().find_first_not_of("WinHTTP error 0123456789"), std::string::npos)
        << result.outcome.error();
}

TEST_F(HttpClientWindowsTest, TakesTheProxyFromTheEnvironment) {
    const std::string forms[] = {plain.url(""), "127.0.0.1:" + plain.port, plain.url("/some/path")};
    for (const auto& proxy : forms) {
        SCOPED_TRACE(proxy);
        plain.markStart();
        environmentChange setProxy("http_proxy", proxy);
        // An entry is a domain and the names below it, not any name that ends alike.
        environmentChange exceptions("no_proxy", "load.invalid, other.invalid");
        const auto result = fetch("http://download.invalid" + sized(100));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_EQ(result.body, pattern(100));
        const auto requests = plain.requests();
        ASSERT_EQ(requests.size(), 1u);
        // Wine names the default port; Windows need not.
        const std::string target = requests[0][0];
        EXPECT_TRUE(target == "http://download.invalid" + sized(100) ||
                    target == "http://download.invalid:80" + sized(100))
            << target;
    }
}

TEST_F(HttpClientWindowsTest, NoProxyGoesDirect) {
    environmentChange deadProxy("http_proxy", "http://127.0.0.1:9");
    for (const std::string exceptions : {"*", "example.com, 127.0.0.1", ".example.com,127.0.0.1."}) {
        SCOPED_TRACE(exceptions);
        environmentChange noProxy("no_proxy", exceptions);
        const auto result = fetch(plain.url(sized(100)));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_EQ(result.body, pattern(100));
    }
    environmentChange noProxy("no_proxy", "127.0.0.2");
    EXPECT_FALSE(fetch(plain.url(sized(100))).outcome);  // through the dead proxy
}

TEST_F(HttpClientWindowsTest, ProxiesWinHttpCannotUseAreRefusedByName) {
    const std::pair<const char*, std::string> cases[] = {
        {"https_proxy", "socks5://127.0.0.1:1080"},
        {"https_proxy", "http://user:secret@127.0.0.1:3128"},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(value);
        environmentChange proxy(name, value);
        const auto result = fetch(secure.url(sized(100)));
        ASSERT_FALSE(result.outcome);
        EXPECT_TRUE(result.outcome.error().starts_with(std::string(name) + ": ")) << result.outcome.error();
        EXPECT_EQ(result.outcome.error().find("secret"), std::string::npos) << result.outcome.error();
    }
    EXPECT_TRUE(secure.requests().empty());
}

TEST_F(HttpClientWindowsTest, RefusesAnUntrustedCertificate) {
    const auto result = fetch(secure.url(sized(100)));
    ASSERT_FALSE(result.outcome);
    EXPECT_FALSE(result.outcome.error().starts_with("HTTP ")) << result.outcome.error();
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
