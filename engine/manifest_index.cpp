#include "manifest_index.h"

#include <algorithm>

namespace vellum {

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

std::string ManifestIndex::CleanPath(std::string_view path) const {
    std::string root;
    if (IsAbsolute(path)) {
        const std::size_t length = path.front() == separator_ ? 1 : 3;
        root = std::string(path.substr(0, length));
        path.remove_prefix(length);
    }
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t end = path.find(separator_);
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part == ".." && !root.empty()) {
            continue;  // above the root is the root
        } else {
            parts.push_back(part);
        }
    }
    if (root.empty() && parts.empty()) return ".";
    std::string clean = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) clean += separator_;
        clean += parts[i];
    }
    return clean;
}

int ManifestIndex::Add(const std::string& folder, Manifest manifest) {
    const int number = manifests_++;
    listings_.reserve(listings_.size() + manifest.entries.size());
    by_path_.reserve(listings_.size() + manifest.entries.size());
    for (ManifestEntry& entry : manifest.entries) {
        std::string name = std::move(entry.name);
        if (separator_ != '/') std::replace(name.begin(), name.end(), '/', separator_);
        std::string joined = name;
        if (!IsAbsolute(name)) {
            joined = folder;
            joined += separator_;
            joined += name;
        }
        std::string path = CleanPath(joined);
        if (NamesFolder(name) && path.back() != separator_) {
            // "sub/", "sub/." and "sub/.." name folders: as sha256sum cannot open them as files,
            // such a listing must match no file the job reads, though it is one under a path read
            // ("Missing").
            path += separator_;
        }
        by_path_.emplace(std::hash<std::string>{}(path),
                         static_cast<std::uint32_t>(listings_.size()));
        // The path says all the name said: the entry keeps no name.
        listings_.push_back({std::move(path), std::move(entry), number});
    }
    return number;
}

std::vector<const ManifestIndex::Listing*> ManifestIndex::Find(std::string_view path) const {
    std::vector<const Listing*> found;
    const std::string clean = CleanPath(path);
    const auto [first, last] = by_path_.equal_range(std::hash<std::string>{}(clean));
    for (auto it = first; it != last; ++it) {
        if (listings_[it->second].path == clean) found.push_back(&listings_[it->second]);
    }
    // In the order the listings were added.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace vellum
