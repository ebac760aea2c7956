#pragma once

#include <functional>
#include <string>

#include "shell_item.h"

namespace vellum::win32::shell {

class TreeEvents;

// The shell's folder tree (NamespaceTreeControl), rooted at the drives: the folders of every
// drive, hidden ones too, expanded on demand. What the window needs of it: the selected folder,
// selecting a folder by its path, enabling and disabling. Window thread only.
class ShellTreeView {
public:
    ShellTreeView() = default;
    ~ShellTreeView();
    ShellTreeView(const ShellTreeView&) = delete;
    ShellTreeView& operator=(const ShellTreeView&) = delete;

    // Creates the control as a child of parent; false when the shell has none.
    bool Create(HWND parent);
    HWND Handle() const { return hwnd_; }
    void SetBounds(int x, int y, int width, int height);
    void Enable(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

    // The number of selected nodes (0 or 1).
    int SelectedCount() const;
    // The selected node's item, or null.
    ComPtr<IShellItem> SelectedItem() const;
    // The selected folder's file-system path (UTF-8); empty when it has none or nothing is
    // selected.
    std::string SelectedFolderPath() const;
    // Expands the tree down to the folder at path and selects it. Throws std::runtime_error
    // "Invalid folder" when path does not resolve to a folder below the drives.
    void SelectFolder(const std::string& path);

    // Called when the selected node changes.
    std::function<void()> OnSelectionChanged;
    // Called on a right click on a node, with the node's item and the point in screen
    // coordinates; returns whether it showed a menu.
    std::function<bool(IShellItem*, POINT)> OnContextMenu;

private:
    friend class TreeEvents;
    ComPtr<INameSpaceTreeControl> control_;
    ComPtr<IShellItem> root_;
    TreeEvents* events_ = nullptr;  // one reference held
    DWORD cookie_ = 0;
    HWND hwnd_ = nullptr;
};

}  // namespace vellum::win32::shell
