#pragma once

#include "window.h"
// after windows.h, which it builds on
#include <commctrl.h>

namespace vellum::win32 {

// A status bar with one part across its whole width. Its window text (WM_GETTEXT) is that part's
// text, so another program can read it too.
class StatusBar : public Window {
public:
    void Create(HWND parent, int id) {
        CreateControl(STATUSCLASSNAMEW, SBARS_SIZEGRIP, 0, parent, id);
        int right = -1;
        SendMessageW(hwnd_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&right));
    }
    void SetPanelText(const std::wstring& text) {
        SendMessageW(hwnd_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::wstring PanelText() const {
        const LRESULT n = SendMessageW(hwnd_, SB_GETTEXTLENGTHW, 0, 0);
        std::wstring text(static_cast<std::size_t>(LOWORD(n)) + 1, L'\0');
        SendMessageW(hwnd_, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
        text.resize(LOWORD(n));
        return text;
    }
    // Sizes itself along the bottom of its parent; call when the parent's size changes.
    void FitToParent() { SendMessageW(hwnd_, WM_SIZE, 0, 0); }
};

}  // namespace vellum::win32
