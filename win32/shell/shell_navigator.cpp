/*
 * Builds the bar that drives a ShellListView: a static label, the "Look in" combo box and a
 * toolbar, all children of one custom window. Create must run first, because it stores the list
 * pointer that every other method uses. FolderChanged rebuilds the box from the logical drives and
 * from the components of the list's current path. Each entry's path is kept in folders_ and
 * reached through the entry's item data. Choosing an entry calls SetFolder on the list. The
 * toolbar's commands call Back, Up and CreateNewFolder, or open the view menu, which calls
 * SetViewMode.
 */
#include "shell_navigator.h"

#include <commctrl.h>
#include <shellapi.h>

#include "application.h"
#include "shell_list_view.h"

namespace vellum::win32::shell {

namespace {

// Child ids of the box and the toolbar. They lie below the Command values, which start at 101, so
// WM_COMMAND can tell a control's notification from a button command.
constexpr int kLookInId = 1;
constexpr int kButtonsId = 2;

// The name the shell shows for a folder ("(C:)" or "Local Disk (C:)", "Data").
std::wstring ShownName(const std::wstring& path) {
    SHFILEINFOW info{};
    // SHGetFileInfoW returns zero on failure. In that case, or when the display name comes back
    // empty, the raw path is shown instead.
    if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) != 0 &&
        info.szDisplayName[0] != L'\0') {
        return info.szDisplayName;
    }
    return path;
}

}  // namespace

