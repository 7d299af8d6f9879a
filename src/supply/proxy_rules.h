// Which proxy a download goes through, taken from the standard environment
// variables by curl's rules, for a client that does not read them itself.
//
// The variable is the first one set (not blank) of https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY for an https URL, and of http_proxy, all_proxy,
// ALL_PROXY for an http one (never HTTP_PROXY, which a CGI request can set).
// Without one the system's own settings apply. no_proxy (or NO_PROXY) lists
// hosts that go direct, separated by commas or blanks: "*" alone is every
// host; an entry matches its host name and every name below it, whatever the
// case, with a leading or trailing dot ignored.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

enum class ProxyKind {
    systemSettings,  // no variable set
    direct,          // the host is listed in no_proxy
    named,           // through server
};

struct ProxyChoice {
    ProxyKind kind = ProxyKind::systemSettings;
    std::string server;  // "host:port" of a named proxy
};

// A variable's value, nullopt when unset; getEnv for the real environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The proxy for a request to host (a name or an address, IPv6 with or
// without brackets). A proxy variable may be "host", "host:port" or
// "http://host:port/..." (port 1080 when none is named, as curl does).
// Errors, each beginning with the variable's name and ": ": a scheme other
// than http, a user name and password (never repeated in the message), no
// host, an unclosed "[".
std::expected<ProxyChoice, std::string> proxyFor(bool secure, const std::string& host,
                                                 const EnvironmentLookup& environment);
