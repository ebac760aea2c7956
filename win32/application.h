#pragma once

#include <functional>
#include <string>

#include "controls/window.h"

// The application object's services, as the window classes use them: its title and icon, the
// failure display for handlers, handling pending messages once, and the DPI-scaled fonts.
namespace vellum::win32::application {

const std::wstring& Title();
void SetTitle(const std::wstring& title);

// The application's icon (resource "MAINICON") at 32 x 32 and at the small icon size.
HICON Icon();
HICON SmallIcon();

// Runs fn; a failure it raises is shown in a message box captioned with the title, its message
// followed by a period, and the program carries on.
void Guarded(HWND owner, const std::function<void()>& fn);

// Handles the messages pending for this thread once, then returns.
void ProcessMessages();

// For the message loop: the window whose dialog keys (Tab, arrows, mnemonics) are handled.
void SetDialogWindow(HWND window);
bool TranslateDialogMessage(MSG& message);

// value design pixels (96 DPI) at dpi.
inline int Scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}
// A font whose character cell is pixels high at 96 DPI, scaled to dpi. The caller deletes it.
HFONT MakeFont(const wchar_t* face, int pixels, UINT dpi, bool bold = false,
               bool underlined = false);
// The DPI of the monitor the window is on (96 where the system cannot say).
UINT WindowDpi(HWND window);

}  // namespace vellum::win32::application
