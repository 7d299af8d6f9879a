// The platform's SHA-256, fed piece by piece: OpenSSL's libcrypto in
// sha256_posix.cpp, BCrypt in sha256_windows.cpp. sha256.cpp feeds it a file.
// Errors are plain Chinese messages naming the call that failed.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

using sha256Value = std::array<unsigned char, 32>;

// One digest under way, with the platform's handles it holds.
struct sha256Context;
struct sha256ContextFree {
    void operator()(sha256Context* context) const;
};
using sha256Running = std::unique_ptr<sha256Context, sha256ContextFree>;

// Loads what the platform needs (once) and starts a digest.
std::expected<sha256Running, std::string> sha256Begin();

std::expected<void, std::string> sha256Add(sha256Context& context, const unsigned char* data, std::size_t size);

// The digest of everything added.
std::expected<sha256Value, std::string> sha256End(sha256Context& context);
