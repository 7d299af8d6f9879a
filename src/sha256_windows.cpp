// PLACEHOLDER until SHA-256 over BCrypt is written: it only says so. Replace
// this whole file; nothing else depends on its content.
#include "sha256.h"

std::expected<std::string, std::string> sha256File(const std::string& path) {
    return std::unexpected("not built yet: SHA-256 on Windows (" + path + ")");
}
