#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checksums/manifest_index.h"
#include "results/file_outcome.h"

namespace vellum {

// How the files of a job compare with a checksum manifest: the index of its entries, and what
// became of each entry while the job read. Each line of the manifest is a check of its own: a
// file listed on two lines is compared with both. Filled in on the job thread; read after the
// job ended.
class ChecksumCheck {
public:
    // manifest_path: the manifest's own full path, which the job may read but which is not a
    // file the manifest is expected to list.
    ChecksumCheck(std::string manifest_path, std::string manifest_name, ManifestIndex index)
        : manifest_path_(std::move(manifest_path)),
          manifest_name_(std::move(manifest_name)),
          index_(std::move(index)),
          seen_(index_.listings().size(), static_cast<std::uint8_t>(ChecksumStatus::None)) {}

    // The manifest's file name, as the report names it.
    const std::string& manifest_name() const { return manifest_name_; }

    // Every entry of the manifest.
    const ManifestIndex& index() const { return index_; }

    // The digests a file at path must be hashed with: one for each algorithm its lines use, in
    // the order of the lines; none when it is not listed.
    std::vector<DigestAlgorithm> Algorithms(const std::string& path) const;

    // Compares the file at path, read with status, with every line listing it, notes each line's
    // verdict and returns the file's: FAILED when a line's digest differs (that line's digests
    // are given), else that of its first line. digest(algorithm) gives the file's digest in
    // lower-case hex, for each of Algorithms(path). A file the job was stopped in gets no
    // verdict; one not listed is counted as such, the manifest itself aside.
    FileChecksum Compare(const std::string& path, FileStatus status,
                         const std::function<std::string(DigestAlgorithm)>& digest);

    using Tally = ChecksumTally;

    // The counts, a line each, and the problems, a path each, in the manifest's order. A listed
    // file the job never met is missing when it lies at or under one of the paths the job was
    // given (read_paths) and the job was not stopped (then it may simply not have been
    // reached); listed files elsewhere were not asked about and are neither checked nor missing.
    Tally Totals(bool stopped, const std::vector<std::string>& read_paths) const;

    // The same counts without the problems.
    Tally Counts(bool stopped, const std::vector<std::string>& read_paths) const;

private:
    Tally Tell(bool stopped, const std::vector<std::string>& read_paths, bool problems) const;

    std::string manifest_path_;
    std::string manifest_name_;
    ManifestIndex index_;
    // Each listing's verdict, a ChecksumStatus in a byte.
    std::vector<std::uint8_t> seen_;
    std::int64_t not_listed_ = 0;
};

// A manifest read from disk for a job.
struct ManifestLoad {
    std::shared_ptr<ChecksumCheck> check;  // null when it cannot be used
    std::string name;                      // its file name
    // The folder its names are relative to: the manifest's own, or the current folder for a
    // manifest read from standard input or another open descriptor (/dev/stdin, /dev/fd/N), as
    // the tools read their names.
    std::string folder;
    std::vector<std::int64_t> bad_lines;  // the first lines that could not be used, 1-based
    std::int64_t bad_line_count = 0;      // all of them
    std::string error;                    // why check is null
};

// Reads the manifest at path (absolute). It may be a regular file or a stream (a FIFO, or
// standard input through /dev/stdin), which is read to its end. Anything else (a folder, a
// device), a manifest that cannot be read and one that holds no usable line give no check and
// an error that says why.
ManifestLoad LoadManifest(const std::string& path);

// Whether a file of this name is a checksum manifest people keep beside their files:
// md5sum.txt, MD5SUMS, SHA1SUMS, SHA256SUMS, sha256sum.txt, SHA512SUMS, or *.md5, *.sha1,
// *.sha256, *.sha512.
bool IsManifestName(const std::string& name);

}  // namespace vellum
