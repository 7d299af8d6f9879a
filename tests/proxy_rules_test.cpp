#include "supply/proxy_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Variables = std::map<std::string, std::string>;

std::expected<ProxyChoice, std::string> choose(const Variables& set, bool secure, const std::string& host) {
    return proxyFor(secure, host, [&](const char* name) -> std::optional<std::string> {
        const auto found = set.find(name);
        if (found == set.end()) return std::nullopt;
        return found->second;
    });
}

// The server named, or what was chosen instead.
std::string outcome(const std::expected<ProxyChoice, std::string>& choice) {
    if (!choice) return "error " + choice.error();
    switch (choice->kind) {
        case ProxyKind::systemSettings: return "system settings";
        case ProxyKind::direct: return "direct";
        case ProxyKind::named: return choice->server;
    }
    return "?";
}

struct ProxyCase {
    const char* name;
    Variables set;
    bool secure;
    std::string host;
    std::string expected;  // as outcome() puts it
};

void checkAll(std::initializer_list<ProxyCase> cases) {
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(choose(c.set, c.secure, c.host)), c.expected);
    }
}

TEST(ProxyFor, WithoutAVariableTheSystemSettingsApply) {
    checkAll({
        {"nothing set", {}, true, "example.com", "system settings"},
        {"blank values", {{"https_proxy", " \t"}, {"all_proxy", ""}}, true, "example.com", "system settings"},
        {"no_proxy alone", {{"no_proxy", "*"}}, false, "example.com", "system settings"},
        {"the other scheme's variable", {{"https_proxy", "proxy:3128"}}, false, "example.com", "system settings"},
    });
}

TEST(ProxyFor, TakesTheFirstVariableSetForTheScheme) {
    const Variables all = {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}, {"all_proxy", "c:3"},
                           {"ALL_PROXY", "d:4"},   {"http_proxy", "e:5"},  {"HTTP_PROXY", "f:6"}};
    auto without = [&](std::initializer_list<const char*> names) {
        Variables left = all;
        for (const char* name : names) left.erase(name);
        return left;
    };
    checkAll({
        {"https: https_proxy first", all, true, "example.com", "a:1"},
        {"https: then HTTPS_PROXY", without({"https_proxy"}), true, "example.com", "b:2"},
        {"https: then all_proxy", without({"https_proxy", "HTTPS_PROXY"}), true, "example.com", "c:3"},
        {"https: then ALL_PROXY", without({"https_proxy", "HTTPS_PROXY", "all_proxy"}), true, "example.com", "d:4"},
        {"https: a blank one is passed over",
         {{"https_proxy", "  "}, {"all_proxy", "c:3"}},
         true,
         "example.com",
         "c:3"},
        {"http: http_proxy first", all, false, "example.com", "e:5"},
        {"http: then all_proxy, never HTTP_PROXY", without({"http_proxy"}), false, "example.com", "c:3"},
        {"http: HTTP_PROXY alone is not read", {{"HTTP_PROXY", "f:6"}}, false, "example.com", "system settings"},
        {"http: then ALL_PROXY", {{"ALL_PROXY", "d:4"}}, false, "example.com", "d:4"},
    });
}

TEST(ProxyFor, TheServerIsHostAndPort) {
    auto server = [](const char* name, const char* value, const char* expected) {
        return ProxyCase{name, {{"http_proxy", value}}, false, "example.com", expected};
    };
    checkAll({
        server("URL", "http://127.0.0.1:3128", "127.0.0.1:3128"),
        server("URL with a slash", "http://127.0.0.1:3128/", "127.0.0.1:3128"),
        server("host and port", "127.0.0.1:3128", "127.0.0.1:3128"),
        server("URL with a path", "http://127.0.0.1:3128/some/path", "127.0.0.1:3128"),
        server("URL with a query", "http://proxy.example:8080?x=1", "proxy.example:8080"),
        server("scheme in capitals", "HTTP://proxy.example:8080", "proxy.example:8080"),
        server("blanks around", " \tproxy.example:8080 ", "proxy.example:8080"),
        server("no port: curl's 1080", "proxy.example", "proxy.example:1080"),
        server("URL without a port", "http://proxy.example/", "proxy.example:1080"),
        server("IPv6 with a port", "http://[::1]:3128", "[::1]:3128"),
        server("IPv6 without a port", "[::1]", "[::1]:1080"),
    });
}

