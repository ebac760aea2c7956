/*
 * Gives the output-file writer one set of calls on both platforms: the Windows versions stand on
 * the C runtime's wide-character calls and Win32, the POSIX versions on system calls. Inspect and
 * FollowLinks describe a target without changing it; OpenNew, WriteSome, SyncFile and CloseFile
 * create and fill a new file; KeepOwnerAndMode, ReplaceWith and RemoveFile carry an old file's
 * ownership over, put the new file in place or drop it. Failures return -1 with errno set;
 * FollowLinks throws FileError instead.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_services.h"
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>

#include "platform/win32_file_services.h"
#else
#include <unistd.h>

#include "platform/posix_file_services.h"
#endif

namespace vellum::output_file {

#ifdef _WIN32

char Separator() {
    return '\\';
}

const char* Separators() {
    return "\\/";
}

Existing Inspect(const std::string& path) {
    Existing e;
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return e;
    e.exists = true;
    // kind is tested for the folder flag first, so attributes carrying both the folder and device
    // flags read as a folder.
    e.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    e.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder" : "a device";
    return e;
}

std::string FollowLinks(std::string path) {
    // Links are not resolved on Windows: the path comes back unchanged.
    return path;
}

int OpenNew(const std::string& path) {
    return _wopen(WideFromUtf8(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Nothing is carried over on Windows, and the call always succeeds.
int KeepOwnerAndMode(int, const Existing&) {
    return 0;
}

long WriteSome(int fd, const char* data, std::size_t n) {
    // _write takes an unsigned count, so one call writes at most 1 << 30 bytes and returns a short
    // count for larger n.
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

int SyncFile(int fd) {
    return _commit(fd);
}

int CloseFile(int fd) {
    return _close(fd);
}

int ReplaceWith(const std::string& from, const std::string& to) {
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    // Only access denial keeps its meaning; every other Win32 error is reported as EIO.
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
    return TrimMessage(std::strerror(error));
}

#else

namespace {

// Symbolic links followed at most, as the kernel's own limit for one path.
constexpr int kMaxLinks = 40;

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    // A symbolic link ends up here, since Inspect uses lstat, and is called "not a regular file".
    return "not a regular file";
}

}  // namespace

char Separator() {
    return '/';
}

const char* Separators() {
    return "/";
}

Existing Inspect(const std::string& path) {
    Existing e;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return e;
    e.exists = true;
    e.regular = S_ISREG(st.st_mode);
    e.kind = KindOf(st.st_mode);
    // More than one link means other names share the same file.
    e.links = static_cast<std::int64_t>(st.st_nlink);
    e.owner = st.st_uid;
    e.group = st.st_gid;
    // Keeps the permission, set-ID and sticky bits and drops the file-type bits.
    e.mode = st.st_mode & 07777;
    return e;
}

std::string FollowLinks(std::string path) {
    // Each round resolves one level of links; a path that does not exist or is not a link ends the
    // walk, so a link to a name not yet created yields that name.
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // After 40 links the chain is taken for a loop and reported with ELOOP's text.
        if (links == kMaxLinks) {
            throw FileError("Cannot create file \"" + path + "\". " + PosixErrorText(ELOOP));
        }
        // The buffer holds the link's stated length plus one, or 256 bytes when the file system
        // states no length.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            throw FileError("Cannot create file \"" + path + "\". " + PosixErrorText(errno));
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target is taken from the link's own folder: a link "/a/b/out" to "x/y" gives
        // "/a/b/x/y"; a link path without any slash keeps the target as it stands.
        if (target.empty() || target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            target =
                (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = std::move(target);
    }
}

int OpenNew(const std::string& path) {
    // O_EXCL makes creation fail when the name exists in any form, a dangling link included; 0666
    // is narrowed by the process's umask.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int KeepOwnerAndMode(int fd, const Existing& old) {
    // Owner first: a change of owner clears the set-user-ID and set-group-ID bits. Only root may
    // give a file away; anyone may keep a group they belong to.
    const auto uid = static_cast<uid_t>(old.owner);
    const auto gid = static_cast<gid_t>(old.group);
    // When the owner cannot be given away, the group alone is tried; neither result counts, only
    // fchmod's decides the return value.
    if (fchown(fd, uid, gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), gid);
    return fchmod(fd, static_cast<mode_t>(old.mode));
}

long WriteSome(int fd, const char* data, std::size_t n) {
    for (;;) {
        const ssize_t done = write(fd, data, n);
        // A write interrupted by a signal is retried; a short count is returned as it stands.
        if (done < 0 && errno == EINTR) continue;
        return static_cast<long>(done);
    }
}

int SyncFile(int fd) {
    return fsync(fd);
}

int CloseFile(int fd) {
    return close(fd);
}

int ReplaceWith(const std::string& from, const std::string& to) {
    // Within one file system, rename replaces to atomically: readers see either the old file or
    // the new one.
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

}  // namespace vellum::output_file
