#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_outcome.h"
#include "manifest_index.h"

namespace vellum {

// How the files of a job compare with a checksum manifest: the index of its entries, and what
// became of each entry while the job read. Filled in on the job thread; read after the job ended.
class ChecksumCheck {
public:
    // manifest_path: the manifest's own full path, which the job may read but which is not a
    // file the manifest is expected to list.
    ChecksumCheck(std::string manifest_path, std::string manifest_name, ManifestIndex index)
        : manifest_path_(std::move(manifest_path)),
          manifest_name_(std::move(manifest_name)),
          index_(std::move(index)),
          seen_(index_.listings().size(), ChecksumStatus::None) {}

    // The manifest's file name, as the report names it.
    const std::string& manifest_name() const { return manifest_name_; }

    // Every entry of the manifest.
    const ManifestIndex& index() const { return index_; }

    // The entry listing path, or null.
    const ManifestIndex::Listing* Find(const std::string& path) const {
        const auto found = index_.Find(path);
        return found.empty() ? nullptr : found.front();
    }

    // Notes what the job found for listing (a pointer Find gave).
    void Record(const ManifestIndex::Listing* listing, ChecksumStatus status) {
        seen_[static_cast<std::size_t>(listing - index_.listings().data())] = status;
    }

    // A file read but not listed (the manifest itself aside).
    void RecordNotListed(const std::string& path) {
        if (path != manifest_path_) ++not_listed_;
    }

    using Tally = ChecksumTally;

    // The counts and the problems, in the manifest's order. A listed file the job never met is
    // missing, unless the job was stopped (then it may simply not have been reached).
    Tally Totals(bool stopped) const {
        Tally t;
        t.not_listed = not_listed_;
        const auto& listings = index_.listings();
        for (std::size_t i = 0; i < listings.size(); ++i) {
            switch (seen_[i]) {
                case ChecksumStatus::Ok:
                    ++t.ok;
                    break;
                case ChecksumStatus::Failed:
                    ++t.failed;
                    t.problems.push_back({ChecksumStatus::Failed, listings[i].path});
                    break;
                case ChecksumStatus::Unreadable:
                    ++t.unreadable;
                    break;
                default:
                    if (!stopped) {
                        ++t.missing;
                        t.problems.push_back({ChecksumStatus::Missing, listings[i].path});
                    }
                    break;
            }
        }
        return t;
    }

private:
    std::string manifest_path_;
    std::string manifest_name_;
    ManifestIndex index_;
    std::vector<ChecksumStatus> seen_;  // by listing
    std::int64_t not_listed_ = 0;
};

// A manifest read from disk for a job.
struct ManifestLoad {
    std::shared_ptr<ChecksumCheck> check;  // null when it cannot be used
    std::string name;                      // its file name
    std::vector<int> bad_lines;            // lines that could not be used, 1-based
    std::string error;                     // why check is null
};

// Reads the manifest at path (absolute): its entries are relative to its folder. A manifest that
// cannot be read or holds no usable line gives no check.
ManifestLoad LoadManifest(const std::string& path);

// Whether a file of this name is a checksum manifest people keep beside their files:
// md5sum.txt, MD5SUMS, SHA1SUMS, SHA256SUMS, sha256sum.txt, SHA512SUMS, or *.md5, *.sha1,
// *.sha256, *.sha512.
bool IsManifestName(const std::string& name);

}  // namespace vellum
