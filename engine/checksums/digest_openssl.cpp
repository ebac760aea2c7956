// The digests on OpenSSL 3's libcrypto (Linux and other POSIX systems).

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "checksums/digest.h"

namespace vellum {

namespace {

// This takes the oldest code from OpenSSL's per-thread error queue and clears the rest, so that a
// later failure reports no stale error. With no code, the message is just what.
[[noreturn]] void Fail(const char* what) {
    const unsigned long code = ERR_get_error();
    char text[256] = "";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw std::runtime_error(std::string(what) + (code != 0 ? ": " : "") + text);
}

}  // namespace

struct Digest::Library {
    EVP_MD* method = nullptr;  // fetched once, so that each Reset is no new look-up
    EVP_MD_CTX* context = nullptr;
    // Both free functions accept null, so a constructor that fails part way leaves nothing behind.
    ~Library() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(method);
    }
};

Digest::Digest(DigestAlgorithm algorithm)
    : algorithm_(algorithm), library_(std::make_unique<Library>()) {
    // The method is fetched by its tag ("SHA256"), from the default library context, with no
    // property query.
    library_->method = EVP_MD_fetch(nullptr, DigestTag(algorithm), nullptr);
    if (library_->method == nullptr) Fail("no digest method");
    library_->context = EVP_MD_CTX_new();
    if (library_->context == nullptr) Fail("no digest context");
    Reset();
}

Digest::~Digest() = default;
Digest::Digest(Digest&& other) noexcept = default;
Digest& Digest::operator=(Digest&& other) noexcept = default;

void Digest::Reset() {
    // The context is reinitialised with the method fetched once, so any earlier state is
    // discarded.
    if (EVP_DigestInit_ex2(library_->context, library_->method, nullptr) != 1) {
        Fail("digest start failed");
    }
}

void Digest::Update(const void* data, std::size_t n) {
    // An empty update is skipped and costs no library call.
    if (n != 0 && EVP_DigestUpdate(library_->context, data, n) != 1) Fail("digest update failed");
}

std::string Digest::FinalHex() {
    // The array holds the largest digest; size receives the actual length, 64 for SHA-512, giving
    // 128 hex digits.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(library_->context, bytes, &size) != 1) Fail("digest end failed");
    static const char kHex[] = "0123456789abcdef";
    std::string hex(2 * std::size_t{size}, '0');
    for (unsigned int i = 0; i < size; ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 0xf];
    }
    Reset();
    return hex;
}

}  // namespace vellum
