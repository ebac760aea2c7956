#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_services.h"

namespace vellum {

// File services on Windows: the wide-character Win32 calls (CreateFileW, ReadFile,
// FindFirstFileW ...). Paths are UTF-8 inside the engine and UTF-16 at the Win32 boundary, so
// every name NTFS can hold can be spelt; they are handed to Win32 in the \\?\ form, which lifts
// the MAX_PATH limit and passes names exactly ("aux.txt" is then a file, not a device).
// Reparse points met inside a listing that stand for another place (junctions, folder symbolic
// links, mount points) are classified, not followed into; a link to a file is read as the file.
class Win32FileServices final : public FileServices {
public:
    char Separator() const override { return '\\'; }
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenForReading(const std::string& path, ReadMode mode) override;
    ListingStart ListFolder(const std::string& folder) override;
    std::int64_t FileSizeOf(const std::string& path) override;
};

// UTF-8 to UTF-16 and back. Invalid sequences become U+FFFD; a name holding an unpaired surrogate
// (which NTFS allows) therefore comes back changed and fails to open, with an error entry.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The form of path handed to Win32: backslashes, absolute, with the \\?\ (or \\?\UNC\) prefix.
// A path that is absolute and holds no "." or ".." component and no doubled separator is taken
// as it is; any other is resolved with GetFullPathNameW first, which may turn a reserved device
// name into a \\.\ device path. Paths already in the \\?\ or \\.\ form are left alone.
std::wstring Win32Path(const std::string& path);

// The system's description of a Win32 error code (FormatMessageW), trailing blanks and periods
// removed.
std::string Win32ErrorText(std::uint32_t error);

// What a listing entry is, from its attributes and, for a reparse point, its reparse tag
// (WIN32_FIND_DATAW's dwFileAttributes and dwReserved0). A folder reparse point whose tag is a
// name surrogate (junction, mount point, symbolic link), or that has no tag, is a FolderLink;
// other folder reparse points (cloud placeholders, say) are real folders. A file reparse point is
// read as a file, except sockets and the special files WSL makes, which are skipped like their
// POSIX kin.
EntryKind EntryKindOf(std::uint32_t attributes, std::uint32_t reparse_tag);

}  // namespace vellum
