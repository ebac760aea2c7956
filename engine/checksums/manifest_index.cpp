#include "checksums/manifest_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>

namespace vellum {

namespace {

// Each byte's value as a hex digit of either case; -1 for every other byte.
constexpr auto kHexValues = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                           : static_cast<signed char>(-1);
    }
    return values;
}();

int HexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

// Decodes hex (of even length) into bytes; false, with bytes partly written, when it holds a
// byte that is no hex digit.
bool DecodeHex(std::string_view hex, unsigned char* bytes) {
    int bad = 0;
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        bad |= high | low;
        bytes[i] = static_cast<unsigned char>(high << 4 | (low & 15));
    }
    return bad >= 0;
}

}  // namespace

// Bytes in blocks that are never moved once handed out, so that the listings may point into
// them while more are added, and after the index itself is moved.
struct ManifestIndex::Arena {
    // 16 MiB in ordinary pages before huge ones: a manifest of up to about 100,000 lines wastes
    // at most a megabyte at the end of its last block.
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    BulkPieces blocks{kBlock, 16};
    std::vector<std::unique_ptr<char[]>> oversize;  // each a text longer than a block
    std::size_t oversize_bytes = 0;
    char* last = nullptr;
    std::size_t used = kBlock;  // of the last block

    char* Take(std::size_t size) {
        if (size > kBlock) {
            oversize.push_back(std::make_unique_for_overwrite<char[]>(size));
            oversize_bytes += size;
            return oversize.back().get();
        }
        if (kBlock - used < size) {
            last = reinterpret_cast<char*>(blocks.Take());
            used = 0;
        }
        char* at = last + used;
        used += size;
        return at;
    }

    std::size_t bytes() const {
        return sizeof(*this) + blocks.bytes() + oversize_bytes +
               oversize.capacity() * sizeof(oversize[0]);
    }
};

std::string ManifestIndex::Digest::hex() const {
    if (!raw_) return std::string(reinterpret_cast<const char*>(data_), size_);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * std::size_t{size_}, '0');
    for (std::size_t i = 0; i < size_; ++i) {
        text[2 * i] = kDigits[data_[i] >> 4];
        text[2 * i + 1] = kDigits[data_[i] & 15];
    }
    return text;
}

bool ManifestIndex::Digest::Equals(std::string_view hex) const {
    if (!raw_) return hex == std::string_view(reinterpret_cast<const char*>(data_), size_);
    if (hex.size() != 2 * std::size_t{size_}) return false;
    for (std::size_t i = 0; i < size_; ++i) {
        // Lower case only, as the hex given is compared as text.
        const char high = hex[2 * i], low = hex[2 * i + 1];
        if ((high >= 'A' && high <= 'F') || (low >= 'A' && low <= 'F')) return false;
        const int h = HexValue(high), l = HexValue(low);
        if (h < 0 || l < 0 || data_[i] != ((h << 4) | l)) return false;
    }
    return true;
}

ManifestIndex::ManifestIndex(char separator)
    : separator_(separator), arena_(std::make_unique<Arena>()) {}
ManifestIndex::ManifestIndex(ManifestIndex&&) noexcept = default;
ManifestIndex& ManifestIndex::operator=(ManifestIndex&&) noexcept = default;
ManifestIndex::~ManifestIndex() = default;

