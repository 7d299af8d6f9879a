// The download client over WinHTTP. Redirects are followed here rather than
// by WinHTTP, so that their count and the https-only rule are exactly ours;
// each hop gets a session of its own because the proxy depends on the hop's
// scheme and host.
#include "http_client.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fs.h"
#include "system_functions_windows.h"
#include "text.h"
#include "wide_windows.h"

namespace {

using steadyClock = std::chrono::steady_clock;

// One budget for the whole exchange: httpGet fixes the end once, and all redirects and the body
// share it.
constexpr auto exchangeLimit = std::chrono::minutes(30);
constexpr int maxRedirects = 10;
// The most that one read takes; a larger amount waiting is fetched over several rounds of
// copyBody.
constexpr DWORD bodyBufferSize = 131072;
constexpr auto progressInterval = std::chrono::milliseconds(150);
// curl's default when a proxy variable names no port.
constexpr std::string_view defaultProxyPort = "1080";

// WinHTTP is looked up by name, never imported (system_functions_windows.h).
systemFunction<decltype(::WinHttpCloseHandle)> winHttpCloseHandle{L"winhttp.dll", "WinHttpCloseHandle"};
systemFunction<decltype(::WinHttpConnect)> winHttpConnect{L"winhttp.dll", "WinHttpConnect"};
systemFunction<decltype(::WinHttpCrackUrl)> winHttpCrackUrl{L"winhttp.dll", "WinHttpCrackUrl"};
systemFunction<decltype(::WinHttpOpen)> winHttpOpen{L"winhttp.dll", "WinHttpOpen"};
systemFunction<decltype(::WinHttpOpenRequest)> winHttpOpenRequest{L"winhttp.dll", "WinHttpOpenRequest"};
systemFunction<decltype(::WinHttpQueryDataAvailable)> winHttpQueryDataAvailable{L"winhttp.dll",
                                                                                  "WinHttpQueryDataAvailable"};
systemFunction<decltype(::WinHttpQueryHeaders)> winHttpQueryHeaders{L"winhttp.dll", "WinHttpQueryHeaders"};
systemFunction<decltype(::WinHttpReadData)> winHttpReadData{L"winhttp.dll", "WinHttpReadData"};
systemFunction<decltype(::WinHttpReceiveResponse)> winHttpReceiveResponse{L"winhttp.dll", "WinHttpReceiveResponse"};
systemFunction<decltype(::WinHttpSendRequest)> winHttpSendRequest{L"winhttp.dll", "WinHttpSendRequest"};
systemFunction<decltype(::WinHttpSetOption)> winHttpSetOption{L"winhttp.dll", "WinHttpSetOption"};
systemFunction<decltype(::WinHttpSetTimeouts)> winHttpSetTimeouts{L"winhttp.dll", "WinHttpSetTimeouts"};

// Why WinHTTP cannot be used, or an empty text.
//
// WinHTTP loads crypt32.dll (and with it bcrypt.dll) by name while it works.
// Loaded from the system folder beforehand, they are what those loads get:
// a planted copy in the program's folder stays out even where the search
// for such loads is not restricted (Windows 7 without SetDefaultDllDirectories;
// Wine, which ignores it there).
std::string whyNoWinHttp() {
    // A failed preload is not reported. Only the check of the WinHTTP functions below decides
    // whether the client can be used.
    std::string ignored;
    for (const wchar_t* library : {L"bcrypt.dll", L"crypt32.dll"}) preloadSystemLibrary(library, ignored);
    return whyUnavailable(winHttpCloseHandle, winHttpConnect, winHttpCrackUrl, winHttpOpen, winHttpOpenRequest,
                          winHttpQueryDataAvailable, winHttpQueryHeaders, winHttpReadData, winHttpReceiveResponse,
                          winHttpSendRequest, winHttpSetOption, winHttpSetTimeouts);
}

struct internetClose {
    // unique_ptr calls this only for a handle that is not null, so a hop that was opened halfway
    // closes just what it has.
    void operator()(HINTERNET handle) const { winHttpCloseHandle(handle); }
};
using internetHandle = std::unique_ptr<void, internetClose>;

// One request of the exchange; members close in reverse order.
struct hop {
    // The fields stand in the order of opening, each handle being made from the one before.
    // Reordering them would close a parent before its child.
    internetHandle session;
    internetHandle connection;
    internetHandle request;
};

// A fixed point on the steady clock, so setting the system time neither shortens nor extends an
// exchange.
struct deadline {
    steadyClock::time_point end;

