// The download client over WinHTTP. Redirects are followed here rather than
// by WinHTTP, so that their count and the https-only rule are exactly ours;
// each hop gets a session of its own because the proxy depends on the hop's
// scheme and host.
#include "supply/http_client.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "supply/proxy_rules.h"
#include "supply/url_reference.h"
#include "system/fs.h"
#include "system/system_functions_windows.h"
#include "system/wide_windows.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Covers all hops and the body together: httpGet fixes the end once and hands it down.
constexpr auto exchangeLimit = std::chrono::minutes(30);
// Allows eleven requests, the first one and ten redirected ones; a redirect in the eleventh
// response is the error.
constexpr int maxRedirects = 10;
constexpr DWORD bodyBufferSize = 131072;

// WinHTTP is looked up by name, never imported (system_functions_windows.h).
auto winHttpCloseHandle = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpCloseHandle);
auto winHttpConnect = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpConnect);
auto winHttpCrackUrl = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpCrackUrl);
auto winHttpOpen = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpOpen);
auto winHttpOpenRequest = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpOpenRequest);
auto winHttpQueryDataAvailable = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpQueryDataAvailable);
auto winHttpQueryHeaders = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpQueryHeaders);
auto winHttpReadData = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpReadData);
auto winHttpReceiveResponse = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpReceiveResponse);
auto winHttpSendRequest = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSendRequest);
auto winHttpSetOption = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSetOption);
auto winHttpSetTimeouts = SYSTEM_FUNCTION(L"winhttp.dll", WinHttpSetTimeouts);

// Why WinHTTP cannot be used, or an empty text.
//
// WinHTTP loads crypt32.dll (and with it bcrypt.dll) by name while it works.
// Loaded from the system folder beforehand, they are what those loads get:
// a planted copy in the program's folder stays out even where the search
// for such loads is not restricted (Windows 7 without SetDefaultDllDirectories;
// Wine, which ignores it there).
std::string whyNoWinHttp() {
    // A failed preload does not end the attempt: its text is dropped, and whyUnavailable alone
    // gives the verdict.
    std::string ignored;
    for (const wchar_t* library : {L"bcrypt.dll", L"crypt32.dll"}) preloadSystemLibrary(library, ignored);
    return whyUnavailable(winHttpCloseHandle, winHttpConnect, winHttpCrackUrl, winHttpOpen, winHttpOpenRequest,
                          winHttpQueryDataAvailable, winHttpQueryHeaders, winHttpReadData, winHttpReceiveResponse,
                          winHttpSendRequest, winHttpSetOption, winHttpSetTimeouts);
}

struct InternetClose {
    void operator()(HINTERNET handle) const { winHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetClose>;

// One request of the exchange; members close in reverse order.
struct Hop {
    // Keep the parent first. The request is then closed before the connection it was opened on,
    // and the connection before its session.
    InternetHandle session;
    InternetHandle connection;
    InternetHandle request;
};

// Measured on the steady clock, so that setting the system's clock neither shortens nor stretches
// the exchange.
struct Deadline {
    SteadyClock::time_point end;

    bool passed() const { return SteadyClock::now() >= end; }
    // The time left, held between 1 and INT_MAX. WinHTTP takes 0 as no limit at all, so a deadline
    // that is due must not yield it: 0.4 ms left is cut to 0 and returned as 1. Callers test
    // passed() to learn whether time is up.
    int remainingMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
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
        default: return nullptr;
    }
}

// Codes outside WinHTTP's range get the system's text. Those inside it are looked up in
// winhttp.dll itself; if that yields nothing, the number is kept and a known meaning added.
// ERROR_WINHTTP_TIMEOUT, 12002, then gives "WinHTTP 错误 12002: 操作超时", and a code without a meaning
// gives the number alone.
std::string clientErrorText(DWORD code) {
    if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return systemErrorText(code);
    // Without the library loaded there is no module to ask.
    HMODULE library = GetModuleHandleW(L"winhttp.dll");
    std::wstring text = library ? moduleMessage(code, library) : std::wstring();
    if (text.empty()) {
        const char* meaning = clientErrorMeaning(code);
        return "WinHTTP 错误 " + std::to_string(code) + (meaning ? std::string(": ") + meaning : "");
    }
    return narrow(text);
}

std::unexpected<std::string> clientError(DWORD code) { return std::unexpected(clientErrorText(code)); }
// Call it directly after the call that failed, since any later system call may replace the
// thread's last error. In a return statement the text is built before the local handles are
// closed.
std::unexpected<std::string> lastClientError() { return clientError(GetLastError()); }

// ---- The URL of one hop ----

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring pathAndQuery;
};

std::expected<Target, std::string> crack(const std::string& url) {
    const std::wstring text = wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into the given text instead of a copy.
    // The pieces are not null-terminated, so they are copied by length below, and text must live
    // until then.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!winHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts)) return lastClientError();
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return clientError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    }
    // A URL can be split without complaint and still name no host; there would be nothing to
    // connect to.
    if (parts.dwHostNameLength == 0) return clientError(ERROR_WINHTTP_INVALID_URL);

    Target t;
    t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    t.port = parts.nPort;
    t.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    t.pathAndQuery += extra.substr(0, extra.find(L'#'));  // the fragment stays with the client
    if (t.pathAndQuery.empty()) t.pathAndQuery = L"/";
    return t;
}

