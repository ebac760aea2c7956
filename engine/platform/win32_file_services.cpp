#include "platform/win32_file_services.h"

#include <windows.h>

#include <utility>

#include "platform/read_buffers.h"

namespace vellum {

namespace {

// Reparse tags that the SDK headers of older toolchains lack.
constexpr DWORD kTagAfUnix = 0x80000023;
constexpr DWORD kTagLxFifo = 0x80000024;
constexpr DWORD kTagLxChr = 0x80000025;
constexpr DWORD kTagLxBlk = 0x80000026;
constexpr DWORD kNameSurrogateBit = 0x20000000;

// While it lives, the calling thread gets failure codes instead of the system's "insert a disk"
// and similar dialogs: a drive without a medium is then simply neither file nor folder, and a
// medium pulled out during a read is a failed read.
class QuietCriticalErrors {
public:
    QuietCriticalErrors() {
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_);
    }
    ~QuietCriticalErrors() { SetThreadErrorMode(old_, nullptr); }
    QuietCriticalErrors(const QuietCriticalErrors&) = delete;
    QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

private:
    DWORD old_ = 0;
};

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDriveAbsolute(std::wstring_view p) {
    return p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
           p[1] == L':' && p[2] == L'\\';
}

bool IsUnc(std::wstring_view p) {
    return p.size() > 2 && p[0] == L'\\' && p[1] == L'\\';
}

// True when the components after the first `skip` characters hold no "." or ".." and no empty
// one (a doubled separator); a single trailing separator is allowed.
bool IsClean(std::wstring_view p, std::size_t skip) {
    std::size_t start = skip;
    while (start < p.size()) {
        std::size_t end = p.find(L'\\', start);
        if (end == std::wstring_view::npos) end = p.size();
        const std::wstring_view part = p.substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        start = end + 1;
    }
    return true;
}

std::wstring FullPathName(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (size > 0) {
        std::wstring full(size, L'\0');
        const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (n == 0) break;
        if (n < size) {
            full.resize(n);
            return full;
        }
        size = n;  // the working folder changed in between: try again with the new size
    }
    return path;
}

// The path's own attributes, or INVALID_FILE_ATTRIBUTES.
DWORD AttributesOf(const std::wstring& path) {
    return GetFileAttributesW(path.c_str());
}

// The attributes of what a link leads to; false when it leads nowhere that can be reached.
bool TargetAttributes(const std::wstring& path, DWORD& attributes) {
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (ok) attributes = info.dwFileAttributes;
    return ok;
}

bool IsDevicePath(std::wstring_view p) {
    return StartsWith(p, L"\\\\.\\");
}

// An open file. Opened unbuffered (FILE_FLAG_NO_BUFFERING) when its bytes are to come from the
// medium, the file system writing changed cached pages of the file back first; when the device
// refuses an unbuffered request, the rest of the file goes through the cache from the same place.
class Win32OpenFile final : public OpenFile {
public:
    Win32OpenFile(HANDLE h, bool unbuffered) : h_(h), unbuffered_(unbuffered) {}
    ~Win32OpenFile() override { CloseHandle(h_); }
    Win32OpenFile(const Win32OpenFile&) = delete;
    Win32OpenFile& operator=(const Win32OpenFile&) = delete;