    bool passed() const { return steadyClock::now() >= end; }
    int remainingMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steadyClock::now()).count();
        // WinHTTP takes a timeout of 0 as no limit, so the least value given is 1 ms. An expired
        // deadline therefore also yields 1, and callers must ask passed() first.
        return static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
    }
};

// For a system without WinHTTP's message texts (Wine has none).
const char* clientErrorMeaning(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "操作超时";
        case ERROR_WINHTTP_INVALID_URL: return "网址无效";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "网址不是以 http:// 或 https:// 开头";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "无法解析服务器名称";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "无法连接到服务器";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "与服务器的连接被重置";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "服务器的响应无效";
        case ERROR_WINHTTP_SECURE_FAILURE: return "服务器的证书被拒绝";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "安全连接失败";
        case ERROR_WINHTTP_SECURE_INVALID_CA: return "服务器的证书不受信任";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "服务器的证书属于另一个主机";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "服务器的证书已过期或尚未生效";
        // Null makes clientErrorText show the number alone.
        default: return nullptr;
    }
}

std::string clientErrorText(DWORD code) {
    // Codes outside WinHTTP's own range are ordinary system errors, whose texts the system holds.
    // The others have their texts in winhttp.dll, hence the module handle below.
    if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return systemErrorText(code);
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own memory, hence the cast of
    // &buffer and the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed
    // for placeholders in the text.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer),
                                   0, nullptr);
    // ERROR_WINHTTP_TIMEOUT, 12002, then reads "WinHTTP 错误 12002: 操作超时".
    if (n == 0 || buffer == nullptr) {
        const char* meaning = clientErrorMeaning(code);
        return "WinHTTP 错误 " + std::to_string(code) + (meaning ? std::string(": ") + meaning : "");
    }
    std::wstring text(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return narrow(text);
}

std::unexpected<std::string> clientError(DWORD code) { return std::unexpected(clientErrorText(code)); }
// Call this directly after the failing function, since a later call may replace the thread's last
// error. In a return statement it runs before the local handles are closed.
std::unexpected<std::string> lastClientError() { return clientError(GetLastError()); }

std::unexpected<std::string> statusError(DWORD status, const std::string& url) {
    return std::unexpected("HTTP " + std::to_string(status) + ": " + url);
}

// ---- The URL of one hop ----

struct target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring pathAndQuery;
};

std::expected<target, std::string> crack(const std::string& url) {
    const std::wstring text = wide(url);
    URL_COMPONENTS parts{};
    // A length of -1 with a null pointer asks for pointers into text instead of copies. The parts
    // are therefore not terminated, must be copied by length, and are valid only while text lives.
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!winHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts)) return lastClientError();
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return clientError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    if (parts.dwHostNameLength == 0) return clientError(ERROR_WINHTTP_INVALID_URL);

    target t;
    t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    // WinHttpCrackUrl fills in the scheme's usual port, 80 or 443, when the URL names none.
    t.port = parts.nPort;
    t.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // The extra part holds query and fragment together: "?b=1#c" adds only "?b=1".
    t.pathAndQuery += extra.substr(0, extra.find(L'#'));  // the fragment stays with the client
    if (t.pathAndQuery.empty()) t.pathAndQuery = L"/";
    return t;
}

