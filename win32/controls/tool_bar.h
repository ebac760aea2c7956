#pragma once

#include "window.h"
// after windows.h, which it builds on
#include <commctrl.h>

namespace vellum::win32 {

// A flat tool bar of image buttons. Each button's text is its hint (shown as a tooltip, not on
// the button); its clicks reach the parent as WM_COMMAND with the button's command, and a
// drop-down button's press as TBN_DROPDOWN.
class ToolBar : public Window {
public:
    void Create(HWND parent, int id) {
        CreateControl(TOOLBARCLASSNAMEW,
                      TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                          CCS_NOPARENTALIGN | CCS_NODIVIDER | WS_TABSTOP,
                      0, parent, id);
        SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(hwnd_, TB_SETEXTENDEDSTYLE, 0,
                     TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_DRAWDDARROWS);
    }
    // Adds one of the system's standard bitmaps (IDB_HIST_SMALL_COLOR, IDB_VIEW_SMALL_COLOR);
    // returns the index of its first image.
    int AddStandardImages(UINT_PTR bitmap) {
        TBADDBITMAP add{HINST_COMMCTRL, bitmap};
        return static_cast<int>(
            SendMessageW(hwnd_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)));
    }
    void AddButton(int command, int image, const wchar_t* hint, BYTE style = BTNS_BUTTON) {
        TBBUTTON button{};
        button.iBitmap = image;
        button.idCommand = command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = style | BTNS_AUTOSIZE;
        button.iString = reinterpret_cast<INT_PTR>(hint);
        SendMessageW(hwnd_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    void EnableButton(int command, bool enabled) {
        SendMessageW(hwnd_, TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
    }
    // The button's rectangle in screen coordinates (for a menu below it).
    RECT ButtonScreenRect(int command) const {
        RECT rect{};
        SendMessageW(hwnd_, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rect));
        MapWindowPoints(hwnd_, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    SIZE IdealSize() const {
        SIZE size{};
        SendMessageW(hwnd_, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        return size;
    }
};

}  // namespace vellum::win32