// ---- One request ----

// Windows 7 and 8 offer only TLS 1.0 unless asked, and the download hosts
// refuse it; a system that does not know TLS 1.3 yet takes TLS 1.2 alone.
void allowModernTls(HINTERNET session) {
    DWORD modern = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (winHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &modern, sizeof modern)) return;
    DWORD tls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    // The result is not checked: if this fails too, the session keeps its default protocols and
    // the connection attempt shows whether they are enough.
    winHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &tls12, sizeof tls12);
}

DWORD accessType(ProxyKind kind) {
    switch (kind) {
        case ProxyKind::direct: return WINHTTP_ACCESS_TYPE_NO_PROXY;
        case ProxyKind::named: return WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        case ProxyKind::systemSettings: break;
    }
    return WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
}

// Returns a bare handle that the caller must own and close, or null on failure. The server name is
// passed only for a named proxy, because WinHTTP expects WINHTTP_NO_PROXY_NAME with the other
// access types.
HINTERNET openSession(const ProxyChoice& proxy) {
    const std::wstring agent = wide(httpUserAgent);
    const DWORD access = accessType(proxy.kind);
    const std::wstring named = wide(proxy.server);
    const wchar_t* server = proxy.kind == ProxyKind::named ? named.c_str() : WINHTTP_NO_PROXY_NAME;
    HINTERNET session = winHttpOpen(agent.c_str(), access, server, WINHTTP_NO_PROXY_BYPASS, 0);
    // Before Windows 8.1 there is no automatic mode; the default one is the
    // registry's setting.
    if (session == nullptr && access == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY &&
        GetLastError() == ERROR_INVALID_PARAMETER) {
        session = winHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session != nullptr) allowModernTls(session);
    return session;
}

// WinHTTP limits name resolution, connecting, sending and receiving separately and has no limit
// for the exchange as a whole. The time left is therefore set for all four, and set again as the
// exchange goes on.
bool setTimeouts(HINTERNET handle, const Deadline& limit) {
    const int ms = limit.remainingMs();
    return winHttpSetTimeouts(handle, ms, ms, ms, ms);
}

