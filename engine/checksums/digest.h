#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellum {

// The digests a checksum manifest may name.
enum class DigestAlgorithm { Md5, Sha1, Sha256, Sha512 };

// The algorithm's name as the tools name it, lower case: "md5", "sha1", "sha256", "sha512".
const char* DigestName(DigestAlgorithm algorithm);

// The tag a BSD-style manifest line begins with: "MD5", "SHA1", "SHA256", "SHA512".
const char* DigestTag(DigestAlgorithm algorithm);

// The number of hex digits of the algorithm's digest: 32, 40, 64 or 128.
std::size_t DigestHexLength(DigestAlgorithm algorithm);

// The algorithm named name, in any case ("sha256", "SHA256"); nothing for any other text.
std::optional<DigestAlgorithm> ParseDigestAlgorithm(std::string_view name);

// The algorithm whose digest has hex_length hex digits; nothing for any other length.
std::optional<DigestAlgorithm> DigestForHexLength(std::size_t hex_length);

// One running digest computation. Not copyable; movable (a moved-from Digest may only be
// destroyed or assigned to). Used by one thread at a time. Throws
// std::runtime_error when the crypto library fails (it does not for these algorithms unless
// the library itself is broken or refuses them by policy).
class Digest {
public:
    explicit Digest(DigestAlgorithm algorithm);
    ~Digest();
    Digest(Digest&& other) noexcept;
    Digest& operator=(Digest&& other) noexcept;
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    DigestAlgorithm algorithm() const { return algorithm_; }

    // Forgets what was fed so far.
    void Reset();

    // Feeds n bytes at data.
    void Update(const void* data, std::size_t n);

    // The digest of the bytes fed since construction or the last Reset, in lower-case hex; the
    // computation starts over afterwards, as after Reset.
    std::string FinalHex();

private:
    struct Library;  // the crypto library's method and context
    DigestAlgorithm algorithm_;
    std::unique_ptr<Library> library_;
};

}  // namespace vellum
