#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "digest.h"

namespace vellum {

// One file's expected digest, as a manifest line gives it.
struct ManifestEntry {
    std::string name;  // as listed, unescaped, without a leading "./"; relative to the
                       // manifest's folder unless it is absolute
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::string hex;  // lower case
    int line = 0;     // 1-based line number of the (first) line listing the name
};

// What a manifest's text holds: the usable entries, in the order of their lines, and the lines
// that could not be used.
struct Manifest {
    std::vector<ManifestEntry> entries;
    std::vector<int> bad_lines;  // 1-based, ascending, each once
};

// Parses the text of a checksum manifest as md5sum, sha1sum, sha256sum and sha512sum write it
// ("HEX  name", "HEX *name") or in their BSD tag form ("SHA256 (name) = HEX"), each optionally
// with the leading backslash that marks a name with "\\", "\n" and "\r" escapes. The algorithm is
// the tag's, else the one whose digest has as many hex digits as the line's (32 MD5, 40 SHA-1,
// 64 SHA-256, 128 SHA-512); lines may mix algorithms. Hex digits may be of either case.
//
// Skipped without a word: empty and blank lines, lines beginning with "#", and a line naming the
// manifest itself (manifest_name, its file name in its folder). Lines ending in CR LF are read as
// ending in LF. Every other line that is not a well-formed entry is a bad line; so are all lines
// of a name listed more than once with different digests, while a name listed again with the
// same digest gives one entry.
Manifest ParseManifest(std::string_view text, std::string_view manifest_name);

}  // namespace vellum
