#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "checksums/digest.h"

namespace vellum {

// One line's expected digest. Every usable line is an entry of its own, as sha256sum -c checks
// each line: a name listed twice, with the same digest or another, is checked against both.
struct ManifestEntry {
    std::string name;  // as listed, unescaped ("./a", "sub/../b" stay so); relative to the
                       // manifest's folder unless it begins with '/'
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::string hex;        // lower case
    std::int64_t line = 0;  // 1-based line number
};

// What a manifest's text holds: the usable entries, in the order of their lines, and the lines
// that could not be used.
struct Manifest {
    // Of the bad lines only the first few numbers are kept, for the user to look at; a manifest
    // of millions of bad lines is told by its count.
    static constexpr std::size_t kBadLinesKept = 10;

    std::vector<ManifestEntry> entries;
    std::vector<std::int64_t> bad_lines;  // the first kBadLinesKept bad lines, 1-based, ascending
    std::int64_t bad_line_count = 0;      // all of them
};

// Parses the text of a checksum manifest as md5sum, sha1sum, sha256sum and sha512sum write it
// ("HEX  name", "HEX *name") or in their BSD tag form ("SHA256 (name) = HEX"), each optionally
// with the leading backslash that marks a name with "\\", "\n" and "\r" escapes. The algorithm is
// the tag's, else the one whose digest has as many hex digits as the line's (32 MD5, 40 SHA-1,
// 64 SHA-256, 128 SHA-512); lines may mix algorithms. Hex digits may be of either case.
//
// Skipped without a word: empty and blank lines, lines beginning with "#", and a line naming the
// manifest itself (manifest_name, its file name in its folder, however spelt: "./SUMS",
// "sub/../SUMS"). Lines ending in CR LF are read as ending in LF. Every other line that is not a
// well-formed entry is a bad line, among them a line longer than kMaxLine and one whose name is
// empty or holds a NUL.
//
// The text may come in parts of any size (Feed), so that a manifest read from a pipe is never
// held whole; Finish takes the last line, ended by a newline or not.
class ManifestParser {
public:
    static constexpr std::size_t kMaxLine = 1 << 20;

    // first_line: the number of the first line fed (a manifest taken up in the middle); a
    // UTF-8 byte-order mark is skipped only before line 1.
    explicit ManifestParser(std::string_view manifest_name, std::int64_t first_line = 1);

    // A usable line as it is read: the views point into the text fed or into the parser and
    // last only until the sink returns.
    struct Line {
        std::string_view name;  // unescaped
        DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
        std::string_view hex;  // hex digits of either case
        std::int64_t line = 0;
    };

    // Gives each entry to sink as its line is read, instead of keeping it in the Manifest that
    // Finish returns: a manifest of millions of lines is then never held whole, and no line
    // costs an allocation of its own.
    using EntrySink = std::function<void(const Line&)>;
    ManifestParser(std::string_view manifest_name, EntrySink sink, std::int64_t first_line = 1);

    void Feed(std::string_view text);
    Manifest Finish();

private:
    void TakeLine(std::string_view line);
    void Bad();

    std::string self_;
    std::int64_t number_;    // of the line being gathered
    std::string partial_;    // the line gathered so far, its newline not seen yet
    bool overlong_ = false;  // the line being gathered passed kMaxLine: only its end is sought
    bool at_start_;          // nothing fed yet of line 1
    Manifest manifest_;
    EntrySink sink_;
    std::string unescaped_;  // the name of the latest escaped line, undone
};

// The whole text at once.
Manifest ParseManifest(std::string_view text, std::string_view manifest_name);

}  // namespace vellum
