/*
 * Builds and tears down temporary folder trees for tests through the wide-character Win32 calls.
 * WinTempTree either makes a uniquely named folder under the temporary folder and owns it, or
 * adopts an existing root and at destruction removes only the entries then in it. Folder, File and
 * FolderLink first make missing parent folders with MakeParents, join the path with Path and
 * convert it with Win32Path before each API call. FolderLink writes a junction with
 * FSCTL_SET_REPARSE_POINT on Windows, or starts a Unix ln -s under Wine, and then polls until the
 * link appears. RemoveAll clears attributes and deletes depth first without following links.
 */
#include "win_test_tree.h"

#include <windows.h>
// after windows.h, which it builds on
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/win32_file_services.h"

namespace vellum::test {

namespace {

// Reads GetLastError inside, after the message arguments are built, so callers throw it straight
// after the failing call.
std::runtime_error Failure(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " \"" + path + "\": " + Win32ErrorText(GetLastError()));
}

// Removes path and, for a real folder, everything in it; links are removed, not followed.
void RemoveAll(const std::wstring& path) {
    // A path that cannot be queried is treated as absent, so removing an entry twice does nothing.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Drops read-only, hidden and system bits first, since DeleteFileW refuses a read-only file.
    SetFileAttributesW(path.c_str(),
                       FILE_ATTRIBUTE_NORMAL | (attributes & FILE_ATTRIBUTE_DIRECTORY));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.c_str());
        return;
    }
    // A reparse point is not listed, so whatever it points to survives; only the link itself is
    // removed below.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW data{};
        // Each child is removed before its folder because RemoveDirectoryW needs the folder empty.
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") RemoveAll(path + L"\\" + name);
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
    }
    // Wine removes a Unix link to a folder as a file.
    if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
}

// Stops before a backslash that follows a colon: "C:\Temp\" becomes "C:\Temp" but "C:\" stays,
// since a bare "C:" names the drive's current folder.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':')
        path.pop_back();
    return path;
}

// Starts a Unix program under Wine. Its process handle does not tell when the program has ended.
void StartUnixProgram(const std::wstring& program, const std::wstring& command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy.
    std::wstring line = command_line;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw Failure("cannot run", Utf8FromWide(program));
    }
    // Both handles are closed at once, so callers cannot wait on the program and must poll for its
    // effect, as FolderLink does.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Looks up Wine's kernel32 export at run time; on Windows it is absent and this throws. The
// returned name is copied, then released to the process heap.
std::string UnixPathOf(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr) throw std::runtime_error("not under Wine");
    char* name = unix_file_name(WideFromUtf8(path).c_str());
    if (name == nullptr) throw std::runtime_error("no Unix name for " + path);
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// The part of REPARSE_DATA_BUFFER a junction needs (the SDK has it only in the driver headers).
struct MountPointReparseBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    // Offsets and lengths are in bytes counted from PathBuffer; the lengths leave out the
    // terminating null.
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    // Holds the substitute name and the print name, each followed by its null.
    WCHAR PathBuffer[1024];
};

void MakeJunction(const std::string& link, const std::string& target) {
    if (!CreateDirectoryW(Win32Path(link).c_str(), nullptr)) throw Failure("mkdir", link);
    // Backup semantics let a folder be opened; OPEN_REPARSE_POINT opens the folder itself, not
    // what it may point to.
    const HANDLE h =
        CreateFileW(Win32Path(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Failure("open", link);
    const std::wstring substitute = L"\\??\\" + WideFromUtf8(target);
    const std::wstring print = WideFromUtf8(target);
    MountPointReparseBuffer buffer{};
    buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    const auto print_bytes = static_cast<WORD>(print.size() * sizeof(WCHAR));
    buffer.SubstituteNameOffset = 0;
    buffer.SubstituteNameLength = substitute_bytes;
    buffer.PrintNameOffset = static_cast<WORD>(substitute_bytes + sizeof(WCHAR));
    buffer.PrintNameLength = print_bytes;
    std::memcpy(buffer.PathBuffer, substitute.c_str(), substitute_bytes + sizeof(WCHAR));
    // Starts substitute.size() + 1 WCHARs in, the same place as PrintNameOffset.
    std::memcpy(buffer.PathBuffer + substitute.size() + 1, print.c_str(),
                print_bytes + sizeof(WCHAR));
    // The four offset and length words, both names and both nulls: 8 + 16 + 8 + 4 = 36 in the
    // example.
    buffer.ReparseDataLength =
        static_cast<WORD>(4 * sizeof(WORD) + substitute_bytes + print_bytes + 2 * sizeof(WCHAR));
    DWORD returned = 0;
    // Adds the 8 bytes of tag, length and reserved word that precede the counted data, giving 44
    // in the example.
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &buffer,
                                    buffer.ReparseDataLength + 8, nullptr, 0, &returned, nullptr);
    // The handle is closed before the result is checked, so it is released on both paths.
    CloseHandle(h);
    if (!ok) throw Failure("junction", link);
}

}  // namespace

