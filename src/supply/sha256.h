// SHA-256 of a file: sha256.cpp reads it and feeds the platform's digest
// (sha256_digest.h).
#pragma once

#include <expected>
#include <string>

// The digest as 64 lower-case hex digits; the file is read in fixed-size
// pieces. Errors carry the system's text and the path.
std::expected<std::string, std::string> sha256File(const std::string& path);