bool ManifestIndex::IsAbsolute(std::string_view path) const {
    if (!path.empty() && path.front() == separator_) return true;
    // A drive letter: "C:\...".
    return separator_ == '\\' && path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

bool ManifestIndex::NamesFolder(std::string_view name) const {
    const std::size_t slash = name.rfind(separator_);
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}

void ManifestIndex::CleanInto(std::string_view path, std::string& out) const {
    const std::size_t base = out.size();
    std::size_t root = 0;
    if (IsAbsolute(path)) {
        root = path.front() == separator_ ? 1 : 3;
        out.append(path.substr(0, root));
        path.remove_prefix(root);
    }
    const std::size_t start = base + root;  // where the first part goes
    while (!path.empty()) {
        const std::size_t end = path.find(separator_);
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.size() > start) {
                const std::size_t slash = out.rfind(separator_);
                const std::size_t begin =
                    slash == std::string::npos || slash < start ? start : slash + 1;
                if (std::string_view(out).substr(begin) != "..") {
                    out.resize(begin == start ? start : begin - 1);
                    continue;
                }
            } else if (root != 0) {
                continue;  // above the root is the root
            }
        }
        if (out.size() > start) out += separator_;
        out.append(part);
    }
    if (root == 0 && out.size() == base) out += '.';
}

std::string ManifestIndex::CleanPath(std::string_view path) const {
    std::string clean;
    CleanInto(path, clean);
    return clean;
}

bool ManifestIndex::IsPlain(std::string_view name) const {
    for (;;) {
        const std::size_t end = name.find(separator_);
        const std::string_view part = name.substr(0, end);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        name.remove_prefix(end + 1);
    }
}

std::uint32_t ManifestIndex::Hash(std::string_view path) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(path));
}

ManifestIndex::Listing& ManifestIndex::Listings::Append() {
    if ((size_ & (kChunk - 1)) == 0) starts_.push_back(reinterpret_cast<Listing*>(chunks_.Take()));
    Listing* listing = new (starts_.back() + (size_ & (kChunk - 1))) Listing;
    ++size_;
    return *listing;
}

void ManifestIndex::Rehash(std::size_t slots) {
    std::vector<std::uint64_t> old(slots, kEmptySlot);
    old.swap(slots_);
    // The hashes are in the slots: the paths are not looked at again.
    for (const std::uint64_t slot : old) {
        if (slot != kEmptySlot) Place(slot);
    }
}

void ManifestIndex::Place(std::uint64_t slot) {
    std::size_t s = Home(static_cast<std::uint32_t>(slot >> 32));
    while (slots_[s] != kEmptySlot) s = Next(s);
    slots_[s] = slot;
}

void ManifestIndex::Insert(std::size_t i) {
    const std::string_view path = listings_[i].path;
    const std::uint32_t hash = Hash(path);
    std::size_t s = Home(hash);
    bool repeated = false;
    for (; slots_[s] != kEmptySlot; s = Next(s)) {
        // Only a listing whose hash is the same is looked at: nearly always one of the path.
        repeated = repeated || (slots_[s] >> 32 == hash &&
                                listings_[static_cast<std::uint32_t>(slots_[s])].path == path);
    }
    slots_[s] = std::uint64_t{hash} << 32 | i;
    repeated_.push_back(repeated);
}

void ManifestIndex::Finish() {
    if (slots_.empty()) {
        // Sized once for every listing: three quarters of the table in use.
        slots_.assign(std::max<std::size_t>(16, listings_.size() * 4 / 3 + 1), kEmptySlot);
        repeated_.reserve(listings_.size());
        for (std::size_t i = 0; i < listings_.size(); ++i) Insert(i);
    }
    listings_.starts_.shrink_to_fit();
    std::string().swap(scratch_);
    std::string().swap(joined_);
    std::string().swap(name_);
}

