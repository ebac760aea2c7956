#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellum::copy_target {

// The file calls a rescue makes on the folder it copies into, on the C library of each system
// (POSIX, and the C run-time with a few Win32 calls on Windows). Paths are UTF-8. Calls that fail
// return -1 (or false) and leave the reason in errno, the system's own error mapped to one on
// Windows; output_file::ErrorText words it.

// What a path names. Links are not followed at the path itself unless follow is set: a copy is
// never written through a link that someone else placed in the destination.
struct Entry {
    bool exists = false;
    bool folder = false;
    bool regular = false;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the epoch
    unsigned mode = 0;          // permission bits (07777)
};
Entry Look(const std::string& path, bool follow);

// Creates the folder path (its parent exists) with the permission bits mode, the user's umask
// applied. An existing folder is no failure.
int MakeFolder(const std::string& path, unsigned mode);

// Opens path for writing at offsets: create_new makes a new file (failing when one exists) with
// the permission bits mode, the umask applied, else opens an existing regular file without
// truncating it. Never follows a link at path.
int OpenForWriting(const std::string& path, bool create_new, unsigned mode = 0600);

// Whether a file created with the permission bits mode has them exactly (the umask takes none of
// them away): then they need no setting afterwards.
bool CreatedExactly(unsigned mode);

// Writes all n bytes at offset, retrying partial writes. Returns n, or -1.
long long WriteAt(int fd, const void* data, std::size_t n, std::int64_t offset);

// Sets the file's size: a larger size leaves a hole that reads as zeros.
int SetSize(int fd, std::int64_t size);

// Flushes the file's data to the disk.
int SyncData(int fd);

// Gives the open file the modification time (and the access time) mtime_ns and the permission
// bits mode, as far as the system keeps them (Windows: the read-only attribute only).
// set_mode false: the bits are the file's already, only the times are set.
int SetTimesAndMode(int fd, const std::string& path, std::int64_t mtime_ns, unsigned mode,
                    bool set_mode = true);

int Close(int fd);

// Bytes an unprivileged writer may still put on the file system that holds path; -1 when it
// cannot be told.
std::int64_t FreeBytes(const std::string& path);

// The absolute, link-free form of an existing path; empty when it cannot be made.
std::string RealPath(const std::string& path);

// Reads the whole file at path into text (for small files). 1 when read, 0 when there is no
// such file, -1 on another failure.
int ReadWholeFile(const std::string& path, std::string& text);

// Renames from to to, replacing to where it exists (a file).
int Rename(const std::string& from, const std::string& to);
// Removes the file at path; 0 also when there was none.
int Remove(const std::string& path);

}  // namespace vellum::copy_target
