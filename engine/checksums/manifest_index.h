#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "checksums/checksum_manifest.h"
#include "platform/bulk_memory.h"

namespace vellum {

// The entries of a job's manifests, found by the full paths the job reads. Paths on both sides
// are compared after lexical clean-up ("a//b", "a/./b" and "a/x/../b" all name "a/b"), so a
// manifest's folder and a listed name may be spelt either way. Built before the job starts;
// after that only read, so any number of threads may call Find.
//
// A manifest of a whole disc has millions of lines, so each listing is small: its cleaned path
// and its digest (as raw bytes) lie once in blocks of bytes that never move, the listing holds
// where, and paths are found through an open-addressing table of listing numbers. Names that need
// no clean-up (nearly all) are joined to their folder straight into those blocks.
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

    // The listings in the order added, held in chunks that never move: a manifest of millions
    // of lines is never copied to a larger array as it grows. Indexed and iterated as a vector.
    class Listings {
    public:
        static constexpr std::size_t kChunkShift = 12;
        static constexpr std::size_t kChunk = std::size_t{1} << kChunkShift;

        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Listing;
            using difference_type = std::ptrdiff_t;
            using pointer = const Listing*;
            using reference = const Listing&;

            const_iterator() = default;
            const_iterator(const Listings* listings, std::size_t at)
                : listings_(listings), at_(at) {}
            reference operator*() const { return (*listings_)[at_]; }
            pointer operator->() const { return &(*listings_)[at_]; }
            const_iterator& operator++() {
                ++at_;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator was = *this;
                ++at_;
                return was;
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) {
                return a.at_ == b.at_;
            }

        private:
            const Listings* listings_ = nullptr;
            std::size_t at_ = 0;
        };

        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const Listing& operator[](std::size_t i) const {
            return starts_[i >> kChunkShift][i & (kChunk - 1)];
        }
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size_}; }

    private:
        friend class ManifestIndex;
        Listing& Append();

        // Chunks of 128 KiB, the first 4 MiB of them in ordinary pages.
        BulkPieces chunks_{sizeof(Listing) << kChunkShift, 32};
        std::vector<Listing*> starts_;  // the listings each chunk holds
        std::size_t size_ = 0;
    };
    static_assert(kBulkBlockSize % (sizeof(Listing) << Listings::kChunkShift) == 0);
    static_assert(std::is_trivially_destructible_v<Listing>);

    // separator: the platform's ('/' or '\\'). Manifests always separate names with '/'.
    explicit ManifestIndex(char separator);
    ManifestIndex(ManifestIndex&&) noexcept;
    ManifestIndex& operator=(ManifestIndex&&) noexcept;
    ~ManifestIndex();

    // Takes in the entries of manifest, which lies in folder; relative names are taken relative
    // to folder, absolute ones as they are. Returns the manifest's number.
    int Add(const std::string& folder, const Manifest& manifest);

    // The same one entry at a time, for a manifest read as it is parsed: Begin gives the
    // manifest's number, AddEntry takes each of its entries in the order of its lines (hex of
    // either case), and Finish makes them found. Entries added after Finish are found at once.
    int Begin() { return manifests_++; }
    void AddEntry(int manifest, std::string_view folder, std::string_view name,
                  DigestAlgorithm algorithm, std::string_view hex);

    // Once every entry is in: builds the table Find looks paths up in, sized once for all the
    // listings, and gives back what was kept for adding.
    void Finish();

    // The listings naming path, in the order they were added; empty when none does. The
    // pointers stay valid as long as the index.
    std::vector<const Listing*> Find(std::string_view path) const;

    // The same as numbers in listings(), ascending.
    std::vector<std::uint32_t> FindNumbers(std::string_view path) const;

    // Whether an earlier listing than listings()[i] has the same path; each such is given to
    // visit(index) until it returns true, and then so does this.
    template <typename Visit>
    bool AnyEarlierSamePath(std::size_t i, Visit visit) const;

    // Every listing, in the order added: for telling which listed files the job never met.
    const Listings& listings() const { return listings_; }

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
    // Whether the relative name has no empty, "." or ".." component: joined to a cleaned folder
    // it is clean as it stands.
    bool IsPlain(std::string_view name) const;
    // Appends path, cleaned, to out.
    void CleanInto(std::string_view path, std::string& out) const;
    static constexpr std::uint64_t kEmptySlot = UINT64_MAX;
    static std::uint32_t Hash(std::string_view path);
    // Where a path of this hash is first looked for: the hash scaled to the table's size (of
    // fewer than 2^32 slots), which need not be a power of two. Then each next slot in turn.
    std::size_t Home(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
    }
    std::size_t Next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }
    // Moves the table's entries to a table of slots slots.
    void Rehash(std::size_t slots);
    // Puts a table entry in the first free slot from its hash on.
    void Place(std::uint64_t slot);
    // Enters listings()[i], the latest one entered, into the table and notes whether an earlier
    // listing has its path.
    void Insert(std::size_t i);

    char separator_;
    int manifests_ = 0;
    Listings listings_;
    std::unique_ptr<Arena> arena_;
    // Each a listing's number and, above it, its path's hash, from which its place is found and
    // which is compared before the path; kEmptySlot where none. Empty until Finish.
    std::vector<std::uint64_t> slots_;
    std::vector<bool> repeated_;  // by listing: whether an earlier one has the same path
    std::size_t path_bytes_ = 0;
    // The folder of the latest entry as given, and cleaned with a separator after it (empty for
    // the current folder): what a plain name is joined to.
    std::string folder_, prefix_;
    bool have_folder_ = false;
    // The path being cleaned, the name joined to its folder, the name with the platform's
    // separators: kept to spare allocations on every line.
    std::string scratch_, joined_, name_;
};

template <typename Visit>
bool ManifestIndex::AnyEarlierSamePath(std::size_t i, Visit visit) const {
    if (i >= repeated_.size() || !repeated_[i]) return false;
    const std::string_view path = listings_[i].path;
    const std::uint32_t hash = Hash(path);
    for (std::size_t s = Home(hash); slots_[s] != kEmptySlot; s = Next(s)) {
        const auto at = static_cast<std::uint32_t>(slots_[s]);
        if (slots_[s] >> 32 == hash && at < i && listings_[at].path == path && visit(at)) {
            return true;
        }
    }
    return false;
}

}  // namespace vellum
