// Fetching one URL into an open file. http_client_posix.cpp (libcurl) and
// http_client_windows.cpp (WinHTTP) supply it; http_client.cpp holds what
// both of them write the same way.
//
// The exchange: a GET with the tool's User-Agent on every request, a
// deadline of 30 minutes over everything (connecting, redirects, body),
// redirects followed up to 10 but never from https down to http, no
// cookies, proxies from the standard environment variables, server
// certificates verified. On Linux the trusted roots are the system's, or
// those named by SSL_CERT_FILE / SSL_CERT_DIR when set.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "base/names.h"

inline constexpr char httpUserAgent[] = "sorbelitune/" SORBELITUNE_VERSION " (Windows)";

// done: bytes of the body written so far; total: the length the final
// response declares, or -1 when it declares none.
using HttpProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Writes the body of the final response into fd at its current position;
// only a final status of exactly 200 counts, and nothing of any other
// response reaches fd. progress is called as httpProgressThrottle below
// says: after a write now and then, and once more when the body is complete.
// Errors: "HTTP %d: %s" (status, url as given) for any other final status;
// otherwise the client's or the write's own text. Bytes written before a
// failure stay in fd; emptying fd for a retry is the caller's job.
std::expected<void, std::string> httpGet(const std::string& url, int fd, const HttpProgress& progress);

// ---- Shared by both clients ----

inline constexpr auto httpProgressInterval = std::chrono::milliseconds(150);

// The calls of one download's progress callback: after a write only when
// more than httpProgressInterval passed since the last call (the first
// always passes), and once more at the end of the body, whatever the time.
// An empty callback is never called.
struct HttpProgressThrottle {
    using Clock = std::chrono::steady_clock;

    explicit HttpProgressThrottle(const HttpProgress& callback) : progress(callback) {}

    const HttpProgress& progress;
    std::optional<Clock::time_point> last;
    Clock::time_point (*now)() = &Clock::now;

    void afterWrite(std::int64_t done, std::int64_t total);
    void atEnd(std::int64_t done, std::int64_t total);
};

// "HTTP %d: %s" with the final status and the URL as the caller gave it.
std::unexpected<std::string> httpStatusError(long status, const std::string& url);
