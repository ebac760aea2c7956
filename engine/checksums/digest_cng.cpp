// The digests on Windows' own cryptography (CNG, bcrypt.dll), which every Windows since Vista
// has: no library beside the program.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it builds on
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "checksums/digest.h"

namespace vellum {

namespace {

const wchar_t* AlgorithmId(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::Md5:
            return BCRYPT_MD5_ALGORITHM;
        case DigestAlgorithm::Sha1:
            return BCRYPT_SHA1_ALGORITHM;
        case DigestAlgorithm::Sha256:
            return BCRYPT_SHA256_ALGORITHM;
        case DigestAlgorithm::Sha512:
            return BCRYPT_SHA512_ALGORITHM;
    }
    // Reached only by a value that is none of the four enumerators.
    return BCRYPT_SHA256_ALGORITHM;
}

// The status is printed as "0x" and eight hex digits, which is 11 bytes with the NUL and fits the
// 16.
[[noreturn]] void Fail(const char* what, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string(what) + ": " + code);
}

}  // namespace

// The destructor destroys the hash object before closing the provider it was created from. If the
// constructor throws, this runs too, so an opened provider is closed.
struct Digest::Library {
    BCRYPT_ALG_HANDLE provider = nullptr;  // opened once, so that each Reset is no new look-up
    BCRYPT_HASH_HANDLE hash = nullptr;     // the running computation
    ULONG size = 0;                        // bytes of the digest
    ~Library() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (provider != nullptr) BCryptCloseAlgorithmProvider(provider, 0);
    }
};

Digest::Digest(DigestAlgorithm algorithm)
    : algorithm_(algorithm), library_(std::make_unique<Library>()) {
    NTSTATUS status =
        BCryptOpenAlgorithmProvider(&library_->provider, AlgorithmId(algorithm), nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("no digest method", status);
    ULONG got = 0;
    // BCRYPT_HASH_LENGTH is the digest's size in bytes: 32 for SHA-256, which FinalHex turns into
    // 64 hex digits.
    status = BCryptGetProperty(library_->provider, BCRYPT_HASH_LENGTH,
                               reinterpret_cast<PUCHAR>(&library_->size), sizeof library_->size,
                               &got, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("no digest length", status);
    Reset();
}

Digest::~Digest() = default;
Digest::Digest(Digest&& other) noexcept = default;
Digest& Digest::operator=(Digest&& other) noexcept = default;

void Digest::Reset() {
    // The running hash is destroyed first, so that each Digest holds exactly one hash object.
    if (library_->hash != nullptr) {
        BCryptDestroyHash(library_->hash);
        library_->hash = nullptr;
    }
    // The system keeps the hash object's memory itself (no buffer given).
    const NTSTATUS status =
        BCryptCreateHash(library_->provider, &library_->hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("digest start failed", status);
}

void Digest::Update(const void* data, std::size_t n) {
    // BCryptHashData's input parameter is not const, so the const has to be cast away.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (n > 0) {
        // ULONG is 32 bits on Windows, so a larger count goes in pieces: 5 GiB is fed as ULONG_MAX
        // bytes, then the remainder.
        const ULONG piece = n > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(n);
        const NTSTATUS status = BCryptHashData(library_->hash, bytes, piece, 0);
        if (!BCRYPT_SUCCESS(status)) Fail("digest update failed", status);
        bytes += piece;
        n -= piece;
    }
}

std::string Digest::FinalHex() {
    std::vector<unsigned char> bytes(library_->size);
    const NTSTATUS status = BCryptFinishHash(library_->hash, bytes.data(), library_->size, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("digest end failed", status);
    static const char kHex[] = "0123456789abcdef";
    // Each byte becomes its high nibble, then its low nibble: byte 0xa7 gives "a7".
    std::string hex(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 0xf];
    }
    // A finished CNG hash object cannot take more data, so Reset creates a fresh one for the next
    // computation.
    Reset();
    return hex;
}

}  // namespace vellum
