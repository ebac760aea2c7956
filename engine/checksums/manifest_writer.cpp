#include "checksums/manifest_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/file_services.h"
#include "platform/output_file.h"

namespace vellum {

namespace of = output_file;

namespace {

// Lines are written in pieces of about this size.
constexpr std::size_t kFlushSize = 65536;

// Tells temporary files of one process apart; the process id tells processes apart.
std::atomic<unsigned> g_temp_counter{0};

}  // namespace

ManifestWriter::ManifestWriter(std::string manifest_path, DigestAlgorithm algorithm,
                               std::string base_folder)
    : manifest_path_(of::FollowLinks(std::move(manifest_path))), algorithm_(algorithm) {
    const of::Existing old = of::Inspect(manifest_path_);
    const bool replaces = old.exists;
    if (replaces && !old.regular) {
        throw FileError("Cannot replace \"" + manifest_path_ + "\": it is " + old.kind +
                        ", not a regular file.");
    }
    if (replaces && old.links > 1) {
        throw FileError("Cannot replace \"" + manifest_path_ + "\": it has " +
                        std::to_string(old.links) +
                        " hard links, and a new file would no longer be one of them.");
    }
    if (!base_folder.empty()) {
        base_prefix_ = std::move(base_folder);
        if (base_prefix_.back() != of::Separator()) base_prefix_ += of::Separator();
    }
    const std::size_t slash = manifest_path_.find_last_of(of::Separators());
    const std::string folder =
        slash == std::string::npos ? std::string() : manifest_path_.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? manifest_path_ : manifest_path_.substr(slash + 1);
    // Hidden, and with the manifest's name in it, so that a person who finds one left by a crash
    // knows what it was. The permissions are a new file's (0666 less the umask), as the manifest
    // written directly would have had, or those of the file it replaces.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", of::ProcessId(),
                      g_temp_counter.fetch_add(1, std::memory_order_relaxed));
        temp_path_ = folder + "." + name + suffix;
        fd_ = of::OpenNew(temp_path_);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            temp_path_.clear();
            throw FileError("Cannot create file \"" + manifest_path_ + "\". " +
                            of::ErrorText(error));
        }
    }
    if (replaces && of::KeepOwnerAndMode(fd_, old) != 0) {
        const int error = errno;
        Abandon();
        throw FileError("Cannot create file \"" + manifest_path_ + "\". " + of::ErrorText(error));
    }
}

ManifestWriter::~ManifestWriter() {
    Abandon();
}

std::string ManifestWriter::Line(std::string_view name, std::string_view hex) {
    std::string line;
    line.reserve(hex.size() + name.size() + 4);
    const bool escaped = name.find_first_of("\\\n\r") != std::string_view::npos;
    if (escaped) line += '\\';
    line += hex;
    line += "  ";
    if (!escaped) {
        line += name;
    } else {
        for (const char c : name) {
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                default:
                    line += c;
            }
        }
    }
    line += '\n';
    return line;
}

void ManifestWriter::Add(std::string_view path, std::string_view hex) {
    std::string_view name = path;
    if (!base_prefix_.empty() && name.size() > base_prefix_.size() &&
        name.substr(0, base_prefix_.size()) == base_prefix_) {
        name.remove_prefix(base_prefix_.size());
    }
    buffer_ += Line(name, hex);
    if (buffer_.size() >= kFlushSize) Flush();
}

void ManifestWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const long n = of::WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) FailWriting(errno);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void ManifestWriter::FailWriting(int error) {
    throw FileError("Cannot write file \"" + manifest_path_ + "\". " + of::ErrorText(error));
}

void ManifestWriter::Commit() {
    Flush();
    // Durable before it replaces anything: a crash after the rename must not leave an empty
    // manifest where there was a good one.
    if (of::SyncFile(fd_) != 0) FailWriting(errno);
    const int fd = fd_;
    fd_ = -1;
    if (of::CloseFile(fd) != 0) FailWriting(errno);
    if (of::ReplaceWith(temp_path_, manifest_path_) != 0) FailWriting(errno);
    temp_path_.clear();
}

void ManifestWriter::Abandon() noexcept {
    if (fd_ >= 0) {
        of::CloseFile(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        of::RemoveFile(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace vellum
