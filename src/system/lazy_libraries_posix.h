// libcurl and OpenSSL's libcrypto, loaded when the first download needs them
// rather than at start-up: libcurl brings some thirty shared libraries along,
// and a conversion, the tool's usual run, needs none of them. Each stays
// loaded for the rest of the process, like a linked library.
#pragma once

#include <curl/curl.h>
#include <openssl/evp.h>

#include <expected>
#include <string>

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
};

struct CryptoLibrary {
    EVP_MD_CTX* (*MD_CTX_new)();
    void (*MD_CTX_free)(EVP_MD_CTX* context);
    const EVP_MD* (*sha256)();
    int (*DigestInit_ex)(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine);
    int (*DigestUpdate)(EVP_MD_CTX* context, const void* data, size_t size);
    int (*DigestFinal_ex)(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size);
};

// The library, loaded once; the error names what could not be loaded.
std::expected<const CurlLibrary*, std::string> loadCurl();
std::expected<const CryptoLibrary*, std::string> loadCrypto();
