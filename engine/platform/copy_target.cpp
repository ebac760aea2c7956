/*
 * Implements the copy_target calls twice, over Win32 with the C run-time and over POSIX, chosen at
 * compile time. POSIX calls set errno themselves, while the Windows branch maps GetLastError
 * through SetErrnoFromLastError. The Windows branch ignores follow and most mode bits: Entry.mode
 * is only 0555 or 0777 there and CreatedExactly is always false.
 */
#include "platform/copy_target.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/win32_file_services.h"
#else
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace vellum::copy_target {

#ifdef _WIN32

namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;

// Joins the two 32-bit halves into 100 ns ticks since 1601, moves them to the Unix epoch and
// scales to nanoseconds; a time before 1970 gives a negative result.
std::int64_t NsFromFileTime(const FILETIME& t) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (ticks - kEpochDifference) * 100;
}

// Every code not listed becomes EIO, so this branch reports only ENOENT, EACCES, EEXIST, ENOSPC,
// EROFS or EIO.
void SetErrnoFromLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
            errno = EACCES;
            break;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_WRITE_PROTECT:
            errno = EROFS;
            break;
        default:
            errno = EIO;
            break;
    }
}

}  // namespace

Entry Look(const std::string& path, bool follow) {
    (void)follow;
    Entry e;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure of the query, not only a missing path, yields an Entry with exists false.
    if (!GetFileAttributesExW(Win32Path(path).c_str(), GetFileExInfoStandard, &data)) return e;
    e.exists = true;
    e.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.regular = !e.folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    e.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                       data.nFileSizeLow);
    e.mtime_ns = NsFromFileTime(data.ftLastWriteTime);
    // Only the read-only attribute is mapped: read-only gives 0555, anything else 0777.
    e.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0555 : 0777;
    return e;
}

int MakeFolder(const std::string& path, unsigned mode) {
    (void)mode;
    if (CreateDirectoryW(Win32Path(path).c_str(), nullptr)) return 0;
    // An existing name is accepted only when it is a folder; an existing file of that name still
    // fails.
    if (GetLastError() == ERROR_ALREADY_EXISTS && Look(path, true).folder) return 0;
    SetErrnoFromLastError();
    return -1;
}

int OpenForWriting(const std::string& path, bool create_new, unsigned mode) {
    (void)mode;
    // FILE_WRITE_ATTRIBUTES lets SetTimesAndMode set times through this handle later; other
    // openers may only read meanwhile.
    const HANDLE h = CreateFileW(Win32Path(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ, nullptr, create_new ? CREATE_NEW : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return -1;
    }
    // Wraps the handle in a C run-time descriptor, which then owns it; if wrapping fails the
    // handle is closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

long long WriteAt(int fd, const void* data, std::size_t n, std::int64_t offset) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        // Each write carries its own offset, so the descriptor's position is not used: offset 5
        // GiB with 1 GiB done is 0x180000000, giving OffsetHigh 1 and Offset 0x80000000.
        const std::uint64_t where = static_cast<std::uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD wrote = 0;
        // Pieces are capped at 1 GiB to fit a DWORD; a write of zero bytes counts as failure so
        // the loop cannot spin.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        if (!WriteFile(h, p + done, chunk, &wrote, &at) || wrote == 0) {
            SetErrnoFromLastError();
            return -1;
        }
        done += wrote;
    }
    return static_cast<long long>(n);
}

int SetSize(int fd, std::int64_t size) {
    // _chsize_s returns its error instead of setting errno, so it is copied into errno.
    const errno_t e = _chsize_s(fd, size);
    if (e == 0) return 0;
    errno = e;
    return -1;
}

int SyncData(int fd) {
    return _commit(fd);
}

bool CreatedExactly(unsigned mode) {
    (void)mode;
    return false;
}

int SetTimesAndMode(int fd, const std::string& path, std::int64_t mtime_ns, unsigned mode,
                    bool set_mode) {
    (void)set_mode;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // Converts back to 100 ns ticks since 1601; access and modification times both get it, the
    // creation time is left alone.
    const std::uint64_t ticks = static_cast<std::uint64_t>(mtime_ns / 100 + kEpochDifference);
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!SetFileTime(h, nullptr, &t, &t)) {
        SetErrnoFromLastError();
        return -1;
    }
    // Only the owner-write bit is read: without it the file is marked read-only, with it an
    // existing read-only attribute stays.
    if ((mode & 0200) == 0) {
        // The read-only attribute does not stop this handle, which is open for writing already.
        const std::wstring name = Win32Path(path);
        // When the attributes cannot be read this step is skipped and the call still returns 0.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            !SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
            SetErrnoFromLastError();
            return -1;
        }
    }
    return 0;
}

int Close(int fd) {
    return _close(fd);
}

std::int64_t FreeBytes(const std::string& path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(Win32Path(path).c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

std::string RealPath(const std::string& path) {
    const std::wstring wide = Win32Path(path);
    // Asks first for the needed length, terminator included, then fills a buffer of that size; a
    // result not smaller than the buffer is treated as failure.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return {};
    full.resize(got);
    std::string text = Utf8FromWide(full);
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
        text = "\\\\" + text.substr(8);
    } else if (text.rfind("\\\\?\\", 0) == 0) {
        text = text.substr(4);
    }
    return text;
}

int ReadWholeFile(const std::string& path, std::string& text) {
    // Every sharing mode is allowed so a file others hold open, even for writing or deletion, can
    // still be read.
    const HANDLE h = CreateFileW(Win32Path(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        SetErrnoFromLastError();
        // A missing file or folder on the path returns 0 with errno ENOENT; any other open failure
        // returns -1.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    text.clear();
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, block, sizeof block, &got, nullptr)) {
            SetErrnoFromLastError();
            CloseHandle(h);
            return -1;
        }
        if (got == 0) break;
        text.append(block, got);
    }
    CloseHandle(h);
    return 1;
}

