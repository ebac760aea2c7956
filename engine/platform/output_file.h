#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellum::output_file {

// The few file calls a writer of an output file makes (the checksum manifest), on the C library
// of each system. Calls that fail return -1 and leave the reason in errno (on Windows the
// system's own error is mapped to one).

// The platform's path separator, and all characters that separate a path's parts.
char Separator();
const char* Separators();

// What a path names now, without following a link at it: whether a new file may replace it.
struct Existing {
    bool exists = false;
    bool regular = false;    // a regular file
    const char* kind = "";   // "a folder", "a FIFO", ... when not regular
    std::int64_t links = 1;  // hard links to it
    // The file's owner, group and permission bits, where the platform has them.
    std::int64_t owner = -1, group = -1;
    unsigned mode = 0;
};
Existing Inspect(const std::string& path);

// path with its symbolic links followed to the last: the name a new file is to have, which may
// not exist yet (a link to a new name). Throws FileError, worded for creating path, on a loop.
std::string FollowLinks(std::string path);

// Creates path, which must not exist, for writing; a new file's permissions.
int OpenNew(const std::string& path);

// Gives the file open at fd the owner (where allowed: only root may give a file away), group and
// permission bits of old. Returns -1 when the permissions cannot be set.
int KeepOwnerAndMode(int fd, const Existing& old);

long WriteSome(int fd, const char* data, std::size_t n);
int SyncFile(int fd);
int CloseFile(int fd);
// Puts from in the place of to, replacing it, as POSIX rename does.
int ReplaceWith(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);
long ProcessId();
// errno's description, trailing blanks and periods removed.
std::string ErrorText(int error);

}  // namespace vellum::output_file
