/*
 * Fills tables of function pointers from shared libraries at run time. Each public loader pairs
 * the slots of its static table with symbol names, load opens the library and resolves them, and
 * loaded turns the outcome into a pointer to the table or an error. Callers reach the functions
 * only through that pointer.
 */
#include "system/lazy_libraries_posix.h"

#include <dlfcn.h>

#include <initializer_list>
#include <utility>

namespace {

// A function slot and the name it is found under.
struct Binding {
    void** slot;
    const char* name;
};

template <typename Function>
Binding bind(Function& slot, const char* name) {
    // Viewing each slot as void** lets one loop fill pointers of different function types; it
    // relies on POSIX letting dlsym's void* hold a function address.
    return {reinterpret_cast<void**>(&slot), name};
}

std::expected<void, std::string> load(const char* file, std::initializer_list<Binding> bindings) {
    // RTLD_NOW resolves the library's own undefined functions here, so a gap shows up as an error
    // now and not in a later call. The handle is never closed, which keeps the stored addresses
    // valid.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected("无法加载 " + std::string(file) + ": " + dlerror());
    for (const Binding& b : bindings) {
        *b.slot = dlsym(handle, b.name);
        // Slots filled before a missing name stay set, but the error keeps the table from being
        // handed out.
        if (*b.slot == nullptr) return std::unexpected("无法加载 " + std::string(file) + ": " + dlerror());
    }
    return {};
}

template <typename Library>
std::expected<const Library*, std::string> loaded(const Library& library, std::expected<void, std::string> result) {
    if (!result) return std::unexpected(result.error());
    return &library;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> loadCurl() {
    static CurlLibrary library;
    // Initialised once, even with several threads calling; a failure is kept too, so later calls
    // return the same error without another try.
    static const auto result =
        loaded(library, load("libcurl.so.4", {
                                                 bind(library.global_init, "curl_global_init"),
                                                 bind(library.easy_init, "curl_easy_init"),
                                                 bind(library.easy_setopt, "curl_easy_setopt"),
                                                 bind(library.easy_perform, "curl_easy_perform"),
                                                 bind(library.easy_getinfo, "curl_easy_getinfo"),
                                                 bind(library.easy_cleanup, "curl_easy_cleanup"),
                                                 bind(library.easy_strerror, "curl_easy_strerror"),
                                             }));
    return result;
}

std::expected<const CryptoLibrary*, std::string> loadCrypto() {
    static CryptoLibrary library;
    static const auto result =
        loaded(library, load("libcrypto.so.3", {
                                                   bind(library.MD_CTX_new, "EVP_MD_CTX_new"),
                                                   bind(library.MD_CTX_free, "EVP_MD_CTX_free"),
                                                   bind(library.sha256, "EVP_sha256"),
                                                   bind(library.DigestInit_ex, "EVP_DigestInit_ex"),
                                                   bind(library.DigestUpdate, "EVP_DigestUpdate"),
                                                   bind(library.DigestFinal_ex, "EVP_DigestFinal_ex"),
                                               }));
    return result;
}