TEST(ProxyFor, ProxiesThatCannotBeUsedAreRefusedByTheVariablesName) {
    const struct {
        const char* name;
        const char* variable;
        std::string value;
        std::string message;
    } cases[] = {
        {"socks", "https_proxy", "socks5://127.0.0.1:1080", "https_proxy: 只支持 http:// 代理"},
        {"https to the proxy", "ALL_PROXY", "https://proxy.example:443", "ALL_PROXY: 只支持 http:// 代理"},
        {"user and password", "https_proxy", "http://user:secret@127.0.0.1:3128",
         "https_proxy: 不支持需要用户名和密码的代理"},
        {"user without a scheme", "HTTPS_PROXY", "user@proxy.example", "HTTPS_PROXY: 不支持需要用户名和密码的代理"},
        {"no host", "all_proxy", "http://", "all_proxy: 没有代理主机"},
        {"only a path", "all_proxy", "http:///x", "all_proxy: 没有代理主机"},
        {"unclosed bracket", "https_proxy", "http://[::1:3128", "https_proxy: 代理地址格式不正确"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = choose({{c.variable, c.value}}, true, "example.com");
        ASSERT_FALSE(choice) << outcome(choice);
        EXPECT_EQ(choice.error(), c.message);
    }
}

TEST(ProxyFor, NoProxyListsTheHostsThatGoDirect) {
    auto direct = [](const char* name, const char* noProxy, const char* host) {
        return ProxyCase{name, {{"http_proxy", "proxy:3128"}, {"no_proxy", noProxy}}, false, host, "direct"};
    };
    auto proxied = [](const char* name, const char* noProxy, const char* host) {
        return ProxyCase{name, {{"http_proxy", "proxy:3128"}, {"no_proxy", noProxy}}, false, host, "proxy:3128"};
    };
    checkAll({
        direct("star", "*", "127.0.0.1"),
        direct("star with blanks", " * ", "example.com"),
        direct("address in a list", "example.com, 127.0.0.1", "127.0.0.1"),
        direct("dots around the entries", ".example.com,127.0.0.1.", "127.0.0.1"),
        direct("the domain itself", "example.com", "example.com"),
        direct("a name below it", "example.com", "download.example.com"),
        direct("a leading dot", ".example.com", "download.example.com"),
        direct("whatever the case", "EXAMPLE.com", "Download.Example.COM"),
        direct("the host's trailing dot", "example.com", "download.example.com."),
        direct("blanks and tabs between", "a.invalid \tb.invalid", "b.invalid"),
        direct("IPv6 in brackets", "[::1]", "::1"),
        direct("IPv6 host in brackets", "::1", "[::1]"),
        proxied("another address", "127.0.0.2", "127.0.0.1"),
        proxied("a name that only ends alike", "load.invalid, other.invalid", "download.invalid"),
        proxied("a name above", "download.example.com", "example.com"),
        proxied("star inside a list", "*, other.invalid", "example.com"),
        proxied("empty entries", ", ,", "example.com"),
    });
}

TEST(ProxyFor, NoProxyComesBeforeTheProxyIsRead) {
    checkAll({
        {"NO_PROXY when no_proxy is unset",
         {{"https_proxy", "proxy:3128"}, {"NO_PROXY", "example.com"}},
         true,
         "example.com",
         "direct"},
        {"no_proxy before NO_PROXY",
         {{"https_proxy", "proxy:3128"}, {"no_proxy", "other.invalid"}, {"NO_PROXY", "example.com"}},
         true,
         "example.com",
         "proxy:3128"},
        {"a bypassed host never meets a bad proxy",
         {{"https_proxy", "socks5://x"}, {"no_proxy", "example.com"}},
         true,
         "example.com",
         "direct"},
    });
}

}  // namespace
