#include "checksums/manifest_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vellum {

namespace {

constexpr std::uint32_t kEmpty = UINT32_MAX;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Bytes in blocks that are never moved once handed out, so that the listings may point into
// them while more are added, and after the index itself is moved.
struct ManifestIndex::Arena {
    static constexpr std::size_t kBlock = 1 << 20;

    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t used = 0;      // of the last block
    std::size_t capacity = 0;  // of the last block
    std::size_t total = 0;     // of all blocks

    char* Take(std::size_t size) {
        if (capacity - used < size) {
            capacity = std::max(kBlock, size);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(capacity));
            total += capacity;
            used = 0;
        }
        char* at = blocks.back().get() + used;
        used += size;
        return at;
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
    : separator_(separator), arena_(std::make_unique<Arena>()), slots_(16, kEmpty) {}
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

std::size_t ManifestIndex::Slot(std::string_view path) const {
    return std::hash<std::string_view>{}(path) & (slots_.size() - 1);
}

void ManifestIndex::Grow() {
    std::vector<std::uint32_t>(slots_.size() * 2, kEmpty).swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < listings_.size(); ++i) {
        std::size_t s = Slot(listings_[i].path);
        while (slots_[s] != kEmpty) s = (s + 1) & mask;
        slots_[s] = static_cast<std::uint32_t>(i);
    }
}

void ManifestIndex::AddEntry(int manifest, std::string_view folder, std::string_view name,
                             DigestAlgorithm algorithm, std::string_view hex) {
    std::string_view local = name;
    if (separator_ != '/') {
        name_.assign(name);
        std::replace(name_.begin(), name_.end(), '/', separator_);
        local = name_;
    }
    std::string& path = scratch_;
    path.clear();
    if (IsAbsolute(local)) {
        CleanInto(local, path);
    } else {
        joined_.assign(folder);
        joined_ += separator_;
        joined_.append(local);
        CleanInto(joined_, path);
    }
    if (NamesFolder(local) && path.back() != separator_) {
        // "sub/", "sub/." and "sub/.." name folders: as sha256sum cannot open them as files,
        // such a listing must match no file the job reads, though it is one under a path read
        // ("Missing").
        path += separator_;
    }

    Listing listing;
    char* text = arena_->Take(path.size());
    std::memcpy(text, path.data(), path.size());
    listing.path = Text(text, static_cast<std::uint32_t>(path.size()));
    path_bytes_ += path.size();
    listing.manifest = manifest;
    listing.entry.algorithm = algorithm;
    bool raw = hex.size() % 2 == 0 && hex.size() / 2 <= UINT8_MAX;
    for (const char c : hex) raw = raw && HexValue(c) >= 0;
    if (raw) {
        auto* bytes = reinterpret_cast<unsigned char*>(arena_->Take(hex.size() / 2));
        for (std::size_t i = 0; i < hex.size() / 2; ++i) {
            bytes[i] =
                static_cast<unsigned char>(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1]));
        }
        listing.entry.hex = Digest(bytes, static_cast<std::uint8_t>(hex.size() / 2), true);
    } else {
        // Only hand-made entries: the parser gives hex digits alone.
        const std::size_t size = std::min<std::size_t>(hex.size(), UINT8_MAX);
        char* bytes = arena_->Take(size);
        std::memcpy(bytes, hex.data(), size);
        listing.entry.hex = Digest(reinterpret_cast<const unsigned char*>(bytes),
                                   static_cast<std::uint8_t>(size), false);
    }

    // At most three quarters of the table in use.
    if ((listings_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Slot(listing.path);
    while (slots_[s] != kEmpty) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(listings_.size());
    listings_.push_back(listing);
}

int ManifestIndex::Add(const std::string& folder, const Manifest& manifest) {
    const int number = Begin();
    listings_.reserve(listings_.size() + manifest.entries.size());
    for (const ManifestEntry& entry : manifest.entries) {
        AddEntry(number, folder, entry.name, entry.algorithm, entry.hex);
    }
    return number;
}

std::vector<const ManifestIndex::Listing*> ManifestIndex::Find(std::string_view path) const {
    std::vector<const Listing*> found;
    const std::string clean = CleanPath(path);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Slot(clean); slots_[s] != kEmpty; s = (s + 1) & mask) {
        if (listings_[slots_[s]].path.view() == clean) found.push_back(&listings_[slots_[s]]);
    }
    // In the order the listings were added.
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t ManifestIndex::bytes() const {
    return sizeof(*this) + sizeof(Arena) + listings_.capacity() * sizeof(Listing) +
           slots_.capacity() * sizeof(std::uint32_t) + arena_->total +
           arena_->blocks.capacity() * sizeof(arena_->blocks[0]) + scratch_.capacity() +
           joined_.capacity() + name_.capacity();
}

}  // namespace vellum
