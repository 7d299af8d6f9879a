// The platform's SHA-256, fed piece by piece: OpenSSL's libcrypto in
// sha256_posix.cpp, BCrypt in sha256_windows.cpp. sha256.cpp feeds it a file.
// Errors are plain Chinese messages naming the call that failed.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

using Sha256Value = std::array<unsigned char, 32>;

// One digest under way, with the platform's handles it holds.
struct Sha256Context;
struct Sha256ContextFree {
    void operator()(Sha256Context* context) const;
};
using Sha256Running = std::unique_ptr<Sha256Context, Sha256ContextFree>;

// Loads what the platform needs (once) and starts a digest.
std::expected<Sha256Running, std::string> sha256Begin();

std::expected<void, std::string> sha256Add(Sha256Context& context, const unsigned char* data, std::size_t size);

// The digest of everything added.
std::expected<Sha256Value, std::string> sha256End(Sha256Context& context);
