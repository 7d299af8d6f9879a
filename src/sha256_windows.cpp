// SHA-256 over the system's CNG provider (BCrypt).
#include "sha256.h"

#include <io.h>
#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fs.h"
#include "system_functions_windows.h"

namespace {

// How much one _read asks for; unsigned is the count type _read takes, and the same constant sizes
// the buffer.
constexpr unsigned readSize = 64 * 1024;
// BCryptFinishHash requires the output size to equal the algorithm's hash length, and SHA-256
// gives 32 bytes.
constexpr ULONG digestSize = 32;

// BCrypt is looked up by name, never imported (system_functions_windows.h).
systemFunction<decltype(::BCryptCloseAlgorithmProvider)> bcryptCloseAlgorithmProvider{
    L"bcrypt.dll", "BCryptCloseAlgorithmProvider"};
systemFunction<decltype(::BCryptCreateHash)> bcryptCreateHash{L"bcrypt.dll", "BCryptCreateHash"};
systemFunction<decltype(::BCryptDestroyHash)> bcryptDestroyHash{L"bcrypt.dll", "BCryptDestroyHash"};
systemFunction<decltype(::BCryptFinishHash)> bcryptFinishHash{L"bcrypt.dll", "BCryptFinishHash"};
systemFunction<decltype(::BCryptHashData)> bcryptHashData{L"bcrypt.dll", "BCryptHashData"};
systemFunction<decltype(::BCryptOpenAlgorithmProvider)> bcryptOpenAlgorithmProvider{
    L"bcrypt.dll", "BCryptOpenAlgorithmProvider"};

// Owns the provider handle and closes it on every return. Copying is deleted because two owners
// would close the same handle twice; a handle that is still null is skipped.
struct algorithmHandle {
    BCRYPT_ALG_HANDLE h = nullptr;
    algorithmHandle() = default;
    algorithmHandle(const algorithmHandle&) = delete;
    algorithmHandle& operator=(const algorithmHandle&) = delete;
    ~algorithmHandle() {
        if (h) bcryptCloseAlgorithmProvider(h, 0);
    }
};

// Same ownership for the hash object. In sha256File it is declared after the algorithm, so it is
// destroyed first, while the provider it came from is still open.
struct hashHandle {
    BCRYPT_HASH_HANDLE h = nullptr;
    hashHandle() = default;
    hashHandle(const hashHandle&) = delete;
    hashHandle& operator=(const hashHandle&) = delete;
    ~hashHandle() {
        if (h) bcryptDestroyHash(h);
    }
};

// NTSTATUS is signed: errors and warnings have the top bit set and are negative, while success and
// informational codes are zero or above.
bool succeeded(NTSTATUS status) { return status >= 0; }

std::unexpected<std::string> bcryptError(const char* call, NTSTATUS status) {
    char code[16];
    // The cast to unsigned keeps the bit pattern, so a negative status prints as its usual eight
    // hex digits. With "0x" and the terminator that takes 11 of the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return std::unexpected(std::string("SHA-256 计算失败: ") + call + " 返回状态 " + code);
}

// Two digits per byte, high half first, so 0xAF becomes "af" and 32 bytes become 64 characters.
std::string toHex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0f];
    }
    return hex;
}

}  // namespace

std::expected<std::string, std::string> sha256File(const std::string& path) {
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());
    // Checked before the handles exist, since their destructors call two of these functions. A
    // BCrypt function newly used below belongs in this list as well.
    if (std::string why = whyUnavailable(bcryptOpenAlgorithmProvider, bcryptCreateHash, bcryptHashData,
                                         bcryptFinishHash, bcryptDestroyHash, bcryptCloseAlgorithmProvider);
        !why.empty()) {
        return std::unexpected(why);
    }

    algorithmHandle algorithm;
    if (NTSTATUS s = bcryptOpenAlgorithmProvider(&algorithm.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0); !succeeded(s)) {
        return bcryptError("BCryptOpenAlgorithmProvider", s);
    }
    // With no object buffer given, the provider keeps the hash state itself
    // (Windows 7 and later).
    hashHandle hash;
    if (NTSTATUS s = bcryptCreateHash(algorithm.h, &hash.h, nullptr, 0, nullptr, 0, 0); !succeeded(s)) {
        return bcryptError("BCryptCreateHash", s);
    }

    std::vector<unsigned char> buffer(readSize);
    for (;;) {
        const int n = _read(file->get(), buffer.data(), readSize);
        if (n < 0) return std::unexpected("无法读取 " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        if (NTSTATUS s = bcryptHashData(hash.h, buffer.data(), static_cast<ULONG>(n), 0); !succeeded(s)) {
            return bcryptError("BCryptHashData", s);
        }
    }

    unsigned char digest[digestSize];
    if (NTSTATUS s = bcryptFinishHash(hash.h, digest, digestSize, 0); !succeeded(s)) {
        return bcryptError("BCryptFinishHash", s);
    }
    return toHex(digest, digestSize);
}
