// SHA-256 over the system's CNG provider (BCrypt).
#include "supply/sha256_digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "system/system_functions_windows.h"

namespace {

// BCrypt is looked up by name, never imported (system_functions_windows.h).
auto bcryptCloseAlgorithmProvider = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptCloseAlgorithmProvider);
auto bcryptCreateHash = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptCreateHash);
auto bcryptDestroyHash = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptDestroyHash);
auto bcryptFinishHash = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptFinishHash);
auto bcryptHashData = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptHashData);
auto bcryptOpenAlgorithmProvider = SYSTEM_FUNCTION(L"bcrypt.dll", BCryptOpenAlgorithmProvider);

// NTSTATUS is signed: errors and warnings have the top bit set and so read as negative, while
// informational codes above zero still count as success.
bool succeeded(NTSTATUS status) { return status >= 0; }

std::unexpected<std::string> bcryptError(const char* call, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return std::unexpected(std::string("SHA-256 计算失败: ") + call + " 返回状态 " + code);
}

}  // namespace

// Both handles start as null, so that the deleter can tell how far sha256Begin got and release
// only what was opened.
struct Sha256Context {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

void Sha256ContextFree::operator()(Sha256Context* context) const {
    // The hash goes first, since it was created from the provider closed after it.
    if (context->hash) bcryptDestroyHash(context->hash);
    if (context->algorithm) bcryptCloseAlgorithmProvider(context->algorithm, 0);
    delete context;
}

std::expected<Sha256Running, std::string> sha256Begin() {
    // All six functions are checked before a context exists, including the two that only the
    // deleter calls.
    if (std::string why = whyUnavailable(bcryptOpenAlgorithmProvider, bcryptCreateHash, bcryptHashData,
                                         bcryptFinishHash, bcryptDestroyHash, bcryptCloseAlgorithmProvider);
        !why.empty()) {
        return std::unexpected(why);
    }
    // Owned from here on, so each error return below also closes the handles opened so far.
    Sha256Running context(new Sha256Context);
    if (NTSTATUS s = bcryptOpenAlgorithmProvider(&context->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        !succeeded(s)) {
        return bcryptError("BCryptOpenAlgorithmProvider", s);
    }
    // With no object buffer given, the provider keeps the hash state itself
    // (Windows 7 and later).
    if (NTSTATUS s = bcryptCreateHash(context->algorithm, &context->hash, nullptr, 0, nullptr, 0, 0); !succeeded(s)) {
        return bcryptError("BCryptCreateHash", s);
    }
    return context;
}

std::expected<void, std::string> sha256Add(Sha256Context& context, const unsigned char* data, std::size_t size) {
    // BCrypt takes at most a ULONG at a time.
    while (size > 0) {
        // Pieces of at most 2^30 bytes fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB. A size of
        // zero makes no call and succeeds. The const_cast is there for the parameter's type;
        // BCryptHashData does not change the data.
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        if (NTSTATUS s = bcryptHashData(context.hash, const_cast<PUCHAR>(data), piece, 0); !succeeded(s)) {
            return bcryptError("BCryptHashData", s);
        }
        data += piece;
        size -= piece;
    }
    return {};
}

std::expected<Sha256Value, std::string> sha256End(Sha256Context& context) {
    Sha256Value value;
    // BCrypt wants the output size to equal the digest length, here 32. The hash handle takes no
    // more data after this call.
    if (NTSTATUS s = bcryptFinishHash(context.hash, value.data(), static_cast<ULONG>(value.size()), 0); !succeeded(s)) {
        return bcryptError("BCryptFinishHash", s);
    }
    return value;
}
