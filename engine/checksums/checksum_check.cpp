#include "checksums/checksum_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "platform/file_services.h"

namespace vellum {

std::vector<DigestAlgorithm> ChecksumCheck::Algorithms(const std::string& path) const {
    std::vector<DigestAlgorithm> algorithms;
    for (const std::uint32_t i : index_.FindNumbers(path)) {
        const DigestAlgorithm algorithm = index_.listings()[i].entry.algorithm;
        if (std::find(algorithms.begin(), algorithms.end(), algorithm) == algorithms.end()) {
            algorithms.push_back(algorithm);
        }
    }
    return algorithms;
}

FileChecksum ChecksumCheck::Compare(const std::string& path, FileStatus status,
                                    const std::function<std::string(DigestAlgorithm)>& digest) {
    FileChecksum c;
    const std::vector<std::uint32_t> found = index_.FindNumbers(path);
    if (found.empty()) {
        c.status = ChecksumStatus::NotListed;
        if (path != manifest_path_) ++not_listed_;
        return c;
    }
    const auto& listings = index_.listings();
    const ManifestIndex::Listing* shown = &listings[found.front()];
    if (status != FileStatus::Aborted) {  // a file not reached to its end has no verdict
        const bool whole = status == FileStatus::Ok;
        for (const std::uint32_t i : found) {
            const ManifestIndex::Listing* listing = &listings[i];
            ChecksumStatus verdict = ChecksumStatus::Unreadable;
            if (whole) {
                verdict = listing->entry.hex == digest(listing->entry.algorithm)
                              ? ChecksumStatus::Ok
                              : ChecksumStatus::Failed;
            }
            seen_[i] = static_cast<std::uint8_t>(verdict);
            if (verdict == ChecksumStatus::Failed && c.status != ChecksumStatus::Failed) {
                shown = listing;
            }
            if (c.status != ChecksumStatus::Failed) c.status = verdict;
        }
        if (whole) c.actual = digest(shown->entry.algorithm);
    }
    c.algorithm = DigestName(shown->entry.algorithm);
    c.expected = shown->entry.hex.hex();
    return c;
}

ChecksumTally ChecksumCheck::Totals(bool stopped,
                                    const std::vector<std::string>& read_paths) const {
    return Tell(stopped, read_paths, true);
}

ChecksumTally ChecksumCheck::Counts(bool stopped,
                                    const std::vector<std::string>& read_paths) const {
    return Tell(stopped, read_paths, false);
}

ChecksumTally ChecksumCheck::Tell(bool stopped, const std::vector<std::string>& read_paths,
                                  bool problems) const {
    Tally t;
    t.not_listed = not_listed_;
    // A listing lies under a path read when it or one of its folders is that path.
    std::vector<std::string> cleaned;
    for (const std::string& path : read_paths) cleaned.push_back(index_.CleanPath(path));
    const char separator = index_.separator();
    // A job is mostly given a path or two: each is looked for at the start of every listing's
    // path. Given many, each of a path's folders is looked up among them instead.
    constexpr std::size_t kFewPaths = 8;
    const std::unordered_set<std::string_view> read(
        cleaned.size() > kFewPaths ? cleaned.begin() : cleaned.end(), cleaned.end());
    const auto under_read = [&](std::string_view path) {
        if (cleaned.size() <= kFewPaths) {
            for (const std::string& r : cleaned) {
                if (path.substr(0, r.size()) != r) continue;
                // The path itself, below it, or below a root ("/", "C:\\").
                if (path.size() == r.size() || path[r.size()] == separator ||
                    r.back() == separator) {
                    return true;
                }
            }
            return false;
        }
        if (read.count(path) != 0) return true;
        for (std::size_t i = path.find(separator); i != std::string_view::npos;
             i = path.find(separator, i + 1)) {
            // Both the folder ("/m/a") and, for a root, the root itself ("/", "C:\\").
            if (read.count(path.substr(0, i)) != 0 || read.count(path.substr(0, i + 1)) != 0) {
                return true;
            }
        }
        return false;
    };
    const auto& listings = index_.listings();
    // A file listed on several lines is one problem, shown at its first line that is one.
    // Lines of one path lie under the paths read alike, so an earlier line of the path was a
    // problem unless it was checked and matched or could not be read.
    const auto shown_before = [&](std::size_t i) {
        return index_.AnyEarlierSamePath(i, [&](std::size_t j) {
            const auto verdict = static_cast<ChecksumStatus>(seen_[j]);
            return verdict != ChecksumStatus::Ok && verdict != ChecksumStatus::Unreadable;
        });
    };
    const auto problem = [&](ChecksumStatus status, std::size_t i) {
        if (problems && !shown_before(i)) {
            t.problems.push_back({status, std::string(listings[i].path)});
        }
    };
    for (std::size_t i = 0; i < listings.size(); ++i) {
        switch (static_cast<ChecksumStatus>(seen_[i])) {
            case ChecksumStatus::Ok:
                ++t.ok;
                break;
            case ChecksumStatus::Failed:
                ++t.failed;
                problem(ChecksumStatus::Failed, i);
                break;
            case ChecksumStatus::Unreadable:
                ++t.unreadable;
                break;
            default:
                if (!stopped && under_read(listings[i].path)) {
                    ++t.missing;
                    problem(ChecksumStatus::Missing, i);
                }
                break;
        }
    }
    return t;
}

namespace {

// Whether path reaches a file through one of the process's open descriptors: standard input as
// /dev/stdin, or a shell's process substitution as /dev/fd/63.
bool ThroughDescriptor(const std::string& path) {
    return path == "/dev/stdin" || path.rfind("/dev/fd/", 0) == 0 ||
           path.rfind("/proc/self/fd/", 0) == 0;
}

std::string FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ManifestLoad LoadManifest(const std::string& path) {
    namespace fs = std::filesystem;
    ManifestLoad load;
    const fs::path file(std::u8string(path.begin(), path.end()));
    load.name = FromPath(file.filename());
    const bool descriptor = ThroughDescriptor(path);
    std::error_code error;
    load.folder = FromPath(descriptor ? fs::current_path(error) : file.parent_path());
    const fs::file_status status = fs::status(file, error);
    if (error) {
        load.error = "cannot read \"" + path + "\": " + error.message();
        return load;
    }
    if (fs::is_directory(status)) {
        load.error = "\"" + path + "\" is a folder, not a checksum manifest";
        return load;
    }
    // A regular file or a pipe, as the tools read them; through a descriptor, whatever it is
    // (a terminal too). A device or a socket by name is never read.
    if (!fs::is_regular_file(status) && !fs::is_fifo(status) && !descriptor) {
        load.error = "\"" + path + "\" is not a regular file";
        return load;
    }
    ManifestIndex index(PlatformFileServices().Separator());
    const int number = index.Begin();
    ManifestParser parser(load.name, [&](const ManifestParser::Line& line) {
        index.AddEntry(number, load.folder, line.name, line.algorithm, line.hex);
    });
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            load.error = "cannot read \"" + path + "\": " + std::strerror(errno);
            return load;
        }
        std::vector<char> buffer(1 << 16);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            parser.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
        }
        if (in.bad()) {
            load.error = "cannot read \"" + path + "\": " + std::strerror(errno);
            return load;
        }
    }
    Manifest manifest = parser.Finish();
    load.bad_lines = manifest.bad_lines;
    load.bad_line_count = manifest.bad_line_count;
    if (index.listings().empty()) {
        load.error = "no properly formatted checksum line in \"" + path + "\"";
        return load;
    }
    index.Finish();
    load.check = std::make_shared<ChecksumCheck>(path, load.name, std::move(index));
    return load;
}

bool IsManifestName(const std::string& name) {
    for (const char* known :
         {"md5sum.txt", "MD5SUMS", "SHA1SUMS", "SHA256SUMS", "sha256sum.txt", "SHA512SUMS"}) {
        if (name == known) return true;
    }
    for (const char* suffix : {".md5", ".sha1", ".sha256", ".sha512"}) {
        const std::string s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vellum