bool RunningUnderWine() {
    // wine_get_version is exported only by Wine's ntdll.
    return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

WinTempTree::WinTempTree() {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the null, or the size needed when the buffer is too
    // small; a value above MAX_PATH means the path did not fit.
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
    // The temporary path ends in a backslash; it is stripped so the candidate has exactly one.
    std::wstring base = WithoutTrailingSeparator(std::wstring(temp, n));
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring candidate = base + L"\\vellum-test-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(GetTickCount64() % 1000000 + attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            root_ = Utf8FromWide(candidate);
            return;
        }
        // Any other error, or a collision on the 102nd try, ends the search with an exception.
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
            throw Failure("mkdir", Utf8FromWide(candidate));
        }
    }
}

// An adopted root is not owned, so the destructor removes only what lies in it.
WinTempTree::WinTempTree(std::string existing_root)
    : root_(std::move(existing_root)), own_root_(false) {}

WinTempTree::~WinTempTree() {
    if (own_root_) {
        RemoveAll(Win32Path(root_));
        return;
    }
    // Only the entries made here are in it: the root was required to be empty.
    const std::wstring root = WithoutTrailingSeparator(Win32Path(root_));
    WIN32_FIND_DATAW data{};
    const HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const std::wstring& name : names) RemoveAll(root + L"\\" + name);
}

std::string WinTempTree::Path(const std::string& relative) const {
    // A root that already ends in a backslash, such as a drive root, is not given another.
    if (!root_.empty() && root_.back() == '\\') return root_ + relative;
    return root_ + "\\" + relative;
}

// For "a\b\c.bin" it makes "a" then "a\b"; existing folders are accepted and the last component is
// left to the caller.
void WinTempTree::MakeParents(const std::string& relative) {
    for (std::size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
        const std::string parent = Path(relative.substr(0, slash));
        if (!CreateDirectoryW(Win32Path(parent).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            throw Failure("mkdir", parent);
        }
    }
}

// An existing folder is accepted; attributes 0 leaves its attributes alone, any other value
// replaces them.
std::string WinTempTree::Folder(const std::string& relative, std::uint32_t attributes) {
    MakeParents(relative);
    const std::string path = Path(relative);
    if (!CreateDirectoryW(Win32Path(path).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        throw Failure("mkdir", path);
    }
    if (attributes != 0 && !SetFileAttributesW(Win32Path(path).c_str(), attributes)) {
        throw Failure("attributes", path);
    }
    return path;
}

std::string WinTempTree::File(const std::string& relative, std::int64_t size,
                              std::uint32_t attributes) {
    MakeParents(relative);
    const std::string path = Path(relative);
    // CREATE_ALWAYS truncates an existing file, so a second call with a smaller size leaves
    // exactly that size.
    const HANDLE h = CreateFileW(Win32Path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Failure("create", path);
    const std::vector<char> chunk(65536, 'v');
    // Fills with 'v' in 64 KiB writes: 70000 bytes is one write of 65536, then one of 4464; a size
    // of 0 or less leaves the file empty.
    for (std::int64_t left = size; left > 0;) {
        const auto n = static_cast<DWORD>(std::min<std::int64_t>(left, 65536));
        DWORD written = 0;
        if (!WriteFile(h, chunk.data(), n, &written, nullptr) || written != n) {
            CloseHandle(h);
            throw Failure("write", path);
        }
        left -= n;
    }
    CloseHandle(h);
    // Attributes are set after the handle is closed, so a read-only attribute cannot block the
    // writes.
    if (attributes != 0 && !SetFileAttributesW(Win32Path(path).c_str(), attributes)) {
        throw Failure("attributes", path);
    }
    return path;
}

std::string WinTempTree::FolderLink(const std::string& relative, const std::string& target) {
    MakeParents(relative);
    const std::string link = Path(relative);
    if (RunningUnderWine()) {
        // The link does not exist yet, so its parent, which MakeParents made, is converted and the
        // name is appended.
        const std::string parent = UnixPathOf(link.substr(0, link.rfind('\\')));
        const std::string name = link.substr(link.rfind('\\') + 1);
        // Both paths are quoted so spaces in them survive ln's argument parsing.
        StartUnixProgram(L"Z:\\bin\\ln", WideFromUtf8("/bin/ln -s \"" + UnixPathOf(target) +
                                                      "\" \"" + parent + "/" + name + "\""));
    } else {
        MakeJunction(link, target);
    }
    // Polls every 10 ms, up to 500 times (about 5 s), because the ln process cannot be waited on;
    // a junction exists already and passes at once.
    DWORD attributes = GetFileAttributesW(Win32Path(link).c_str());
    for (int wait = 0; attributes == INVALID_FILE_ATTRIBUTES && wait < 500; ++wait) {
        Sleep(10);
        attributes = GetFileAttributesW(Win32Path(link).c_str());
    }
    // A plain folder or file at the link's path fails here; only a reparse point is accepted.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        throw std::runtime_error("no folder link made at " + link);
    }
    return link;
}

}  // namespace vellum::test
