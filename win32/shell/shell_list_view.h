#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell_item.h"

namespace vellum::win32::shell {

class ListHost;

// The shell's file list (ExplorerBrowser) in details view, with multiple selection: the folder
// it shows, the selected items, the navigation the navigator asks for (back, up, a new folder,
// the view mode), enabling and disabling. Window thread only.
class ShellListView {
public:
    ShellListView() = default;
    ~ShellListView();
    ShellListView(const ShellListView&) = delete;
    ShellListView& operator=(const ShellListView&) = delete;

    // Creates the control as a child of parent; false when the shell has none.
    bool Create(HWND parent);
    HWND Handle() const { return hwnd_; }
    void SetBounds(int x, int y, int width, int height);
    void Enable(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

    // Shows the folder item (or the folder at path). False when the shell could not.
    bool BrowseTo(IShellItem* folder);
    bool SetFolder(const std::string& path);
    // True once a folder is shown; the folder's item and its file-system path (empty when it has
    // none, as for My Computer).
    bool HasFolder() const { return current_ != nullptr; }
    ComPtr<IShellItem> CurrentItem() const;
    std::string CurrentFolder() const;

    // The selected items' names, in the list's order: file-system paths, or for an item that is
    // not a file or folder the shell's name of it (which the job then skips).
    std::vector<std::string> SelectedPaths() const;
    int SelectedCount() const { return static_cast<int>(SelectedPaths().size()); }
    // Selects exactly the items whose paths are given, if the list shows them.
    void SelectPaths(const std::vector<std::string>& paths);

    // The navigator's requests.
    void Back();
    void Up();
    // Makes a folder "New Folder" (or "New Folder (2)" ...) in the folder shown and starts
    // renaming it. Returns its path, empty when it could not be made.
    std::string CreateNewFolder();
    void SetViewMode(FOLDERVIEWMODE mode);
    FOLDERVIEWMODE ViewMode() const { return view_mode_; }

    // Called whenever an item of the list changes, selection changes included, and after each
    // navigation.
    std::function<void()> OnChange;
    // Called after the list has moved to another folder.
    std::function<void()> OnNavigated;

private:
    friend class ListHost;
    ComPtr<IShellView> View() const;
    void Navigated(PCIDLIST_ABSOLUTE pidl);

    ComPtr<IExplorerBrowser> browser_;
    ListHost* host_ = nullptr;  // one reference held
    DWORD cookie_ = 0;
    PIDLIST_ABSOLUTE current_ = nullptr;  // owned
    FOLDERVIEWMODE view_mode_ = FVM_DETAILS;
    HWND hwnd_ = nullptr;
};

}  // namespace vellum::win32::shell
