/*
 * Downloads one URL into an open descriptor with libcurl, which is loaded at run time and called
 * through the function table behind lib(). httpGet loads the library, makes one easy handle, lets
 * setRequest configure it and runs the transfer, during which libcurl hands the body to onBody
 * piece by piece. onBody can only tell libcurl to stop, not why, so it leaves the reason in the
 * Transfer. httpGet reads those notes before it looks at libcurl's own result.
 */
#include "supply/http_client.h"

#include "system/fs.h"

#include "base/text.h"
#include "system/lazy_libraries_posix.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// 1,800,000 ms. The type matters here and below: easy_setopt is variadic and reads numeric options
// as long, so a plain int would be wrong.
constexpr long deadlineMs = 30L * 60 * 1000;
constexpr long maxRedirects = 10;
// A request to libcurl, which may still deliver smaller pieces to onBody.
constexpr long bodyBufferSize = 131072;

// Set by httpGet before anything else here runs.
const CurlLibrary* loadedCurl = nullptr;
const CurlLibrary& lib() { return *loadedCurl; }

struct EasyCleanup {
    void operator()(CURL* curl) const { lib().easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// curl_global_init is not thread-safe; the tool's first download happens on
// its one thread, so doing it on first use is enough.
CURLcode globalInit() {
    // The static runs the setup on the first call only. A failure is kept as well, so later calls
    // return the same code without another try.
    static const CURLcode result = lib().global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

// Joins the general text for code with the detail from the error buffer. An empty detail, or one
// that equals the general text, is left out: "A" with detail "B\n" gives "A: B", while "A" with
// "A" stays "A".
std::string clientError(CURLcode code, const char* detail) {
    std::string text = lib().easy_strerror(code);
    std::string extra = detail;
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    if (!extra.empty() && extra != text) text += ": " + extra;
    return text;
}

// A variable that is set but empty counts as unset.
std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool startsWith(const std::string& url, std::string_view scheme) {
    return url.size() >= scheme.size() && toLowerASCII(std::string_view(url).substr(0, scheme.size())) == scheme;
}

long responseStatus(CURL* curl) {
    long status = 0;
    lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// An unknown length and a failed query both come out as -1, the value HttpProgress uses for no
// declared length.
std::int64_t declaredLength(CURL* curl) {
    curl_off_t length = -1;
    if (lib().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

struct Transfer {
    Transfer(CURL* handle, int output, const HttpProgress& progress) : curl(handle), fd(output), reports{progress} {}

    CURL* curl;
    int fd;
    // Refers to the caller's callback instead of copying it, so a Transfer must not outlive the
    // httpGet call.
    HttpProgressThrottle reports;
    std::int64_t done = 0;
    long refusedStatus = 0;  // a final status other than 200 whose body began
    std::string writeError;
    std::exception_ptr failure;  // thrown by progress; must not cross libcurl
};

// The write callback. The unnamed parameter is the element size, which libcurl always passes as 1,
// so size is the byte count. Returning 0 for a non-empty piece aborts the transfer; each such
// return first records its cause in t.
std::size_t onBody(char* data, std::size_t, std::size_t size, void* userdata) {
    auto& t = *static_cast<Transfer*>(userdata);
    const long status = responseStatus(t.curl);
    if (status != 200) {
        // A redirect's own body: skipped, the next response is the one we want.
        if (status >= 300 && status < 400) return size;
        t.refusedStatus = status;
        return 0;
    }
    if (auto written = writeAll(t.fd, data, size); !written) {
        t.writeError = std::move(written.error());
        return 0;
    }
    t.done += static_cast<std::int64_t>(size);
    try {
        t.reports.afterWrite(t.done, declaredLength(t.curl));
    } catch (...) {
        t.failure = std::current_exception();
        return 0;
    }
    return size;
}

void setTrustedRoots(CURL* curl) {
    // OpenSSL's convention, which curl's own tool follows: either variable
    // replaces the system's roots rather than adding to them.
    const auto certFile = envValue("SSL_CERT_FILE");
    const auto certDir = envValue("SSL_CERT_DIR");
    if (!certFile && !certDir) return;
    const char* file = certFile ? certFile->c_str() : nullptr;
    const char* dir = certDir ? certDir->c_str() : nullptr;
    // A null pointer clears libcurl's default for that option. With only SSL_CERT_FILE set, the
    // default certificate folder is thus switched off and cannot add its roots.
    lib().easy_setopt(curl, CURLOPT_CAINFO, file);
    lib().easy_setopt(curl, CURLOPT_CAPATH, dir);
    // The TLS connection to an https proxy is verified by options of its own, so it needs the same
    // roots again.
    lib().easy_setopt(curl, CURLOPT_PROXY_CAINFO, file);
    lib().easy_setopt(curl, CURLOPT_PROXY_CAPATH, dir);
}

// libcurl copies the URL but keeps bare pointers to errorBuffer and t, so both must stay alive
// through easy_perform. errorBuffer must hold CURL_ERROR_SIZE bytes.
void setRequest(CURL* curl, const std::string& url, char* errorBuffer, Transfer& t) {
    lib().easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    lib().easy_setopt(curl, CURLOPT_USERAGENT, httpUserAgent);
    lib().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    lib().easy_setopt(curl, CURLOPT_TIMEOUT_MS, deadlineMs);
    lib().easy_setopt(curl, CURLOPT_BUFFERSIZE, bodyBufferSize);

    lib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib().easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
    // Once on https, a redirect may not fall back to plain http.
    lib().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, startsWith(url, "http://") ? "http,https" : "https");

    lib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    setTrustedRoots(curl);

    lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    lib().easy_setopt(curl, CURLOPT_WRITEDATA, &t);
}

}  // namespace

std::expected<void, std::string> httpGet(const std::string& url, int fd, const HttpProgress& progress) {
    auto library = loadCurl();
    if (!library) return std::unexpected(library.error());
    loadedCurl = *library;
    if (const CURLcode init = globalInit(); init != CURLE_OK) {
        return std::unexpected(std::string(lib().easy_strerror(init)));
    }
    const EasyHandle curl(lib().easy_init());
    if (!curl) return std::unexpected(std::string(lib().easy_strerror(CURLE_FAILED_INIT)));

    // libcurl would guess a scheme for a URL without one.
    if (!startsWith(url, "http://") && !startsWith(url, "https://")) {
        return std::unexpected(std::string(lib().easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) + ": " + url);
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer t(curl.get(), fd, progress);
    setRequest(curl.get(), url, errorBuffer, t);

    const CURLcode result = lib().easy_perform(curl.get());
    // The notes of onBody go first: after an abort, result says only that writing failed and would
    // hide the real cause.
    if (t.failure) std::rethrow_exception(t.failure);
    if (t.refusedStatus != 0) return httpStatusError(t.refusedStatus, url);
    if (!t.writeError.empty()) return std::unexpected(t.writeError);
    if (result != CURLE_OK) return std::unexpected(clientError(result, errorBuffer));

    // A response without a body may never reach onBody, and onBody lets the body of a 3xx pass. A
    // bare 404 or a redirect without a location is therefore caught only here.
    if (const long status = responseStatus(curl.get()); status != 200) return httpStatusError(status, url);
    t.reports.atEnd(t.done, declaredLength(curl.get()));
    return {};
}
