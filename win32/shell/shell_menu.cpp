/*
 * Shows the shell's context menu for one item. It binds the item's IContextMenu, fills a popup
 * menu with the item's commands, tracks the menu, and invokes the chosen command by its offset.
 */
#include "shell_menu.h"

#include <shlobj.h>

namespace vellum::win32::shell {

bool ShowShellMenu(HWND owner, IShellItem* item, POINT point) {
    if (item == nullptr) return false;
    ComPtr<IContextMenu> menu;
    if (FAILED(item->BindToHandler(nullptr, BHID_SFUIObject, IID_PPV_ARGS(&menu))) || !menu) {
        return false;
    }
    HMENU popup = CreatePopupMenu();
    constexpr UINT kFirst = 1;
    bool shown = false;
    if (SUCCEEDED(menu->QueryContextMenu(popup, 0, kFirst, 0x7FFF, CMF_NORMAL))) {
        shown = true;
        const UINT chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                             point.x, point.y, 0, owner, nullptr));
        // With TPM_RETURNCMD, a dismissed menu returns 0. Command ids start at kFirst, so 0 never
        // names a command. The verb is the id's offset from kFirst: id 5 gives verb 4.
        if (chosen >= kFirst) {
            CMINVOKECOMMANDINFO invoke{};
            invoke.cbSize = sizeof invoke;
            invoke.hwnd = owner;
            invoke.lpVerb = MAKEINTRESOURCEA(chosen - kFirst);
            invoke.nShow = SW_SHOWNORMAL;
            menu->InvokeCommand(&invoke);
        }
    }
    DestroyMenu(popup);
    return shown;
}

}  // namespace vellum::win32::shell