// Sends one GET and returns once the response headers are in, whatever the status; the body is
// still unread. The proxy is chosen first because it is fixed when the session is opened. On an
// early return the Hop closes the handles it has so far.
std::expected<Hop, std::string> sendGet(const Target& t, const Deadline& limit) {
    auto proxy = proxyFor(t.secure, narrow(t.host), getEnv);
    if (!proxy) return std::unexpected(proxy.error());

    Hop h;
    h.session.reset(openSession(*proxy));
    if (!h.session) return lastClientError();
    h.connection.reset(winHttpConnect(h.session.get(), t.host.c_str(), t.port, 0));
    if (!h.connection) return lastClientError();
    h.request.reset(winHttpOpenRequest(h.connection.get(), L"GET", t.pathAndQuery.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, t.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!h.request) return lastClientError();

    // With its default policy WinHTTP would follow redirects itself, and finalResponse could
    // neither count them nor check their scheme. Cookies would likewise be handled automatically.
    // If either option cannot be set, the request is not sent.
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    DWORD disabled = WINHTTP_DISABLE_COOKIES;
    if (!winHttpSetOption(h.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy, sizeof redirectPolicy) ||
        !winHttpSetOption(h.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled)) {
        return lastClientError();
    }

    // remainingMs never goes below 1, so without this test a request would still be started after
    // the deadline.
    if (limit.passed()) return clientError(ERROR_WINHTTP_TIMEOUT);
    if (!setTimeouts(h.request.get(), limit)) return lastClientError();
    if (!winHttpSendRequest(h.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !winHttpReceiveResponse(h.request.get(), nullptr)) {
        return lastClientError();
    }
    return h;
}

// Stays 0 when the status cannot be read. finalResponse takes that as neither success nor redirect
// and reports "HTTP 0".
DWORD statusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    winHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// Where a redirect points; nullopt for a final response.
std::optional<std::string> redirectLocation(HINTERNET request, DWORD status) {
    // 304 means "not modified" and points nowhere, so it counts as final although it lies in the
    // range.
    if (status < 300 || status > 399 || status == 304) return std::nullopt;
    DWORD size = 0;
    // The first call has no buffer and is meant to fail, leaving in size the bytes needed,
    // terminator included. The second fills the buffer and sets size to the length without the
    // terminator. For "/a" that is 6 bytes, then 4, so the string of three characters is cut to
    // two.
    winHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    // Any other outcome, such as a missing Location header, makes the response final, and the
    // caller reports its status.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (!winHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    location.resize(size / sizeof(wchar_t));
    return narrow(location);
}

std::optional<std::int64_t> parseLength(std::wstring_view text) {
    // Eighteen digits reach at most 999,999,999,999,999,999, which is below INT64_MAX, so the loop
    // cannot overflow. Longer texts are refused even if leading zeros would make them fit.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        // Signs and blanks are refused as well: "1024" gives 1024, but "+5" and "5 " give nullopt.
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// The Content-Length as a number, or -1 when there is none or it cannot be used. With -1, copyBody
// cannot check that the body is complete.
std::int64_t declaredLength(HINTERNET request) {
    ULONGLONG length = 0;
    DWORD size = sizeof length;
    if (winHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                            WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX)) {
        // A larger value would turn negative in the cast.
        return length > static_cast<ULONGLONG>(INT64_MAX) ? -1 : static_cast<std::int64_t>(length);
    }
    // Wine knows no 64-bit numbers here: the header's text then.
    wchar_t text[32];
    // size was handed to the first query and may have been changed by it, so it is set again, now
    // to the buffer's bytes.
    size = sizeof text;
    if (!winHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return -1;
    }
    return parseLength(std::wstring_view(text, size / sizeof(wchar_t))).value_or(-1);
}

// The response with status 200 at the end of at most maxRedirects redirects.
std::expected<Hop, std::string> finalResponse(const std::string& url, const Deadline& limit) {
    std::string current = url;
    // Remembering the previous hop is enough: after an https hop the next must be https too or the
    // loop ends, so the rule holds for the rest of the chain. Going from http up to https is
    // allowed.
    bool cameFromHttps = false;
    for (int redirects = 0;; ++redirects) {
        auto t = crack(current);
        if (!t) return std::unexpected(t.error());
        if (cameFromHttps && !t->secure) return std::unexpected("拒绝从 https 重定向到 http: " + current);
        auto h = sendGet(*t, limit);
        if (!h) return std::unexpected(h.error());

        const DWORD status = statusCode(h->request.get());
        // The Hop moves out with its handles open, because the body is still to be read from its
        // request.
        if (status == 200) return h;
        const auto location = redirectLocation(h->request.get(), status);
        // Covers the plain refusals such as 404 and also a 3xx without a usable Location. The
        // message names the caller's url, not the hop that answered.
        if (!location) return httpStatusError(static_cast<long>(status), url);
        // Tested after the location is known, so a 200 after exactly ten redirects is still
        // accepted.
        if (redirects == maxRedirects) {
            return std::unexpected("重定向超过 " + std::to_string(maxRedirects) + " 次: " + url);
        }
        cameFromHttps = t->secure;
        // A Location may be relative, so it is resolved against the hop that sent it and not
        // against the first URL.
        current = resolveReference(current, *location);
    }
}

// ---- The body ----

std::expected<void, std::string> copyBody(HINTERNET request, int fd, const HttpProgress& progress,
                                          const Deadline& limit) {
    const std::int64_t total = declaredLength(request);
    std::vector<char> buffer(bodyBufferSize);
    std::int64_t done = 0;
    HttpProgressThrottle reports{progress};
    for (;;) {
        // A slow but steady body never trips the limits of the single steps, so the overall
        // deadline is checked on each pass.
        if (limit.passed()) return clientError(ERROR_WINHTTP_TIMEOUT);
        if (!setTimeouts(request, limit)) return lastClientError();
        DWORD available = 0;
        if (!winHttpQueryDataAvailable(request, &available)) return lastClientError();
        // Zero means that no more data will come. Whether the body is complete is decided by the
        // length check after the loop.
        if (available == 0) break;
        DWORD n = 0;
        // Never asks for more than the buffer holds: of 200,000 bytes available, 131,072 are read
        // now and the rest stay for later passes.
        if (!winHttpReadData(request, buffer.data(), std::min(available, bodyBufferSize), &n)) {
            return lastClientError();
        }
        if (n == 0) break;
        if (auto written = writeAll(fd, buffer.data(), n); !written) return std::unexpected(written.error());
        done += n;
        reports.afterWrite(done, total);
    }
    // A connection that breaks early can look like a normal end. With 1000 bytes declared and 600
    // received this returns an error naming both numbers, and atEnd is not called. Without a
    // declared length the two cases cannot be told apart here.
    if (total >= 0 && done < total) {
        return std::unexpected("连接在收到 " + std::to_string(done) + " / " + std::to_string(total) + " 字节后断开");
    }
    reports.atEnd(done, total);
    return {};
}

}  // namespace

std::expected<void, std::string> httpGet(const std::string& url, int fd, const HttpProgress& progress) {
    // Must come first, since everything after it calls WinHTTP through the pointers checked here.
    if (std::string why = whyNoWinHttp(); !why.empty()) return std::unexpected(why);
    const Deadline limit{SteadyClock::now() + exchangeLimit};
    auto response = finalResponse(url, limit);
    if (!response) return std::unexpected(response.error());
    // response owns the session, connection and request, so it has to stay alive until the body is
    // copied.
    return copyBody(response->request.get(), fd, progress, limit);
}