void ShellNavigator::Create(HWND parent, ShellListView& list) {
    list_ = &list;
    CreateCustom(L"VellumNavigator", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                 parent, {}, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    label_.Attach(CreateWindowExW(0, L"STATIC", L"Look &in:", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0,
                                  0, 0, hwnd_, nullptr, ModuleHandle(), nullptr));
    look_in_.Create(hwnd_, kLookInId);
    buttons_.Create(hwnd_, kButtonsId);
    // The returned value is used as a base index, and the standard image offsets (HIST_BACK,
    // VIEW_PARENTFOLDER and so on) are added to it.
    const int history = buttons_.AddStandardImages(IDB_HIST_SMALL_COLOR);
    const int views = buttons_.AddStandardImages(IDB_VIEW_SMALL_COLOR);
    buttons_.AddButton(kBack, history + HIST_BACK, L"Go To Last Folder Visited");
    buttons_.AddButton(kUp, views + VIEW_PARENTFOLDER, L"Up One Level");
    buttons_.AddButton(kNewFolder, views + VIEW_NEWFOLDER, L"Create New Folder");
    // BTNS_WHOLEDROPDOWN makes the whole button raise TBN_DROPDOWN, which HandleMessage answers
    // with the view menu.
    buttons_.AddButton(kViewMenu, views + VIEW_DETAILS, L"View Menu", BTNS_WHOLEDROPDOWN);
}

void ShellNavigator::Arrange(UINT dpi, HFONT font) {
    using application::Scale;
    label_.SetFont(font);
    look_in_.SetFont(font);
    RECT client;
    GetClientRect(hwnd_, &client);
    const int left = Scale(10, dpi);
    const int label_width = Scale(48, dpi);
    const int buttons_width = std::max<int>(buttons_.IdealSize().cx, Scale(110, dpi));
    // The box takes whatever width is left, but never less than 60 scaled pixels. For a 500-pixel
    // bar with unscaled values and a toolbar narrower than 110, the box is 500-10-48-110-8 = 324.
    const int box_width = std::max<int>(
        Scale(60, dpi), client.right - left - label_width - buttons_width - Scale(8, dpi));
    const int row = Scale(7, dpi);
    label_.SetBounds(left, row + Scale(4, dpi), label_width, Scale(16, dpi));
    // The height passed here covers the dropped-down list, not just the edit field.
    look_in_.SetBoundsWithList(left + label_width, row, box_width, Scale(300, dpi));
    buttons_.SetBounds(left + label_width + box_width + Scale(4, dpi), row - Scale(1, dpi),
                       buttons_width, Scale(26, dpi));
}

void ShellNavigator::FolderChanged() {
    look_in_.Clear();
    folders_.clear();
    const std::string current = list_->CurrentFolder();
    const std::wstring shown = Wide(current);
    // The drives, and below the current folder's drive each folder down to it, indented.
    wchar_t drives[512] = {};
    // The function returns the number of characters written, not counting the final null. It
    // returns 0 on failure, and then the loop does not run.
    const DWORD n = GetLogicalDriveStringsW(511, drives);
    int selected = -1;
    for (const wchar_t* drive = drives; drive < drives + n && *drive != L'\0';
         drive += wcslen(drive) + 1) {
        const std::wstring root = drive;
        folders_.push_back(Utf8(root));
        const int index = look_in_.Add(ShownName(root), static_cast<LPARAM>(folders_.size() - 1));
        // Only the drive that prefixes the current path, compared without regard to case, gets its
        // chain of folders listed below it. The other drives appear alone.
        if (shown.size() < root.size() || _wcsnicmp(shown.c_str(), root.c_str(), root.size()) != 0)
            continue;
        // The current folder is the drive root itself.
        if (shown.size() == root.size()) selected = index;
        std::wstring indent = L"    ";
        std::size_t start = root.size();
        // For root "C:\" and shown "C:\Data\Logs", the first pass takes end=7 and adds "C:\Data"
        // labelled "    Data". The second pass finds no backslash, so end=12, and it adds
        // "C:\Data\Logs" labelled "        Logs", which becomes selected.
        while (start < shown.size()) {
            std::size_t end = shown.find(L'\\', start);
            if (end == std::wstring::npos) end = shown.size();
            const std::wstring path = shown.substr(0, end);
            folders_.push_back(Utf8(path));
            const int at = look_in_.Add(indent + shown.substr(start, end - start),
                                        static_cast<LPARAM>(folders_.size() - 1));
            if (end == shown.size()) selected = at;
            indent += L"    ";
            start = end + 1;
        }
    }
    // A folder with no file-system path, such as My Computer, yields an empty string, so no entry
    // is selected.
    if (selected >= 0) look_in_.Select(selected);
}

void ShellNavigator::LookInChosen() {
    const int index = look_in_.Selected();
    if (index < 0) return;
    // The item data holds the index into folders_. The bound check below ignores an index that no
    // longer fits.
    const auto entry = static_cast<std::size_t>(look_in_.Data(index));
    if (entry < folders_.size()) list_->SetFolder(folders_[entry]);
}

// TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND. Dismissing the menu returns
// 0, which falls to the default case. The menu opens at the view button's bottom-left corner, and
// the list's current mode is checked.
void ShellNavigator::ShowViewMenu() {
    HMENU menu = CreatePopupMenu();
    const FOLDERVIEWMODE mode = list_->ViewMode();
    const auto add = [&](int command, const wchar_t* text, FOLDERVIEWMODE its) {
        AppendMenuW(menu, MF_STRING | (mode == its ? MF_CHECKED : 0), command, text);
    };
    add(kLargeIcons, L"Lar&ge Icons", FVM_ICON);
    add(kSmallIcons, L"S&mall Icons", FVM_SMALLICON);
    add(kList, L"&List", FVM_LIST);
    add(kDetails, L"&Details", FVM_DETAILS);
    const RECT button = buttons_.ButtonScreenRect(kViewMenu);
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                        button.left, button.bottom, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case kLargeIcons:
            list_->SetViewMode(FVM_ICON);
            break;
        case kSmallIcons:
            list_->SetViewMode(FVM_SMALLICON);
            break;
        case kList:
            list_->SetViewMode(FVM_LIST);
            break;
        case kDetails:
            list_->SetViewMode(FVM_DETAILS);
            break;
        default:
            break;
    }
}

LRESULT ShellNavigator::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            // Other notifications from the box carry id 1, match no case in the switch below, and
            // are ignored.
            if (id == kLookInId && HIWORD(wparam) == CBN_SELCHANGE) {
                application::Guarded(hwnd_, [this] { LookInChosen(); });
                return 0;
            }
            application::Guarded(hwnd_, [&] {
                switch (id) {
                    case kBack:
                        list_->Back();
                        break;
                    case kUp:
                        list_->Up();
                        break;
                    case kNewFolder:
                        list_->CreateNewFolder();
                        break;
                    case kViewMenu:
                        ShowViewMenu();
                        break;
                    default:
                        break;
                }
            });
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            // Only the view-menu button has a drop-down, so TBN_DROPDOWN always means that button.
            // All other notifications go to default handling.
            if (header->code == TBN_DROPDOWN) {
                application::Guarded(hwnd_, [this] { ShowViewMenu(); });
                return TBDDRET_DEFAULT;
            }
            return Default(message, wparam, lparam);
        }
        // Layout is done only by Arrange, not on resize.
        case WM_SIZE:
            return 0;
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32::shell
