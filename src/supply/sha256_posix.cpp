/*
 * Computes SHA-256 with OpenSSL's EVP calls, reached through the function table that loadCrypto
 * gives. A context comes from sha256Begin, takes pieces in file order through sha256Add, and is
 * finished once by sha256End; after that it can only be freed.
 */
#include "supply/sha256_digest.h"

#include "system/lazy_libraries_posix.h"

#include <algorithm>

struct Sha256Context {
    // Borrowed: the deleter calls through it but does not free it.
    const CryptoLibrary* evp = nullptr;
    EVP_MD_CTX* digest = nullptr;
};

void Sha256ContextFree::operator()(Sha256Context* context) const {
    if (context->digest) context->evp->MD_CTX_free(context->digest);
    delete context;
}

std::expected<Sha256Running, std::string> sha256Begin() {
    auto library = loadCrypto();
    if (!library) return std::unexpected(library.error());
    // Owned before the checks below, so a failed start still frees what was allocated.
    Sha256Running context(new Sha256Context{*library, (*library)->MD_CTX_new()});
    if (!context->digest || context->evp->DigestInit_ex(context->digest, context->evp->sha256(), nullptr) != 1) {
        return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 无法开始计算摘要"));
    }
    return context;
}

std::expected<void, std::string> sha256Add(Sha256Context& context, const unsigned char* data, std::size_t size) {
    if (context.evp->DigestUpdate(context.digest, data, size) != 1) {
        return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 更新摘要出错"));
    }
    return {};
}

std::expected<Sha256Value, std::string> sha256End(Sha256Context& context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    // The buffer has room for the longest EVP digest; the length test makes sure that the copy
    // below fills exactly the 32 bytes of the value.
    if (context.evp->DigestFinal_ex(context.digest, digest, &digestSize) != 1 || digestSize != Sha256Value().size()) {
        return std::unexpected(std::string("SHA-256 计算失败: OpenSSL 完成摘要出错"));
    }
    Sha256Value value;
    std::copy(digest, digest + digestSize, value.begin());
    return value;
}
