#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vellum {

// Where a job's bytes come from.
enum class ReadMode {
    // From the medium: a file that fits in its first request is read unbuffered (which writes
    // back its dirty pages first); a larger one has its pages not yet written back written and
    // its cached pages dropped before it is read, and dropped again after. On Windows every file
    // is opened unbuffered.
    FromMedium,
    // Through the system's cache as it stands: for speed when the data is known to be on the
    // medium.
    Cached,
};

// The failure the file layer raises when a file cannot be opened. Its message is the report's
// wording: Cannot open file "<path>". <OS description>
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An open file, read sequentially from its start. Owned by the caller; closing happens in the
// destructor. Used only by the thread that opened it.
//
// Opened with ReadMode::FromMedium, its bytes come from the medium: before the first read, pages
// of the file not yet written back are written (nothing new is written, no file changes) and its
// cached pages are dropped, or the file is opened unbuffered; the pages the reads brought into the
// cache are dropped again when it is closed, so that a verification does not push other programs'
// data out of memory. Best effort: where a file system cannot drop pages or refuses unbuffered
// reads, they go through the cache as before.
class OpenFile {
public:
    virtual ~OpenFile() = default;

    // Size in bytes, as the file system stated it when the file was opened.
    virtual std::int64_t Size() = 0;

    // Reads up to n bytes at the current position into buffer and advances the position.
    // Returns n for a full request, fewer only at the end of the file, and 0 when the OS reports
    // an error anywhere in the request (the position is then undefined). Interrupted calls and
    // requests delivered in pieces are retried inside one call.
    virtual std::uint32_t Read(void* buffer, std::uint32_t n) = 0;

    // For mapping damage, where the position after a failed read is unspecified: reads up to n
    // bytes at offset into buffer without moving the position that Read uses. Returns the number
    // of bytes read (fewer than n only at the end of the file), or -1 when the OS reports an
    // error anywhere in the request. The default cannot read at offsets and always fails.
    virtual std::int64_t ReadAt(void* buffer, std::uint32_t n, std::int64_t offset) {
        (void)buffer;
        (void)n;
        (void)offset;
        return -1;
    }

    // Switches ReadAt to reads that bypass the cache, where the file allows them, and returns the
    // offset alignment they need (at least 512); 0 when the file refuses them, ReadAt then going
    // through the cache with read-ahead turned off, so that one bad sector does not fail a whole
    // read-ahead window. buffer addresses are aligned to kBufferAlignment.
    virtual std::uint32_t UseUnbuffered() { return 0; }
};

// What a folder listing says about one entry, without following a link at that entry.
enum class EntryKind {
    Folder,        // a real folder: walked
    File,          // a regular file, or a link to one: read
    FolderLink,    // a link (or junction) to a folder: not followed, not counted
    DanglingLink,  // a link whose target is missing: read, and fails to open
    Other,         // FIFO, socket, device node, vanished entry: skipped
};

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
};

// One running enumeration of a folder. Owned by the caller; closed by the destructor.
class FolderListing {
public:
    virtual ~FolderListing() = default;

    // Fetches the next entry other than "." and "..". Returns false at the end of the listing or
    // when it breaks off; then Error() tells which (empty at a clean end).
    virtual bool Next(FolderEntry& entry) = 0;

    // The OS's description of the error that ended the listing, trailing blanks and periods
    // removed; empty when the listing ended normally.
    virtual const std::string& Error() const = 0;
};

// Result of starting a folder listing.
struct ListingStart {
    std::unique_ptr<FolderListing> listing;  // null when the folder cannot be listed
    std::string error;                       // OS description when listing is null; may be empty
    bool not_storage = false;  // a kernel pseudo file system: counted, not listed, no error
};

// The file services the reading job stands on. Paths are UTF-8 strings with the platform's
// separator. All members may be called from the job thread; implementations keep no shared
// mutable state, so one instance may serve any number of jobs.
class FileServices {
public:
    virtual ~FileServices() = default;

    // Path separator of the platform ('/' or '\\').
    virtual char Separator() const = 0;

    // True for an existing regular file (after following links) that lies on storage, not on a
    // kernel pseudo file system, and for a dangling link (a file that will fail to open).
    virtual bool FileExists(const std::string& path) = 0;

    // True only for an existing folder (after following links).
    virtual bool FolderExists(const std::string& path) = 0;

    // Opens an existing file read-only, sharing reads, for reading in mode. Never blocks in the
    // open itself. Throws FileError with the report's wording when the file cannot be opened.
    virtual std::unique_ptr<OpenFile> OpenForReading(const std::string& path, ReadMode mode) = 0;

    // Starts listing folder (given without a trailing separator unless it is a root).
    virtual ListingStart ListFolder(const std::string& folder) = 0;

    // The size of the file at path (after following links) from its metadata, without opening
    // it for reading; -1 when there is none to tell (a dangling link, a vanished file). The
    // default opens the file through the cache and asks it.
    virtual std::int64_t FileSizeOf(const std::string& path);
};

// The file services of the platform this program was built for. Lives as long as the process.
FileServices& PlatformFileServices();

// Removes trailing blanks and periods, as the report's messages expect of OS descriptions.
std::string TrimMessage(std::string text);

}  // namespace vellum