bool hasScheme(std::string_view reference) {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(reference[0])) return false;
    // A slash is not among the permitted characters, so a relative path with a colon, such as
    // "a/b:c", is not mistaken for an absolute URL.
    return std::all_of(reference.begin() + 1, reference.begin() + colon, [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// Splits the path at slashes and keeps a stack of segments from which ".." removes the last.
// "/a/b/../c" becomes "/a/c", and a ".." above the root is dropped, so "/../x" becomes "/x".
std::string removeDotSegments(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    // The bound includes path.size() so that a path ending in a slash gives a last, empty segment:
    // "/a/" is kept as "a" and "", and joins to "/a/" again.
    for (std::size_t start = absolute ? 1 : 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == "." || segment == "..") {
            if (segment == ".." && !kept.empty()) kept.pop_back();
            // A dot segment at the end names a folder, so the slash has to stay: "/a/b/.." becomes
            // "/a/".
            trailingSlash = last;
        } else {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    // With nothing kept, an absolute path is already "/" and must not get a second slash.
    if (trailingSlash && !kept.empty()) out += '/';
    return out;
}

// A redirect's Location made absolute against the URL that gave it.
std::string resolveReference(std::string_view base, std::string_view reference) {
    reference = reference.substr(0, reference.find('#'));
    base = base.substr(0, base.find('#'));
    if (hasScheme(reference)) return std::string(reference);

    const std::size_t schemeEnd = base.find(':');
    const std::string_view scheme = base.substr(0, schemeEnd);
    if (reference.starts_with("//")) return std::string(scheme) + ":" + std::string(reference);

    const std::size_t authorityEnd = std::min(base.find_first_of("/?", schemeEnd + 3), base.size());
    const std::string origin(base.substr(0, authorityEnd));
    const std::string_view baseRest = base.substr(authorityEnd);
    const std::string_view basePath = baseRest.substr(0, baseRest.find('?'));
    // A reference that was empty or only a fragment means the same URL, query included.
    if (reference.empty()) return std::string(base);
    if (reference.starts_with('?')) return origin + std::string(basePath) + std::string(reference);

    const std::size_t queryStart = std::min(reference.find('?'), reference.size());
    const std::string_view referencePath = reference.substr(0, queryStart);
    // The query is kept apart so that dots and slashes in it are not taken for path segments.
    const std::string_view query = reference.substr(queryStart);
    std::string merged;
    if (referencePath.starts_with('/')) {
        merged = referencePath;
    } else {
        const std::size_t lastSlash = basePath.rfind('/');
        merged = lastSlash == std::string_view::npos ? "/" : std::string(basePath.substr(0, lastSlash + 1));
        merged += referencePath;
    }
    return origin + removeDotSegments(merged) + std::string(query);
}

// ---- Proxies from the environment, by curl's rules ----

struct proxyChoice {
    // Stays in force when no proxy variable is set.
    DWORD accessType = WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
    std::wstring server;  // "host:port" of a named proxy
};

struct variable {
    std::string name;
    std::string value;
};

std::optional<variable> firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // A blank value counts as unset and the search goes on, so the order of names is their
        // precedence. The name is returned too, for proxyServer's error messages.
        if (auto value = getEnv(name); value && !trimSpace(*value).empty()) {
            return variable{name, std::string(trimSpace(*value))};
        }
    }
    return std::nullopt;
}

std::string withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// A no_proxy entry matches its host name and every name below it; an
// address only itself.
bool bypassesProxy(std::string_view noProxy, std::string host) {
    // The star works only as the whole value; inside a list it is compared like any other name.
    if (noProxy == "*") return true;
    host = withoutBrackets(host);
    if (host.ends_with('.')) host.pop_back();
    std::size_t start = 0;
    while (start < noProxy.size()) {
        const std::size_t end = std::min(noProxy.find_first_of(", \t", start), noProxy.size());
        std::string_view entry = noProxy.substr(start, end - start);
        // Advanced before the checks, because the continue for an empty entry would otherwise
        // repeat the same position forever.
        start = end + 1;
        if (entry.ends_with('.')) entry.remove_suffix(1);
        // ".example.com" thus means the same as "example.com" and also matches the bare host.
        if (entry.starts_with('.')) entry.remove_prefix(1);
        const std::string name = withoutBrackets(entry);
        if (name.empty()) continue;
        if (equalFold(name, host)) return true;
        if (host.size() > name.size() && host[host.size() - name.size() - 1] == '.' &&
            equalFold(std::string_view(host).substr(host.size() - name.size()), name)) {
            return true;
        }
    }
    return false;
}

std::expected<std::wstring, std::string> proxyServer(const variable& setting) {
    std::string_view text = setting.value;
    // The scheme may be left out; when given, only http passes, in any letter case.
    if (const auto separator = text.find("://"); separator != std::string_view::npos) {
        if (!equalFold(text.substr(0, separator), "http")) {
            return std::unexpected(setting.name + ": 只支持 http:// 代理");
        }
        text.remove_prefix(separator + 3);
    }
    text = text.substr(0, text.find_first_of("/?#"));
    if (text.find('@') != std::string_view::npos) {
        return std::unexpected(setting.name + ": 不支持需要用户名和密码的代理");
    }
    if (text.empty()) return std::unexpected(setting.name + ": 没有代理主机");
    // The colons inside a bracketed IPv6 address are not port separators, so the search for a port
    // starts at the closing bracket. "[::1]" becomes "[::1]:1080", while "[::1]:8080" stays as it
    // is.
    const std::size_t hostEnd = text.starts_with('[') ? text.find(']') : 0;
    if (hostEnd == std::string_view::npos) return std::unexpected(setting.name + ": 代理地址格式不正确");
    std::string server(text);
    if (text.find(':', hostEnd) == std::string_view::npos) server += ":" + std::string(defaultProxyPort);
    return wide(server);
}

std::expected<proxyChoice, std::string> proxyFor(const target& t) {
    const auto setting = t.secure ? firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                  : firstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (!setting) return proxyChoice{};  // the system's own settings
    // The exceptions are consulted only when a proxy variable is set, and before its value is
    // parsed. A malformed proxy setting thus does not fail a request to an exempt host.
    if (const auto noProxy = firstSet({"no_proxy", "NO_PROXY"});
        noProxy && bypassesProxy(noProxy->value, narrow(t.host))) {
        return proxyChoice{WINHTTP_ACCESS_TYPE_NO_PROXY, {}};
    }
    auto server = proxyServer(*setting);
    // An unusable setting fails the request instead of quietly connecting without the proxy.
    if (!server) return std::unexpected(server.error());
    return proxyChoice{WINHTTP_ACCESS_TYPE_NAMED_PROXY, std::move(*server)};
}

// ---- One request ----

// Windows 7 and 8 offer only TLS 1.0 unless asked, and the download hosts
// refuse it; a system that does not know TLS 1.3 yet takes TLS 1.2 alone.
void allowModernTls(HINTERNET session) {
    DWORD modern = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (winHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &modern, sizeof modern)) return;
    DWORD tls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    // The result is not checked: if this fails too, the session goes on with the system's own
    // choice of protocols.
    winHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &tls12, sizeof tls12);
}