    std::int64_t Size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h_, &size)) return 0;
        return size.QuadPart;
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        const QuietCriticalErrors quiet;
        auto* out = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        while (done < n) {
            DWORD got = 0;
            if (!ReadFile(h_, out + done, n - done, &got, nullptr)) {
                // The device's alignment rules are stricter than the buffers'; any other failure
                // is the medium's.
                if (!unbuffered_ || GetLastError() != ERROR_INVALID_PARAMETER) return 0;
                if (!Rebuffer()) return 0;
                continue;
            }
            if (got == 0) break;  // end of file
            done += got;
            offset_ += got;
            // A short unbuffered read may be a piece, not the end: the rest goes through the
            // cache from the same place.
            if (unbuffered_ && done < n && !Rebuffer()) return 0;
        }
        return done;
    }

    std::int64_t ReadAt(void* buffer, std::uint32_t n, std::int64_t offset) override {
        const QuietCriticalErrors quiet;
        auto* out = static_cast<char*>(buffer);
        std::int64_t done = 0;
        while (done < n) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset + done));
            at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset + done) >> 32);
            DWORD got = 0;
            if (!ReadFile(h_, out + done, n - static_cast<DWORD>(done), &got, &at)) {
                return GetLastError() == ERROR_HANDLE_EOF ? done : -1;
            }
            if (got == 0) break;  // end of file
            done += got;
        }
        return done;
    }

    std::uint32_t UseUnbuffered() override {
        if (!unbuffered_) {
            const HANDLE direct =
                ReOpenFile(h_, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_NO_BUFFERING);
            if (direct == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(h_);
            h_ = direct;
            unbuffered_ = true;
        }
        // Unbuffered requests must be whole sectors.
        FILE_STORAGE_INFO storage{};
        if (GetFileInformationByHandleEx(h_, FileStorageInfo, &storage, sizeof storage) &&
            storage.LogicalBytesPerSector >= 512 &&
            storage.LogicalBytesPerSector <= kBufferAlignment) {
            return storage.LogicalBytesPerSector;
        }
        return 512;
    }

private:
    // Goes on through the system's cache at the current offset.
    bool Rebuffer() {
        const HANDLE buffered =
            ReOpenFile(h_, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN);
        if (buffered == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h_);
        h_ = buffered;
        unbuffered_ = false;
        LARGE_INTEGER at{};
        at.QuadPart = offset_;
        return SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) != 0;
    }

    HANDLE h_;
    bool unbuffered_;
    std::int64_t offset_ = 0;  // bytes read so far
};

class Win32FolderListing final : public FolderListing {
public:
    Win32FolderListing(HANDLE find, const WIN32_FIND_DATAW& first)
        : find_(find), data_(first), have_data_(true) {}
    Win32FolderListing() = default;  // an empty listing: a root folder with no entries at all
    ~Win32FolderListing() override {
        if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    }
    Win32FolderListing(const Win32FolderListing&) = delete;
    Win32FolderListing& operator=(const Win32FolderListing&) = delete;

    bool Next(FolderEntry& entry) override {
        for (;;) {
            if (!have_data_) {
                if (find_ == INVALID_HANDLE_VALUE) return false;
                const QuietCriticalErrors quiet;
                if (!FindNextFileW(find_, &data_)) {
                    const DWORD error = GetLastError();
                    if (error != ERROR_NO_MORE_FILES) error_ = Win32ErrorText(error);
                    return false;
                }
            }
            have_data_ = false;
            const wchar_t* name = data_.cFileName;
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
            entry.name = Utf8FromWide(name);
            entry.kind = EntryKindOf(data_.dwFileAttributes, data_.dwReserved0);
            return true;
        }
    }

    const std::string& Error() const override { return error_; }

private:
    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data_{};
    bool have_data_ = false;  // data_ holds an entry not yet handed out
    std::string error_;
};

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring Win32Path(const std::string& path) {
    std::wstring p = WideFromUtf8(path);
    if (StartsWith(p, L"\\\\?\\") || IsDevicePath(p)) return p;
    for (wchar_t& c : p) {
        if (c == L'/') c = L'\\';
    }
    const bool drive = IsDriveAbsolute(p);
    const bool unc = !drive && IsUnc(p);
    if (!(drive && IsClean(p, 3)) && !(unc && IsClean(p, 2))) {
        p = FullPathName(p);
        if (StartsWith(p, L"\\\\?\\") || IsDevicePath(p)) return p;
    }
    if (IsDriveAbsolute(p)) return L"\\\\?\\" + p;
    if (IsUnc(p)) return L"\\\\?\\UNC\\" + p.substr(2);
    return p;
}

