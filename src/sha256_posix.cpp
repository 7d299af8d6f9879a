/*
 * Computes a file's SHA-256 by feeding it in pieces to a libcrypto digest context. sha256File
 * loads the library and stores it in loadedCrypto, which both its own calls and the context's
 * deleter reach through evp(); the load must therefore come before the context exists.
 */
#include "sha256.h"

#include "fs.h"

#include "lazy_libraries_posix.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t readSize = 64 * 1024;

// Set by sha256File before anything else here runs.
const cryptoLibrary* loadedCrypto = nullptr;
const cryptoLibrary& evp() { return *loadedCrypto; }

struct digestContextFree {
    void operator()(EVP_MD_CTX* context) const { evp().MD_CTX_free(context); }
};

std::string toHex(const unsigned char* bytes, unsigned int size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0f];
    }
    return hex;
}

// The code comes in as an argument, so errno is read before any string building can change it.
std::unexpected<std::string> readError(const std::string& path, int code) {
    return std::unexpected("无法读取 " + path + ": " + std::strerror(code));
}

}  // namespace

std::expected<std::string, std::string> sha256File(const std::string& path) {
    auto library = loadCrypto();
    if (!library) return std::unexpected(library.error());
    loadedCrypto = *library;

    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());

    const std::unique_ptr<EVP_MD_CTX, digestContextFree> context(evp().MD_CTX_new());
    if (!context || evp().DigestInit_ex(context.get(), evp().sha256(), nullptr) != 1) {
        return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 无法开始计算摘要"));
    }

    std::vector<unsigned char> buffer(readSize);
    for (;;) {
        const ssize_t n = ::read(file->get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so nothing is lost by trying
            // again.
            if (errno == EINTR) continue;
            return readError(path, errno);
        }
        // End of file. An empty file arrives here at once and gets the digest of zero bytes.
        if (n == 0) break;
        if (evp().DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) {
            return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 更新摘要出错"));
        }
    }

    // Sized for the largest digest EVP supports; digestSize receives the length written, 32 bytes
    // for SHA-256, hence 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (evp().DigestFinal_ex(context.get(), digest, &digestSize) != 1) {
        return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 完成摘要出错"));
    }
    return toHex(digest, digestSize);
}