int Rename(const std::string& from, const std::string& to) {
    if (MoveFileExW(Win32Path(from).c_str(), Win32Path(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    SetErrnoFromLastError();
    return -1;
}

int Remove(const std::string& path) {
    const std::wstring name = Win32Path(path);
    if (DeleteFileW(name.c_str())) return 0;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    // A read-only file refuses deletion with access denied, so the attribute is cleared and the
    // delete tried once more.
    if (error == ERROR_ACCESS_DENIED) {
        // A read-only file: its attribute first.
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(name.c_str())) return 0;
    }
    SetErrnoFromLastError();
    return -1;
}

#else

Entry Look(const std::string& path, bool follow) {
    Entry e;
    struct stat st {};
    // With follow false, lstat describes a link itself, so a link gives exists true with folder
    // and regular both false.
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return e;
    e.exists = true;
    e.folder = S_ISDIR(st.st_mode);
    e.regular = S_ISREG(st.st_mode);
    e.size = static_cast<std::int64_t>(st.st_size);
    e.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    e.mode = st.st_mode & 07777;
    return e;
}

int MakeFolder(const std::string& path, unsigned mode) {
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return 0;
    if (errno == EEXIST) {
        const int saved = errno;
        struct stat st {};
        // lstat, so a link to a folder does not count as an existing folder; errno is restored so
        // such a name fails with EEXIST.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
        errno = saved;
    }
    return -1;
}

int OpenForWriting(const std::string& path, bool create_new, unsigned mode) {
    // O_NOFOLLOW refuses a link at the last component; without create_new there is no O_TRUNC, so
    // existing data stays. Only the 0777 bits reach open.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (create_new ? O_CREAT | O_EXCL : 0);
    return open(path.c_str(), flags, static_cast<mode_t>(mode & 0777));
}

namespace {

// The process's umask as the kernel tells it (Linux), without changing it as umask() would
// while other threads create files; 0777 (nothing is left as made) where it cannot be told.
unsigned Umask() {
    // Worked out once per process on first use; a later umask change is not seen.
    static const unsigned mask = [] {
        std::string status;
        if (ReadWholeFile("/proc/self/status", status) == 1) {
            // The leading newline keeps the match at a line start; at + 8 lands past the newline,
            // Umask: and one more character, and strtoul reads base 8, so 0022 gives 022.
            const std::size_t at = status.find("\nUmask:");
            if (at != std::string::npos) {
                return static_cast<unsigned>(std::strtoul(status.c_str() + at + 8, nullptr, 8));
            }
        }
        return 0777u;
    }();
    return mask;
}

}  // namespace

bool CreatedExactly(unsigned mode) {
    // OpenForWriting passes only 0777 bits, so any of 07000 needs setting later; 0644 under umask
    // 022 shares 020 and gives false, 0600 gives true.
    return (mode & 07000) == 0 && (mode & Umask()) == 0;
}

long long WriteAt(int fd, const void* data, std::size_t n, std::int64_t offset) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        // pwrite leaves the descriptor's position alone; EINTR retries, and a zero-byte write is
        // reported as ENOSPC so the loop ends.
        const ssize_t wrote = pwrite(fd, p + done, n - done, static_cast<off_t>(offset) + done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return -1;
        if (wrote == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return static_cast<long long>(n);
}

int SetSize(int fd, std::int64_t size) {
    for (;;) {
        const int r = ftruncate(fd, static_cast<off_t>(size));
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

int SyncData(int fd) {
    return fdatasync(fd);
}

int SetTimesAndMode(int fd, const std::string& path, std::int64_t mtime_ns, unsigned mode,
                    bool set_mode) {
    (void)path;
    timespec times[2];
    // Division truncates toward zero, so a time before 1970 needs a borrow: -1 ns gives 0 s and -1
    // ns, corrected to -1 s and 999999999 ns.
    times[0].tv_sec = static_cast<time_t>(mtime_ns / 1000000000LL);
    times[0].tv_nsec = static_cast<long>(mtime_ns % 1000000000LL);
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1000000000L;
        --times[0].tv_sec;
    }
    times[1] = times[0];
    if (futimens(fd, times) != 0) return -1;
    // Times go first; fchmod then applies all 07777 bits, including those open never applied.
    return set_mode ? fchmod(fd, static_cast<mode_t>(mode & 07777)) : 0;
}

int Close(int fd) {
    return close(fd);
}

std::int64_t FreeBytes(const std::string& path) {
    struct statvfs s {};
    if (statvfs(path.c_str(), &s) != 0) return -1;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates its result, freed here; failure gives an empty string.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

int ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    text.clear();
    char block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is saved over close so the caller sees the read error.
            const int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return 1;
}

int Rename(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str());
}

int Remove(const std::string& path) {
    // A file already gone counts as removed.
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return -1;
}

#endif

}  // namespace vellum::copy_target
