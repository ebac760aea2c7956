#include "platform/posix_file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/mount_table.h"
#include "platform/read_buffers.h"

namespace vellum {

std::string PosixErrorText(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return TrimMessage(text);
}

namespace {

// The offset alignment direct reads of fd need: what statx tells (Linux 6.1 and later), else the
// logical block size of the device the file lies on, else 512. 0 when the buffers' alignment
// does not meet what the file system asks of memory.
std::uint32_t DirectAlignment(int fd) {
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN)) {
        if (sx.stx_dio_offset_align == 0 || sx.stx_dio_mem_align > kBufferAlignment) return 0;
        return std::max<std::uint32_t>(sx.stx_dio_offset_align, 512);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    const std::string device = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                               std::to_string(minor(st.st_dev));
    for (const char* queue : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        std::ifstream in(device + queue);
        std::uint32_t size = 0;
        if (in >> size && size >= 512 && size <= kBufferAlignment) return size;
    }
    return 512;
}

// An open file. Its size and type come from the one fstat after the open.
//
// Reading the medium costs a file that fits in its first request no call beyond the open, the
// fstat, the read and the close: it is opened for direct reads (O_DIRECT), which the kernel
// serves from the device after writing back any dirty pages of the range, whatever the cache
// holds, and which leave nothing in the cache. A larger file leaves direct reads at its first
// request, since they would lose the kernel's read-ahead: its dirty pages are written back and
// its cached pages dropped then, and dropped again when it is closed.
class PosixOpenFile final : public OpenFile {
public:
    PosixOpenFile(int fd, const struct stat& st, ReadMode mode, bool direct)
        : fd_(fd),
          size_(static_cast<std::int64_t>(st.st_size)),
          regular_(S_ISREG(st.st_mode)),
          mode_(mode),
          direct_(direct && regular_),
          undecided_(direct_) {
        if (mode_ == ReadMode::FromMedium && regular_ && !direct_) DropCachedPages();
    }
    ~PosixOpenFile() override {
        if (mode_ == ReadMode::FromMedium && regular_ && !direct_ && size_ > 0) {
            posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        }
        close(fd_);
    }
    PosixOpenFile(const PosixOpenFile&) = delete;
    PosixOpenFile& operator=(const PosixOpenFile&) = delete;

    std::int64_t Size() override { return size_; }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        // Anything but a regular file (a FIFO or device swapped in since the listing) is read as
        // empty: its reads could wait for ever.
        if (!regular_) return 0;
        auto* out = static_cast<char*>(buffer);
        if (undecided_) {
            undecided_ = false;
            // Direct reads need an aligned buffer and length; a file that needs more than this
            // request is better read with the kernel's read-ahead.
            if (size_ > n || n % kBufferAlignment != 0 ||
                reinterpret_cast<std::uintptr_t>(buffer) % kBufferAlignment != 0) {
                LeaveDirect();
            }
        }
        std::uint32_t done = 0;
        while (done < n) {
            const ssize_t r = read(fd_, out + done, n - done);
            if (r > 0) {
                done += static_cast<std::uint32_t>(r);
            } else if (r == 0) {
                break;  // end of file
            } else if (errno == EINVAL && direct_ && direct_alignment_ == 0) {
                // A direct read that is not aligned: after a short one (a file that grew since
                // its size was taken, a file system that delivers pieces; at the end of the file
                // the kernel answers 0 first), or on a device of larger units than the buffer's
                // alignment. The rest is read through the cache.
                LeaveDirect();
            } else if (errno != EINTR) {
                return 0;
            }
        }
        return done;
    }

    std::int64_t ReadAt(void* buffer, std::uint32_t n, std::int64_t offset) override {
        if (!regular_) return 0;
        auto* out = static_cast<char*>(buffer);
        std::int64_t done = 0;
        while (done < n) {
            const ssize_t r = pread(fd_, out + done, n - static_cast<std::uint32_t>(done),
                                    static_cast<off_t>(offset + done));
            if (r > 0) {
                done += r;
            } else if (r == 0) {
                break;  // end of file
            } else if (errno != EINTR) {
                return -1;
            }
        }
        return done;
    }

    std::uint32_t UseUnbuffered() override {
        if (!regular_) return 0;
        if (direct_alignment_ != 0) return direct_alignment_;
        const std::uint32_t alignment = DirectAlignment(fd_);
        // O_DIRECT can be switched on for an open file; a file system without direct I/O
        // (squashfs, iso9660, tmpfs) refuses it with EINVAL.
        if (alignment != 0 && fcntl(fd_, F_SETFL, O_NONBLOCK | O_DIRECT) == 0) {
            direct_alignment_ = alignment;
            direct_ = true;
            undecided_ = false;
            return alignment;
        }
        posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
        return 0;
    }

private:
    static constexpr std::int64_t kDefaultReadAhead = 128 * 1024;

