#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shobjidl.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>

namespace vellum::win32::shell {

using Microsoft::WRL::ComPtr;

// The shell item at a file-system path (UTF-8); null when the shell cannot resolve it.
ComPtr<IShellItem> ItemFromPath(const std::string& path);
// The item's file-system path (UTF-8); empty when it has none (My Computer, Control Panel).
std::string FileSystemPath(IShellItem* item);
// The item's name as the shell parses it: its file-system path, or else a shell name such as
// "::{20D04FE0-...}" that names no file or folder.
std::string ParsingName(IShellItem* item);
// The shell's folder of the drives ("This PC", "My Computer").
ComPtr<IShellItem> DrivesFolder();
// True when a and b are the same shell item.
bool SameItem(IShellItem* a, IShellItem* b);

}  // namespace vellum::win32::shell