void ManifestIndex::AddEntry(int manifest, std::string_view folder, std::string_view name,
                             DigestAlgorithm algorithm, std::string_view hex) {
    std::string_view local = name;
    if (separator_ != '/') {
        name_.assign(name);
        std::replace(name_.begin(), name_.end(), '/', separator_);
        local = name_;
    }
    // The digest as raw bytes when it is hex of an even length, as every digest a manifest gives
    // is; else (only hand-made entries) as the text given.
    unsigned char decoded[UINT8_MAX];
    const bool raw = hex.size() % 2 == 0 && hex.size() / 2 <= UINT8_MAX && DecodeHex(hex, decoded);
    const std::size_t digest_size =
        raw ? hex.size() / 2 : std::min<std::size_t>(hex.size(), UINT8_MAX);
    const void* digest_bytes = raw ? static_cast<const void*>(decoded) : hex.data();

    char* text = nullptr;  // the path, then the digest
    std::size_t path_size = 0;
    if (!IsAbsolute(local) && IsPlain(local)) {
        // The common case: the folder cleaned once for all its names, and the name as it is.
        if (!have_folder_ || folder != folder_) {
            folder_.assign(folder);
            joined_.assign(folder);
            joined_ += separator_;
            joined_ += 'x';
            prefix_ = CleanPath(joined_);
            prefix_.pop_back();
            have_folder_ = true;
        }
        path_size = prefix_.size() + local.size();
        text = arena_->Take(path_size + digest_size);
        std::memcpy(text, prefix_.data(), prefix_.size());
        std::memcpy(text + prefix_.size(), local.data(), local.size());
    } else {
        std::string& clean = scratch_;
        clean.clear();
        if (IsAbsolute(local)) {
            CleanInto(local, clean);
        } else {
            joined_.assign(folder);
            joined_ += separator_;
            joined_.append(local);
            CleanInto(joined_, clean);
        }
        if (NamesFolder(local) && clean.back() != separator_) {
            // "sub/", "sub/." and "sub/.." name folders: as sha256sum cannot open them as files,
            // such a listing must match no file the job reads, though it is one under a path
            // read ("Missing").
            clean += separator_;
        }
        path_size = clean.size();
        text = arena_->Take(path_size + digest_size);
        std::memcpy(text, clean.data(), clean.size());
    }

    const std::string_view path(text, path_size);
    auto* digest = reinterpret_cast<unsigned char*>(text + path_size);
    if (digest_size != 0) std::memcpy(digest, digest_bytes, digest_size);

    Listing& listing = listings_.Append();
    listing.path = Text(path.data(), static_cast<std::uint32_t>(path.size()));
    listing.manifest = manifest;
    listing.entry.algorithm = algorithm;
    listing.entry.hex = Digest(digest, static_cast<std::uint8_t>(digest_size), raw);
    path_bytes_ += path.size();

    if (!slots_.empty()) {
        // Added after Finish: the table is kept at most three quarters full as it goes.
        if (listings_.size() * 4 > slots_.size() * 3) Rehash(slots_.size() * 2);
        Insert(listings_.size() - 1);
    }
}

int ManifestIndex::Add(const std::string& folder, const Manifest& manifest) {
    const int number = Begin();
    for (const ManifestEntry& entry : manifest.entries) {
        AddEntry(number, folder, entry.name, entry.algorithm, entry.hex);
    }
    Finish();
    return number;
}

std::vector<std::uint32_t> ManifestIndex::FindNumbers(std::string_view path) const {
    std::vector<std::uint32_t> found;
    if (slots_.empty()) return found;  // nothing added yet
    const std::string clean = CleanPath(path);
    const std::uint32_t hash = Hash(clean);
    for (std::size_t s = Home(hash); slots_[s] != kEmptySlot; s = Next(s)) {
        const auto at = static_cast<std::uint32_t>(slots_[s]);
        if (slots_[s] >> 32 == hash && listings_[at].path == clean) found.push_back(at);
    }
    // In the order the listings were added.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<const ManifestIndex::Listing*> ManifestIndex::Find(std::string_view path) const {
    std::vector<const Listing*> found;
    for (const std::uint32_t i : FindNumbers(path)) found.push_back(&listings_[i]);
    return found;
}

std::size_t ManifestIndex::bytes() const {
    return sizeof(*this) + arena_->bytes() + listings_.chunks_.bytes() +
           listings_.starts_.capacity() * sizeof(listings_.starts_[0]) +
           slots_.capacity() * sizeof(slots_[0]) + repeated_.capacity() / 8 + scratch_.capacity() +
           joined_.capacity() + name_.capacity() + folder_.capacity() + prefix_.capacity();
}

}  // namespace vellum
