// PLACEHOLDER until the WinHTTP client is written: it only says so. Replace
// this whole file; nothing else depends on its content.
#include "http_client.h"

std::expected<void, std::string> httpGet(const std::string& url, int, const httpProgress&) {
    return std::unexpected("not built yet: the Windows HTTPS client (" + url + ")");
}
