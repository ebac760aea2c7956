#include "manifest_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "file_services.h"
#include "posix_file_services.h"

namespace vellum {

namespace {

// Lines are written in pieces of about this size.
constexpr std::size_t kFlushSize = 65536;

// Tells temporary files of one process apart; the process id tells processes apart.
std::atomic<unsigned> g_temp_counter{0};

// Symbolic links followed at most, as the kernel's own limit for one path.
constexpr int kMaxLinks = 40;

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// path with its symbolic links followed, to the last: the name the manifest is to have, which
// may not exist yet (a link to a new name).
std::string FollowLinks(std::string path) {
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (links == kMaxLinks) {
            throw FileError("Cannot create file \"" + path + "\". " + PosixErrorText(ELOOP));
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            throw FileError("Cannot create file \"" + path + "\". " + PosixErrorText(errno));
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            target =
                (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = std::move(target);
    }
}

}  // namespace

ManifestWriter::ManifestWriter(std::string manifest_path, DigestAlgorithm algorithm,
                               std::string base_folder)
    : manifest_path_(FollowLinks(std::move(manifest_path))), algorithm_(algorithm) {
    struct stat old {};
    const bool replaces = lstat(manifest_path_.c_str(), &old) == 0;
    if (replaces && !S_ISREG(old.st_mode)) {
        throw FileError("Cannot replace \"" + manifest_path_ + "\": it is " + KindOf(old.st_mode) +
                        ", not a regular file.");
    }
    if (replaces && old.st_nlink > 1) {
        throw FileError("Cannot replace \"" + manifest_path_ + "\": it has " +
                        std::to_string(old.st_nlink) +
                        " hard links, and a new file would no longer be one of them.");
    }
    if (!base_folder.empty()) {
        base_prefix_ = std::move(base_folder);
        if (base_prefix_.back() != '/') base_prefix_ += '/';
    }
    const std::size_t slash = manifest_path_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : manifest_path_.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? manifest_path_ : manifest_path_.substr(slash + 1);
    // Hidden, and with the manifest's name in it, so that a person who finds one left by a crash
    // knows what it was. The permissions are a new file's (0666 less the umask), as the manifest
    // written directly would have had, or those of the file it replaces.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(getpid()),
                      g_temp_counter.fetch_add(1, std::memory_order_relaxed));
        temp_path_ = folder + "." + name + suffix;
        fd_ = open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            temp_path_.clear();
            throw FileError("Cannot create file \"" + manifest_path_ + "\". " +
                            PosixErrorText(error));
        }
    }
    if (replaces) {
        // Owner first: a change of owner clears the set-user-ID and set-group-ID bits. Only root
        // may give a file away; anyone may keep a group they belong to.
        if (fchown(fd_, old.st_uid, old.st_gid) != 0)
            (void)!fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
        if (fchmod(fd_, old.st_mode & 07777) != 0) {
            const int error = errno;
            Abandon();
            throw FileError("Cannot create file \"" + manifest_path_ + "\". " +
                            PosixErrorText(error));
        }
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
        const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailWriting(errno);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void ManifestWriter::FailWriting(int error) {
    throw FileError("Cannot write file \"" + manifest_path_ + "\". " + PosixErrorText(error));
}

void ManifestWriter::Commit() {
    Flush();
    // Durable before it replaces anything: a crash after the rename must not leave an empty
    // manifest where there was a good one.
    if (fsync(fd_) != 0) FailWriting(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) FailWriting(errno);
    if (rename(temp_path_.c_str(), manifest_path_.c_str()) != 0) FailWriting(errno);
    temp_path_.clear();
}

void ManifestWriter::Abandon() noexcept {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace vellum
