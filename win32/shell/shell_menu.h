#pragma once

#include "shell_item.h"

namespace vellum::win32::shell {

// Shows the shell's own context menu of item (its IContextMenu: Open, Copy, Properties ...) at
// point (screen coordinates) and carries out the command chosen. Returns false when the shell
// has no menu for the item.
bool ShowShellMenu(HWND owner, IShellItem* item, POINT point);

}  // namespace vellum::win32::shell