std::string Win32ErrorText(std::uint32_t error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || text == nullptr) return "System error " + std::to_string(error);
    std::string message = Utf8FromWide(std::wstring_view(text, n));
    LocalFree(text);
    return TrimMessage(std::move(message));
}

EntryKind EntryKindOf(std::uint32_t attributes, std::uint32_t reparse_tag) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return folder ? EntryKind::Folder : EntryKind::File;
    }
    if (folder) {
        // A tag of 0 is no tag at all (Wine lists Unix links to folders so): taken as a link.
        const bool link = reparse_tag == 0 || (reparse_tag & kNameSurrogateBit) != 0;
        return link ? EntryKind::FolderLink : EntryKind::Folder;
    }
    switch (reparse_tag) {
        case kTagAfUnix:
        case kTagLxFifo:
        case kTagLxChr:
        case kTagLxBlk:
            return EntryKind::Other;
        default:
            return EntryKind::File;
    }
}

bool Win32FileServices::FileExists(const std::string& path) {
    const QuietCriticalErrors quiet;
    const std::wstring p = Win32Path(path);
    if (IsDevicePath(p)) return false;  // NUL, CON, COM1 ...: not storage
    const DWORD attributes = AttributesOf(p);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    }
    // A link counts as what it leads to; one that leads nowhere is a file that will fail to open.
    DWORD target = 0;
    if (!TargetAttributes(p, target)) return true;
    return (target & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t Win32FileServices::FileSizeOf(const std::string& path) {
    const QuietCriticalErrors quiet;
    const std::wstring p = Win32Path(path);
    if (IsDevicePath(p)) return -1;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return -1;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
    }
    // A link's own size is not its target's: the target's, through a handle that reads no data.
    const HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    return ok ? size.QuadPart : -1;
}

bool Win32FileServices::FolderExists(const std::string& path) {
    const QuietCriticalErrors quiet;
    const std::wstring p = Win32Path(path);
    if (IsDevicePath(p)) return false;
    DWORD attributes = AttributesOf(p);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !TargetAttributes(p, attributes)) {
        return false;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::unique_ptr<OpenFile> Win32FileServices::OpenForReading(const std::string& path,
                                                            ReadMode mode) {
    const QuietCriticalErrors quiet;
    const std::wstring name = Win32Path(path);
    const auto open = [&](DWORD flags) {
        return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           flags, nullptr);
    };
    static_assert(kSmallBufferSize % kBufferAlignment == 0 &&
                  kBigBufferSize % kBufferAlignment == 0);
    if (mode == ReadMode::FromMedium) {
        // The buffers are aligned to kBufferAlignment and every request but the last asks for a
        // whole buffer, which meets the unbuffered rules of devices with sectors of up to that.
        const HANDLE h = open(FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
        if (h != INVALID_HANDLE_VALUE) return std::make_unique<Win32OpenFile>(h, true);
        // A device or file system that refuses unbuffered handles is read through the cache;
        // any other failure is the file's.
        if (GetLastError() != ERROR_INVALID_PARAMETER) {
            const DWORD error = GetLastError();
            throw FileError("Cannot open file \"" + path + "\". " + Win32ErrorText(error));
        }
    }
    const HANDLE h = open(FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        throw FileError("Cannot open file \"" + path + "\". " + Win32ErrorText(error));
    }
    return std::make_unique<Win32OpenFile>(h, false);
}

ListingStart Win32FileServices::ListFolder(const std::string& folder) {
    const QuietCriticalErrors quiet;
    ListingStart start;
    std::wstring pattern = Win32Path(folder);
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L"*.*";
    WIN32_FIND_DATAW first{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &first);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a root folder can hold nothing at all, not even "." and "..".
        if (error == ERROR_FILE_NOT_FOUND) {
            start.listing = std::make_unique<Win32FolderListing>();
        } else {
            start.error = Win32ErrorText(error);
        }
        return start;
    }
    start.listing = std::make_unique<Win32FolderListing>(find, first);
    return start;
}

FileServices& PlatformFileServices() {
    static Win32FileServices services;
    return services;
}

}  // namespace vellum
