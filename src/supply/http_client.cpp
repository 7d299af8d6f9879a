/*
 * Holds what both download clients share: the pacing of progress calls and the wording of a
 * refused status.
 */
#include "supply/http_client.h"

void HttpProgressThrottle::afterWrite(std::int64_t done, std::int64_t total) {
    const Clock::time_point t = now();
    // A gap of exactly 150 ms is still held back.
    if (last && t - *last <= httpProgressInterval) return;
    last = t;
    if (progress) progress(done, total);
}

void HttpProgressThrottle::atEnd(std::int64_t done, std::int64_t total) {
    if (progress) progress(done, total);
}

std::unexpected<std::string> httpStatusError(long status, const std::string& url) {
    return std::unexpected("HTTP " + std::to_string(status) + ": " + url);
}
