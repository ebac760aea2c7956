/*
 * Computes reference digests with OpenSSL's one-shot EVP_Digest and makes reproducible
 * pseudo-random bytes from a seeded Mersenne Twister; the two functions keep no state.
 */
#include "checksum_oracle.h"

#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace vellum::test {

std::string OneShotHex(DigestAlgorithm algorithm, std::string_view bytes) {
    const EVP_MD* md = nullptr;
    switch (algorithm) {
        case DigestAlgorithm::Md5:
            md = EVP_md5();
            break;
        case DigestAlgorithm::Sha1:
            md = EVP_sha1();
            break;
        case DigestAlgorithm::Sha256:
            md = EVP_sha256();
            break;
        case DigestAlgorithm::Sha512:
            md = EVP_sha512();
            break;
    }
    // EVP_MAX_MD_SIZE fits the largest digest, and EVP_Digest reports the real length in size, for
    // example 16 bytes for MD5, which gives 32 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) != 1) {
        throw std::runtime_error("EVP_Digest failed");
    }
    std::string hex;
    // Two hex digits plus the terminator that snprintf writes, so each byte comes out as exactly
    // two lower-case characters.
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
    return bytes;
}

}  // namespace vellum::test
