#pragma once

#include <string>
#include <vector>

#include "controls/combo_box.h"
#include "controls/tool_bar.h"
#include "controls/window.h"

namespace vellum::win32::shell {

class ShellListView;

// The navigation bar above the tree and the list: "Look in:" with a box of the drives and the
// folders down to the one shown, then Back ("Go To Last Folder Visited"), "Up One Level",
// "Create New Folder" and the "View Menu" (large icons, small icons, list, details). It acts on
// the list by itself; the window never calls it. Window thread only.
class ShellNavigator : public CustomWindow {
public:
    // Command identifiers of its buttons and of the view menu's choices.
    enum Command {
        kBack = 101,
        kUp,
        kNewFolder,
        kViewMenu,
        kLargeIcons,
        kSmallIcons,
        kList,
        kDetails,
    };

    void Create(HWND parent, ShellListView& list);
    // Lays out its controls at dpi in its own size.
    void Arrange(UINT dpi, HFONT font);
    // The list has moved to another folder: the box shows it.
    void FolderChanged();

    ComboBox& LookIn() { return look_in_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void ShowViewMenu();
    void LookInChosen();

    ShellListView* list_ = nullptr;
    Window label_;  // "Look in:", whose mnemonic reaches the box
    ComboBox look_in_;
    ToolBar buttons_;
    std::vector<std::string> folders_;  // the box's entries' paths, by item data
};

}  // namespace vellum::win32::shell
