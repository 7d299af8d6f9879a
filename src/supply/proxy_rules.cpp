/*
 * Picks the proxy for one request out of environment variables, which it reads only through the
 * lookup the caller passes in. proxyFor takes the first proxy variable that is set, lets the
 * no_proxy list override it, and only then parses the address, so a malformed proxy value is no
 * error for a host that goes direct. A variable's name travels with its value, because the error
 * messages begin with it. Nothing is kept between calls.
 */
#include "supply/proxy_rules.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/text.h"

namespace {

// curl's default when a proxy variable names no port.
constexpr std::string_view defaultProxyPort = "1080";

struct Variable {
    std::string name;
    std::string value;
};

std::optional<Variable> firstSet(const EnvironmentLookup& environment, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (auto value = environment(name); value && !trimSpace(*value).empty()) {
            return Variable{name, std::string(trimSpace(*value))};
        }
    }
    return std::nullopt;
}

std::string withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// A no_proxy entry matches its host name and every name below it.
bool bypassesProxy(std::string_view noProxy, std::string host) {
    if (noProxy == "*") return true;
    host = withoutBrackets(host);
    if (host.ends_with('.')) host.pop_back();
    std::size_t start = 0;
    while (start < noProxy.size()) {
        // After the last entry the search gives npos, which min turns into the length; start then
        // lands one past the end and the loop stops.
        const std::size_t end = std::min(noProxy.find_first_of(", \t", start), noProxy.size());
        std::string_view entry = noProxy.substr(start, end - start);
        start = end + 1;
        if (entry.ends_with('.')) entry.remove_suffix(1);
        if (entry.starts_with('.')) entry.remove_prefix(1);
        const std::string name = withoutBrackets(entry);
        // "a.com, b.com" has an empty entry between the comma and the blank, and an entry of a
        // single dot is empty by now too.
        if (name.empty()) continue;
        if (equalFold(name, host)) return true;
        if (host.size() > name.size() && host[host.size() - name.size() - 1] == '.' &&
            equalFold(std::string_view(host).substr(host.size() - name.size()), name)) {
            return true;
        }
    }
    return false;
}

std::expected<std::string, std::string> proxyServer(const Variable& setting) {
    std::string_view text = setting.value;
    if (const auto separator = text.find("://"); separator != std::string_view::npos) {
        if (!equalFold(text.substr(0, separator), "http")) {
            return std::unexpected(setting.name + ": 只支持 http:// 代理");
        }
        text.remove_prefix(separator + 3);
    }
    // Cut before the search for '@', so that one in a path or query is not taken for a user name.
    text = text.substr(0, text.find_first_of("/?#"));
    if (text.find('@') != std::string_view::npos) {
        return std::unexpected(setting.name + ": 不支持需要用户名和密码的代理");
    }
    if (text.empty()) return std::unexpected(setting.name + ": 没有代理主机");
    // An IPv6 address has colons of its own, so the port's colon is looked for from the "]" on:
    // "[::1]" becomes "[::1]:1080", "[::1]:3128" stays as it is.
    const std::size_t hostEnd = text.starts_with('[') ? text.find(']') : 0;
    if (hostEnd == std::string_view::npos) return std::unexpected(setting.name + ": 代理地址格式不正确");
    std::string server(text);
    if (text.find(':', hostEnd) == std::string_view::npos) server += ":" + std::string(defaultProxyPort);
    return server;
}

}  // namespace

std::expected<ProxyChoice, std::string> proxyFor(bool secure, const std::string& host,
                                                 const EnvironmentLookup& environment) {
    const auto setting = secure ? firstSet(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                : firstSet(environment, {"http_proxy", "all_proxy", "ALL_PROXY"});
    if (!setting) return ProxyChoice{};  // the system's own settings
    if (const auto noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"});
        noProxy && bypassesProxy(noProxy->value, host)) {
        return ProxyChoice{ProxyKind::direct, {}};
    }
    auto server = proxyServer(*setting);
    if (!server) return std::unexpected(server.error());
    return ProxyChoice{ProxyKind::named, std::move(*server)};
}
