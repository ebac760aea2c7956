#pragma once

#include "window.h"

namespace vellum::win32 {

// A push button. Its clicks reach the parent as WM_COMMAND with BN_CLICKED and its identifier.
class Button : public Window {
public:
    void Create(HWND parent, int id, const std::wstring& caption) {
        CreateControl(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, parent, id, caption);
    }
    // Presses the button as a click would (its parent gets BN_CLICKED).
    void Click() { SendMessageW(hwnd_, BM_CLICK, 0, 0); }
};

}  // namespace vellum::win32