HINTERNET openSession(const proxyChoice& proxy) {
    const std::wstring agent = wide(httpUserAgent);
    const bool named = proxy.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    // WinHTTP accepts a server name only with the named proxy type; the other types need the null
    // name.
    const wchar_t* server = named ? proxy.server.c_str() : WINHTTP_NO_PROXY_NAME;
    HINTERNET session = winHttpOpen(agent.c_str(), proxy.accessType, server, WINHTTP_NO_PROXY_BYPASS, 0);
    // Before Windows 8.1 there is no automatic mode; the default one is the
    // registry's setting.
    if (session == nullptr && proxy.accessType == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY &&
        GetLastError() == ERROR_INVALID_PARAMETER) {
        session = winHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session != nullptr) allowModernTls(session);
    return session;
}

bool setTimeouts(HINTERNET handle, const deadline& limit) {
    // The four values cover resolving, connecting, sending and receiving. Each gets all the time
    // left, not a share, so they are set anew before each round of waiting.
    const int ms = limit.remainingMs();
    return winHttpSetTimeouts(handle, ms, ms, ms, ms);
}

std::expected<hop, std::string> sendGet(const target& t, const deadline& limit) {
    auto proxy = proxyFor(t);
    if (!proxy) return std::unexpected(proxy.error());

    // An early return destroys h and closes what was opened so far. On success the caller must
    // keep the hop alive while it reads headers or body from the request.
    hop h;
    h.session.reset(openSession(*proxy));
    if (!h.session) return lastClientError();
    h.connection.reset(winHttpConnect(h.session.get(), t.host.c_str(), t.port, 0));
    if (!h.connection) return lastClientError();
    // The secure flag, not the port, is what turns TLS on, so an https URL on an unusual port is
    // still encrypted.
    h.request.reset(winHttpOpenRequest(h.connection.get(), L"GET", t.pathAndQuery.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       t.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!h.request) return lastClientError();

    // Without this policy WinHTTP would follow redirects itself, and finalResponse could neither
    // count them nor check their scheme. Both options have to be set before the request is sent.
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD disabled = WINHTTP_DISABLE_COOKIES;
    if (!winHttpSetOption(h.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof redirectPolicy) ||
        !winHttpSetOption(h.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled)) {
        return lastClientError();
    }

    // Checked separately because setTimeouts would still grant 1 ms after the end.
    if (limit.passed()) return clientError(ERROR_WINHTTP_TIMEOUT);
    if (!setTimeouts(h.request.get(), limit)) return lastClientError();
    // The session was opened without the asynchronous flag, so both calls block. The response must
    // have been received before its headers can be queried.
    if (!winHttpSendRequest(h.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !winHttpReceiveResponse(h.request.get(), nullptr)) {
        return lastClientError();
    }
    return h;
}

DWORD statusCode(HINTERNET request) {
    // Stays 0 when the query fails. finalResponse takes that for neither success nor redirect and
    // reports "HTTP 0".
    DWORD status = 0;
    DWORD size = sizeof status;
    winHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// Where a redirect points; nullopt for a final response.
std::optional<std::string> redirectLocation(HINTERNET request, DWORD status) {
    // 304 answers a conditional request and points nowhere, so it counts as a final response.
    if (status < 300 || status > 399 || status == 304) return std::nullopt;
    DWORD size = 0;
    // This call is meant to fail: without a buffer it only stores the needed size, in bytes and
    // with the terminator. "/a" asks for 6 bytes.
    winHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (!winHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    // On success the size no longer counts the terminator: for "/a" it is now 4 bytes, so the
    // string shrinks from 3 characters to 2.
    location.resize(size / sizeof(wchar_t));
    return narrow(location);
}

std::optional<std::int64_t> parseLength(std::wstring_view text) {
    // Eighteen digits stay below 10^18, which fits into 64 signed bits, so the sum below needs no
    // overflow check.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

std::int64_t declaredLength(HINTERNET request) {
    ULONGLONG length = 0;
    DWORD size = sizeof length;
    if (winHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX)) {
        // -1 stands for an unknown length, which copyBody passes on to the progress callback and
        // exempts from its completeness check.
        return length > static_cast<ULONGLONG>(INT64_MAX) ? -1 : static_cast<std::int64_t>(length);
    }
    // Wine knows no 64-bit numbers here: the header's text then.
    wchar_t text[32];
    // Set again because the failed query above may have changed it. A header that does not fit
    // into the buffer fails the query and counts as unknown.
    size = sizeof text;
    if (!winHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return -1;
    }
    return parseLength(std::wstring_view(text, size / sizeof(wchar_t))).value_or(-1);
}

// The response with status 200 at the end of at most maxRedirects redirects.
std::expected<hop, std::string> finalResponse(const std::string& url, const deadline& limit) {
    std::string current = url;
    bool cameFromHttps = false;
    for (int redirects = 0;; ++redirects) {
        auto t = crack(current);
        if (!t) return std::unexpected(t.error());
        // Tested before sendGet, so nothing goes out unencrypted. Each hop is compared with the
        // one before; a chain may move up from http to https but never back.
        if (cameFromHttps && !t->secure) return std::unexpected("拒绝从 https 重定向到 http: " + current);
        auto h = sendGet(*t, limit);
        if (!h) return std::unexpected(h.error());

        const DWORD status = statusCode(h->request.get());
        // Returning moves the open handles out to httpGet, which reads the body from them.
        if (status == 200) return h;
        const auto location = redirectLocation(h->request.get(), status);
        // A redirect status without a usable Location also ends here. The message names the URL
        // first asked for, not the hop that failed.
        if (!location) return statusError(status, url);
        // The count is 0 at the first request, so ten redirects are followed and the eleventh is
        // refused, after at most eleven requests.
        if (redirects == maxRedirects) {
            return std::unexpected("重定向超过 " + std::to_string(maxRedirects) + " 次: " + url);
        }
        cameFromHttps = t->secure;
        // Resolved against the current hop, not the first URL, since a relative Location refers to
        // the address that sent it.
        current = resolveReference(current, *location);
    }
}

// ---- The body ----

struct progressThrottle {
    // Only a reference is kept, so the callback has to outlive the throttle.
    const httpProgress& progress;
    std::optional<steadyClock::time_point> last;

    void afterWrite(std::int64_t done, std::int64_t total) {
        const auto now = steadyClock::now();
        // The first write reports at once because last is empty. With writes at 0, 100 and 200 ms,
        // those at 0 and 200 are reported.
        if (last && now - *last <= progressInterval) return;
        last = now;
        if (progress) progress(done, total);
    }
};

std::expected<void, std::string> copyBody(HINTERNET request, int fd, const httpProgress& progress,
                                          const deadline& limit) {
    const std::int64_t total = declaredLength(request);
    std::vector<char> buffer(bodyBufferSize);
    std::int64_t done = 0;
    progressThrottle reports{progress, std::nullopt};
    for (;;) {
        // Looked at in every round, so a server that keeps sending slowly still ends at the common
        // limit. Renewing the timeouts also shrinks what a stalled wait may take.
        if (limit.passed()) return clientError(ERROR_WINHTTP_TIMEOUT);
        if (!setTimeouts(request, limit)) return lastClientError();
        DWORD available = 0;
        if (!winHttpQueryDataAvailable(request, &available)) return lastClientError();
        // Zero bytes available marks the end of the body, whether or not a length was declared.
        if (available == 0) break;
        DWORD n = 0;
        if (!winHttpReadData(request, buffer.data(), std::min(available, bodyBufferSize), &n)) {
            return lastClientError();
        }
        if (n == 0) break;
        // done grows only after the write succeeded, so reported progress counts bytes already
        // handed to fd.
        if (auto written = writeAll(fd, buffer.data(), n); !written) return std::unexpected(written.error());
        done += n;
        reports.afterWrite(done, total);
    }
    // A connection that closes early can look like a normal end, and only the declared length
    // shows the difference: 500 of 1000 bytes is an error. The part already written stays in fd.
    if (total >= 0 && done < total) {
        return std::unexpected("连接在收到 " + std::to_string(done) + " / " + std::to_string(total) +
                               " 字节后断开");
    }
    // Goes past the throttle so that the final count is reported even within 150 ms of the last
    // report.
    if (progress) progress(done, total);
    return {};
}

}  // namespace

std::expected<void, std::string> httpGet(const std::string& url, int fd, const httpProgress& progress) {
    // Comes first because the rest calls WinHTTP through the functions looked up here.
    if (std::string why = whyNoWinHttp(); !why.empty()) return std::unexpected(why);
    const deadline limit{steadyClock::now() + exchangeLimit};
    auto response = finalResponse(url, limit);
    if (!response) return std::unexpected(response.error());
    // response owns the session, connection and request, and so must live until the copy ends. fd
    // is written from its current position and left open for the caller.
    return copyBody(response->request.get(), fd, progress, limit);
}
