#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "checksums/checksum_manifest.h"

namespace vellum {

// The entries of a job's manifests, found by the full paths the job reads. Paths on both sides
// are compared after lexical clean-up ("a//b", "a/./b" and "a/x/../b" all name "a/b"), so a
// manifest's folder and a listed name may be spelt either way. Built before the job starts;
// after that only read, so any number of threads may call Find.
//
// A manifest of a whole disc has millions of lines, so each listing is small: its cleaned path
// and its digest (as raw bytes) lie once in blocks of bytes that never move, the listing holds
// where, and paths are found through an open-addressing table of listing numbers.
class ManifestIndex {
public:
    // Text held by the index: converts to std::string and std::string_view.
    class Text {
    public:
        Text() = default;
        Text(const char* data, std::uint32_t size) : data_(data), size_(size) {}
        std::string_view view() const { return {data_, size_}; }
        operator std::string_view() const { return view(); }
        operator std::string() const { return std::string(view()); }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        char back() const { return data_[size_ - 1]; }
        friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
        friend std::ostream& operator<<(std::ostream& out, const Text& t) {
            return out << t.view();
        }

    private:
        const char* data_ = nullptr;
        std::uint32_t size_ = 0;
    };

    // A listed digest: converts to lower-case hex. Kept as raw bytes when it is hex of an even
    // length (as every digest a manifest gives is), else as the text given.
    class Digest {
    public:
        Digest() = default;
        Digest(const unsigned char* data, std::uint8_t size, bool raw)
            : data_(data), size_(size), raw_(raw) {}
        std::string hex() const;
        operator std::string() const { return hex(); }
        friend bool operator==(const Digest& a, std::string_view hex) { return a.Equals(hex); }
        friend std::ostream& operator<<(std::ostream& out, const Digest& d) {
            return out << d.hex();
        }

    private:
        bool Equals(std::string_view hex) const;

        const unsigned char* data_ = nullptr;
        std::uint8_t size_ = 0;  // bytes held
        bool raw_ = false;
    };

    struct Entry {
        [[no_unique_address]] Digest hex;  // lower case
        DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    };

    struct Listing {
        // The manifest's folder joined with the entry's name, cleaned up; ending in a separator
        // when the name can only name a folder ("sub/", "sub/..").
        [[no_unique_address]] Text path;
        int manifest = 0;  // which Add it came from: 0, 1, ...
        Entry entry;
    };

    // separator: the platform's ('/' or '\\'). Manifests always separate names with '/'.
    explicit ManifestIndex(char separator);
    ManifestIndex(ManifestIndex&&) noexcept;
    ManifestIndex& operator=(ManifestIndex&&) noexcept;
    ~ManifestIndex();

    // Takes in the entries of manifest, which lies in folder; relative names are taken relative
    // to folder, absolute ones as they are. Returns the manifest's number.
    int Add(const std::string& folder, const Manifest& manifest);

    // The same one entry at a time, for a manifest read as it is parsed: Begin gives the
    // manifest's number, AddEntry takes each of its entries in the order of its lines.
    int Begin() { return manifests_++; }
    void AddEntry(int manifest, std::string_view folder, std::string_view name,
                  DigestAlgorithm algorithm, std::string_view hex);

    // Gives back what was kept for listings to come: once every entry is in.
    void Shrink() { listings_.shrink_to_fit(); }

    // The listings naming path, in the order they were added; empty when none does. The
    // pointers stay valid as long as the index and until the next Add.
    std::vector<const Listing*> Find(std::string_view path) const;

    // Whether an earlier listing than listings()[i] has the same path; each such is given to
    // visit(index) until it returns true, and then so does this.
    template <typename Visit>
    bool AnyEarlierSamePath(std::size_t i, Visit visit) const;

    // Every listing, in the order added: for telling which listed files the job never met.
    const std::vector<Listing>& listings() const { return listings_; }

    char separator() const { return separator_; }

    // path with empty and "." components removed and ".." taken back where it follows a name.
    std::string CleanPath(std::string_view path) const;

    // The bytes the index holds, all told, and of them the bytes of the listings' paths.
    std::size_t bytes() const;
    std::size_t path_bytes() const { return path_bytes_; }

private:
    struct Arena;

    bool IsAbsolute(std::string_view path) const;
    // Whether name's last component is empty, "." or "..".
    bool NamesFolder(std::string_view name) const;
    // Appends path, cleaned, to out.
    void CleanInto(std::string_view path, std::string& out) const;
    void Grow();
    std::size_t Slot(std::string_view path) const;

    char separator_;
    int manifests_ = 0;
    std::vector<Listing> listings_;
    std::unique_ptr<Arena> arena_;
    std::vector<std::uint32_t> slots_;  // listing numbers by path hash; kEmpty where none
    std::size_t path_bytes_ = 0;
    // The path being cleaned, the name joined to its folder, the name with the platform's
    // separators: kept to spare allocations on every line.
    std::string scratch_, joined_, name_;
};

template <typename Visit>
bool ManifestIndex::AnyEarlierSamePath(std::size_t i, Visit visit) const {
    const std::string_view path = listings_[i].path;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Slot(path);; s = (s + 1) & mask) {
        const std::uint32_t at = slots_[s];
        if (at == UINT32_MAX) return false;
        if (at < i && listings_[at].path.view() == path && visit(at)) return true;
    }
}

}  // namespace vellum