    // Reading the medium through the cache: nothing of the file may come from it.
    void DropCachedPages() {
        // sync_file_range writes back dirty pages without the device cache flush that
        // fdatasync issues even for a clean file.
        sync_file_range(
            fd_, 0, 0,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        // Doubles the read-ahead window, which pays only beyond the default window.
        if (size_ > kDefaultReadAhead) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    // From direct reads to reads through the cache, from the medium still.
    void LeaveDirect() {
        direct_ = false;
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        if (mode_ == ReadMode::FromMedium) DropCachedPages();
    }

    std::uint32_t direct_alignment_ = 0;  // set once UseUnbuffered turned O_DIRECT on

    int fd_;
    std::int64_t size_;
    bool regular_;
    ReadMode mode_;
    bool direct_;     // O_DIRECT is on
    bool undecided_;  // opened direct, and the first read decides whether it stays so
};

EntryKind KindOfLinkTarget(int dir_fd, const char* name) {
    struct stat st {};
    if (fstatat(dir_fd, name, &st, 0) != 0) return EntryKind::DanglingLink;
    if (S_ISDIR(st.st_mode)) return EntryKind::FolderLink;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

EntryKind KindWithoutType(int dir_fd, const char* name) {
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    if (S_ISLNK(st.st_mode)) return KindOfLinkTarget(dir_fd, name);
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

class PosixFolderListing final : public FolderListing {
public:
    explicit PosixFolderListing(DIR* dir) : dir_(dir) {}
    ~PosixFolderListing() override { closedir(dir_); }
    PosixFolderListing(const PosixFolderListing&) = delete;
    PosixFolderListing& operator=(const PosixFolderListing&) = delete;

    bool Next(FolderEntry& entry) override {
        for (;;) {
            errno = 0;
            const dirent* d = readdir(dir_);
            if (d == nullptr) {
                if (errno != 0) error_ = PosixErrorText(errno);
                return false;
            }
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            entry.name.assign(name);
            switch (d->d_type) {
                case DT_DIR:
                    entry.kind = EntryKind::Folder;
                    break;
                case DT_REG:
                    entry.kind = EntryKind::File;
                    break;
                case DT_LNK:
                    entry.kind = KindOfLinkTarget(dirfd(dir_), name);
                    break;
                case DT_UNKNOWN:
                    entry.kind = KindWithoutType(dirfd(dir_), name);
                    break;
                default:
                    entry.kind = EntryKind::Other;
                    break;
            }
            return true;
        }
    }

    const std::string& Error() const override { return error_; }

private:
    DIR* dir_;
    std::string error_;
};

}  // namespace

bool PosixFileServices::FileExists(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A dangling link is a file that cannot be opened, as it is inside a walk.
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    return S_ISREG(st.st_mode) && !MountTable::IsPseudoFileSystem(path);
}

bool PosixFileServices::FolderExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<OpenFile> PosixFileServices::OpenForReading(const std::string& path,
                                                            ReadMode mode) {
    // O_NONBLOCK keeps the open itself from waiting (a FIFO swapped in since the listing). It
    // stays set: Linux ignores it for reads of regular files, which wait for their data as
    // always, and anything else is not read (PosixOpenFile::Read).
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool direct = mode == ReadMode::FromMedium;
    int fd = open(path.c_str(), direct ? flags | O_DIRECT : flags);
    if (fd < 0 && direct && errno == EINVAL) {
        // A file system without direct reads (tmpfs before Linux 6.6, some FUSE ones).
        direct = false;
        fd = open(path.c_str(), flags);
    }
    if (fd < 0) {
        throw FileError("Cannot open file \"" + path + "\". " + PosixErrorText(errno));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        throw FileError("Cannot open file \"" + path + "\". " + PosixErrorText(error));
    }
    return std::make_unique<PosixOpenFile>(fd, st, mode, direct);
}

ListingStart PosixFileServices::ListFolder(const std::string& folder) {
    ListingStart start;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        start.error = PosixErrorText(errno);
        return start;
    }
    if (MountTable::IsPseudoFileSystem(fd)) {
        close(fd);
        start.not_storage = true;
        return start;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        start.error = PosixErrorText(errno);
        close(fd);
        return start;
    }
    start.listing = std::make_unique<PosixFolderListing>(dir);
    return start;
}

std::int64_t PosixFileServices::FileSizeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

FileServices& PlatformFileServices() {
    static PosixFileServices services;
    return services;
}

}  // namespace vellum
