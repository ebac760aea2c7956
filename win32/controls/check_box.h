#pragma once

#include "window.h"

namespace vellum::win32 {

// A check box that toggles itself when clicked.
class CheckBox : public Window {
public:
    void Create(HWND parent, int id, const std::wstring& caption) {
        CreateControl(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent, id, caption);
    }
    bool Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetChecked(bool checked) {
        SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
};

}  // namespace vellum::win32
