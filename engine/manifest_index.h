#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checksum_manifest.h"

namespace vellum {

// The entries of a job's manifests, found by the full paths the job reads. Paths on both sides
// are compared after lexical clean-up ("a//b", "a/./b" and "a/x/../b" all name "a/b"), so a
// manifest's folder and a listed name may be spelt either way. Built before the job starts;
// after that only read, so any number of threads may call Find.
class ManifestIndex {
public:
    struct Listing {
        // The manifest's folder joined with the entry's name, cleaned up; ending in a separator
        // when the name can only name a folder ("sub/", "sub/..").
        std::string path;
        ManifestEntry entry;
        int manifest = 0;  // which Add it came from: 0, 1, ...
    };

    // separator: the platform's ('/' or '\\'). Manifests always separate names with '/'.
    explicit ManifestIndex(char separator) : separator_(separator) {}

    // Takes in the entries of manifest, which lies in folder; relative names are taken relative
    // to folder, absolute ones as they are. Returns the manifest's number. The entries are moved
    // in: give it a manifest no longer needed (std::move), so that a large one is not held twice.
    int Add(const std::string& folder, Manifest manifest);

    // The listings naming path, in the order they were added; empty when none does. The
    // pointers stay valid as long as the index and until the next Add.
    std::vector<const Listing*> Find(std::string_view path) const;

    // Every listing, in the order added: for telling which listed files the job never met.
    const std::vector<Listing>& listings() const { return listings_; }

    char separator() const { return separator_; }

    // path with empty and "." components removed and ".." taken back where it follows a name.
    std::string CleanPath(std::string_view path) const;

private:
    bool IsAbsolute(std::string_view path) const;
    // Whether name's last component is empty, "." or "..".
    bool NamesFolder(std::string_view name) const;

    char separator_;
    int manifests_ = 0;
    std::vector<Listing> listings_;
    // Listings by the hash of their path (a manifest of a whole disc has tens of thousands of
    // lines: the paths are kept once, in listings_).
    std::unordered_multimap<std::size_t, std::uint32_t> by_path_;
};

}  // namespace vellum
