#include "manifest_writer.h"

#include <fcntl.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_services.h"
#ifdef _WIN32
#include "win32_file_services.h"
#else
#include "posix_file_services.h"
#endif

namespace vellum {

namespace {

// The few file calls the writer makes, on the C library of each system; errors are errno
// values (on Windows the system's own error is mapped to one where a call gives that).
#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
constexpr char kSeparator = '\\';
int OpenNew(const std::string& path) {
    return _wopen(WideFromUtf8(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long WriteSome(int fd, const char* data, std::size_t n) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int SyncFile(int fd) {
    return _commit(fd);
}
int CloseFile(int fd) {
    return _close(fd);
}
// Replaces the manifest as rename does on POSIX, where Windows' rename would refuse.
int ReplaceWith(const std::string& from, const std::string& to) {
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
void RemoveFile(const std::string& path) {
    _wunlink(WideFromUtf8(path).c_str());
}
long ProcessId() {
    return static_cast<long>(_getpid());
}
std::string ErrorText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}
#else
constexpr char kSeparators[] = "/";
constexpr char kSeparator = '/';
int OpenNew(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long WriteSome(int fd, const char* data, std::size_t n) {
    return write(fd, data, n);
}
int SyncFile(int fd) {
    return fsync(fd);
}
int CloseFile(int fd) {
    return close(fd);
}
int ReplaceWith(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str());
}
void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}
long ProcessId() {
    return static_cast<long>(getpid());
}
std::string ErrorText(int error) {
    return PosixErrorText(error);
}
#endif

// Lines are written in pieces of about this size.
constexpr std::size_t kFlushSize = 65536;

// Tells temporary files of one process apart; the process id tells processes apart.
std::atomic<unsigned> g_temp_counter{0};

}  // namespace

ManifestWriter::ManifestWriter(std::string manifest_path, DigestAlgorithm algorithm,
                               std::string base_folder)
    : manifest_path_(std::move(manifest_path)), algorithm_(algorithm) {
    if (!base_folder.empty()) {
        base_prefix_ = std::move(base_folder);
        if (base_prefix_.back() != kSeparator) base_prefix_ += kSeparator;
    }
    const std::size_t slash = manifest_path_.find_last_of(kSeparators);
    const std::string folder =
        slash == std::string::npos ? std::string() : manifest_path_.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? manifest_path_ : manifest_path_.substr(slash + 1);
    // Hidden, and with the manifest's name in it, so that a person who finds one left by a crash
    // knows what it was. The permissions are a new file's (0666 less the umask), as the manifest
    // written directly would have had.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", ProcessId(),
                      g_temp_counter.fetch_add(1, std::memory_order_relaxed));
        temp_path_ = folder + "." + name + suffix;
        fd_ = OpenNew(temp_path_);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            temp_path_.clear();
            throw FileError("Cannot create file \"" + manifest_path_ + "\". " + ErrorText(error));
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
        const long n = WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailWriting(errno);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void ManifestWriter::FailWriting(int error) {
    throw FileError("Cannot write file \"" + manifest_path_ + "\". " + ErrorText(error));
}

void ManifestWriter::Commit() {
    Flush();
    // Durable before it replaces anything: a crash after the rename must not leave an empty
    // manifest where there was a good one.
    if (SyncFile(fd_) != 0) FailWriting(errno);
    const int fd = fd_;
    fd_ = -1;
    if (CloseFile(fd) != 0) FailWriting(errno);
    if (ReplaceWith(temp_path_, manifest_path_) != 0) FailWriting(errno);
    temp_path_.clear();
}

void ManifestWriter::Abandon() noexcept {
    if (fd_ >= 0) {
        CloseFile(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        RemoveFile(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace vellum
