/*
 * Each DigestAlgorithm maps to its lower-case name, BSD tag and hex length through one table
 * indexed by the enum's value. The reverse look-ups, from a name or from a hex length, try each
 * algorithm of kAll in turn.
 */
#include "checksums/digest.h"

namespace vellum {

namespace {

struct Names {
    const char* name;
    const char* tag;  // also the name the crypto library fetches the method by
    std::size_t hex_length;
};

// The rows must stay in the enum's order, because the enum's value is the index: Sha256 is 2, so
// it reads the third row.
const Names& NamesOf(DigestAlgorithm algorithm) {
    static const Names names[] = {{"md5", "MD5", 32},
                                  {"sha1", "SHA1", 40},
                                  {"sha256", "SHA256", 64},
                                  {"sha512", "SHA512", 128}};
    return names[static_cast<int>(algorithm)];
}

constexpr DigestAlgorithm kAll[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                    DigestAlgorithm::Sha256, DigestAlgorithm::Sha512};

}  // namespace

const char* DigestName(DigestAlgorithm algorithm) {
    return NamesOf(algorithm).name;
}

const char* DigestTag(DigestAlgorithm algorithm) {
    return NamesOf(algorithm).tag;
}

std::size_t DigestHexLength(DigestAlgorithm algorithm) {
    return NamesOf(algorithm).hex_length;
}

std::optional<DigestAlgorithm> ParseDigestAlgorithm(std::string_view name) {
    for (const DigestAlgorithm algorithm : kAll) {
        const std::string_view known = DigestName(algorithm);
        // Comparing lengths first means the loop below never reads past the end of either string.
        if (known.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            const char c = name[i];
            // Only ASCII upper case is folded, and only on the caller's side, since the known
            // names are lower case: "SHA256" and "Sha256" both match "sha256".
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == known[i];
        }
        if (same) return algorithm;
    }
    return std::nullopt;
}

std::optional<DigestAlgorithm> DigestForHexLength(std::size_t hex_length) {
    // The four lengths (32, 40, 64, 128) differ, so at most one algorithm matches.
    for (const DigestAlgorithm algorithm : kAll) {
        if (DigestHexLength(algorithm) == hex_length) return algorithm;
    }
    return std::nullopt;
}

}  // namespace vellum
