/*
 * Small helpers over IShellItem: resolving a UTF-8 path to an item, reading an item's names back
 * as UTF-8, getting the drives folder, and comparing two items. Each helper reports failure as an
 * empty string, a null ComPtr or false, rather than as an error code.
 */
#include "shell_item.h"

#include <shlobj.h>

#include "controls/window.h"

namespace vellum::win32::shell {

namespace {

std::string DisplayName(IShellItem* item, SIGDN kind) {
    if (item == nullptr) return {};
    PWSTR name = nullptr;
    // The name is allocated by the shell and freed here once it has been copied.
    if (FAILED(item->GetDisplayName(kind, &name)) || name == nullptr) return {};
    std::string text = Utf8(name);
    CoTaskMemFree(name);
    return text;
}

}  // namespace

ComPtr<IShellItem> ItemFromPath(const std::string& path) {
    ComPtr<IShellItem> item;
    if (path.empty()) return item;
    if (FAILED(SHCreateItemFromParsingName(Wide(path).c_str(), nullptr, IID_PPV_ARGS(&item)))) {
        // Reset leaves the pointer null after a failed call.
        item.Reset();
    }
    return item;
}

std::string FileSystemPath(IShellItem* item) {
    return DisplayName(item, SIGDN_FILESYSPATH);
}

std::string ParsingName(IShellItem* item) {
    const std::string path = FileSystemPath(item);
    // Virtual folders have no file-system path, so their desktop-absolute parsing name is used
    // instead.
    return path.empty() ? DisplayName(item, SIGDN_DESKTOPABSOLUTEPARSING) : path;
}

ComPtr<IShellItem> DrivesFolder() {
    ComPtr<IShellItem> item;
    PIDLIST_ABSOLUTE pidl = nullptr;
    // The ID list from SHGetSpecialFolderLocation belongs to the caller and is freed once the item
    // has been made from it.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &pidl))) {
        if (FAILED(SHCreateItemFromIDList(pidl, IID_PPV_ARGS(&item)))) item.Reset();
        CoTaskMemFree(pidl);
    }
    return item;
}

bool SameItem(IShellItem* a, IShellItem* b) {
    if (a == nullptr || b == nullptr) return false;
    int order = 1;
    // order starts non-zero so that a failed Compare cannot report the items as equal.
    return SUCCEEDED(a->Compare(b, SICHINT_CANONICAL, &order)) && order == 0;
}

}  // namespace vellum::win32::shell
