// The checksum manifest's parser on any bytes. Beyond what the sanitizers catch, it must read
// the text the same whether it comes whole or in two parts split where the input says (a
// manifest read from a pipe), keep its bad lines in order, and give entries the index finds
// again by their own paths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checksum_check.h"
#include "checksum_manifest.h"
#include "manifest_index.h"

namespace {

bool Same(const vellum::Manifest& a, const vellum::Manifest& b) {
    if (a.entries.size() != b.entries.size() || a.bad_lines != b.bad_lines ||
        a.bad_line_count != b.bad_line_count) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto& x = a.entries[i];
        const auto& y = b.entries[i];
        if (x.name != y.name || x.algorithm != y.algorithm || x.hex != y.hex || x.line != y.line) {
            return false;
        }
    }
    return true;
}

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vellum::Manifest whole = vellum::ParseManifest(text, "SUMS");

    const std::size_t cut = size == 0 ? 0 : data[size - 1] % (size + 1);
    vellum::ManifestParser parser("SUMS");
    parser.Feed(text.substr(0, cut));
    parser.Feed(text.substr(cut));
    Require(Same(whole, parser.Finish()));

    Require(whole.bad_lines.size() <= vellum::Manifest::kBadLinesKept);
    Require(whole.bad_line_count >= static_cast<std::int64_t>(whole.bad_lines.size()));
    for (std::size_t i = 1; i < whole.bad_lines.size(); ++i) {
        Require(whole.bad_lines[i - 1] < whole.bad_lines[i]);
    }
    for (const vellum::ManifestEntry& entry : whole.entries) {
        Require(!entry.name.empty() && entry.line >= 1);
        Require(entry.hex.size() == vellum::DigestHexLength(entry.algorithm));
    }

    const std::size_t entries = whole.entries.size();
    vellum::ManifestIndex index('/');
    index.Add("/m/disc", std::move(whole));
    Require(index.listings().size() == entries);
    for (const auto& listing : index.listings()) {
        if (listing.path.back() == '/') continue;  // names a folder: matches no file
        bool found = false;
        for (const auto* match : index.Find(listing.path)) found = found || match == &listing;
        Require(found);
    }
    const vellum::ChecksumCheck check("/m/disc/SUMS", "SUMS", std::move(index));
    const vellum::ChecksumTally tally = check.Totals(false, {"/m/disc"});
    Require(tally.missing <= static_cast<std::int64_t>(entries));
    return 0;
}
