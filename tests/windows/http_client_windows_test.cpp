// The WinHTTP download client against the loopback servers that
// with-http-server.sh starts on the Linux side: the cases every client
// shares (http_client_contract_cases.inc), then what is WinHTTP's own: write
// errors, proxies from the environment as WinHTTP meets them (the rules that
// choose one are proxy_rules_test.cpp's), and the system's certificate check
// (Wine trusts only the host's roots, so a test certificate can only be
// refused).
#include "supply/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <expected>
#include <list>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "../http_client_contract.h"
#include "windows_test_support.h"

namespace {

using wintest::EnvironmentChange;
using wintest::readAll;
using wintest::ScratchDir;

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One server that with-http-server.sh started; its log outlives the tests,
// so each test looks only at the lines added since it began.
struct LoopbackServer {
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

const char* const proxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};

class HttpClientContract : public ::testing::Test {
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

    FetchResult fetch(const std::string& url, bool readOnlyFile = false) {
        const std::string path = scratch.file("download.bin", "");
        FetchResult result;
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

    std::string plainUrl(const std::string& target) const { return plain.url(target); }
    std::string plainAuthority() const { return "127.0.0.1:" + plain.port; }
    void markPlainStart() { plain.markStart(); }
    std::vector<std::vector<std::string>> plainRequests() const { return plain.requests(); }

    ScratchDir scratch;
    LoopbackServer plain;
    LoopbackServer secure;
    std::list<EnvironmentChange> noProxySettings;
};

#include "../http_client_contract_cases.inc"

using HttpClientWindowsTest = HttpClientContract;

TEST_F(HttpClientWindowsTest, WriteErrorIsReported) {
    const auto result = fetch(plain.url(sized(100)), true);
    ASSERT_FALSE(result.outcome);
    EXPECT_TRUE(result.outcome.error().starts_with("无法写入: ")) << result.outcome.error();
    EXPECT_TRUE(result.reports.empty());
}

TEST_F(HttpClientWindowsTest, NoServerGivesMoreThanANumber) {
    const auto result = fetch("http://127.0.0.1:9/archive.zip");  // the discard port: nothing listens
    ASSERT_FALSE(result.outcome);
    // The system's text; where the system has none (Wine), the code and its meaning.
    EXPECT_NE(result.outcome.error().find_first_not_of("WinHTTP 错误 0123456789"), std::string::npos)
        << result.outcome.error();
}

TEST_F(HttpClientWindowsTest, TakesTheProxyFromTheEnvironment) {
    const struct {
        const char* name;
        std::string proxy;
    } forms[] = {
        {"URL", plain.url("")},
        {"host and port", "127.0.0.1:" + plain.port},
        {"URL with a path", plain.url("/some/path")},
    };
    for (const auto& [name, proxy] : forms) {
        SCOPED_TRACE(name);
        plain.markStart();
        EnvironmentChange setProxy("http_proxy", proxy);
        // An entry is a domain and the names below it, not any name that ends alike.
        EnvironmentChange exceptions("no_proxy", "load.invalid, other.invalid");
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
    EnvironmentChange deadProxy("http_proxy", "http://127.0.0.1:9");
    const struct {
        const char* name;
        std::string exceptions;
    } cases[] = {
        {"star", "*"},
        {"address in a list", "example.com, 127.0.0.1"},
        {"dots around the entries", ".example.com,127.0.0.1."},
    };
    for (const auto& [name, exceptions] : cases) {
        SCOPED_TRACE(name);
        EnvironmentChange noProxy("no_proxy", exceptions);
        const auto result = fetch(plain.url(sized(100)));
        ASSERT_TRUE(result.outcome) << result.outcome.error();
        EXPECT_EQ(result.body, pattern(100));
    }
    EnvironmentChange noProxy("no_proxy", "127.0.0.2");
    EXPECT_FALSE(fetch(plain.url(sized(100))).outcome);  // through the dead proxy
}

TEST_F(HttpClientWindowsTest, ProxiesWinHttpCannotUseAreRefusedByName) {
    const struct {
        const char* caseName;
        const char* name;
        std::string value;
    } cases[] = {
        {"socks", "https_proxy", "socks5://127.0.0.1:1080"},
        {"user and password", "https_proxy", "http://user:secret@127.0.0.1:3128"},
    };
    for (const auto& [caseName, name, value] : cases) {
        SCOPED_TRACE(caseName);
        EnvironmentChange proxy(name, value);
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
