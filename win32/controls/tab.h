#pragma once

#include "window.h"
// after windows.h, which it builds on
#include <commctrl.h>

namespace vellum::win32 {

// A tab control. The pages are the program's own windows, laid over DisplayArea; the parent gets
// TCN_SELCHANGE when the user picks another tab.
class Tab : public Window {
public:
    void Create(HWND parent, int id) {
        CreateControl(WC_TABCONTROLW, WS_CLIPSIBLINGS | WS_TABSTOP, 0, parent, id);
    }
    int Add(const std::wstring& title) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(title.c_str());
        const int index = static_cast<int>(SendMessageW(hwnd_, TCM_GETITEMCOUNT, 0, 0));
        return static_cast<int>(
            SendMessageW(hwnd_, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item)));
    }
    void SetTitle(int index, const std::wstring& title) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(title.c_str());
        SendMessageW(hwnd_, TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item));
    }
    std::wstring Title(int index) const {
        wchar_t buffer[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 255;
        SendMessageW(hwnd_, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    int Selected() const { return static_cast<int>(SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0)); }
    void Select(int index) { SendMessageW(hwnd_, TCM_SETCURSEL, index, 0); }
    // The pages' area, in the tab control's parent's coordinates.
    RECT DisplayArea() const {
        RECT rect = Bounds();
        SendMessageW(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
};

}  // namespace vellum::win32
