// SHA-256 of a file, from the platform's crypto library (OpenSSL's
// libcrypto in sha256_posix.cpp, BCrypt in sha256_windows.cpp).
#pragma once

#include <expected>
#include <string>

// The digest as 64 lower-case hex digits; the file is read in fixed-size
// pieces. Errors carry the system's text and the path.
std::expected<std::string, std::string> sha256File(const std::string& path);
