#pragma once

#include <vector>

#include "window.h"

namespace vellum::win32 {

// A drop-down list of texts, each with a number of the program's; the parent gets CBN_SELCHANGE
// when the user picks one.
class ComboBox : public Window {
public:
    void Create(HWND parent, int id) {
        CreateControl(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, parent, id);
    }
    void Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }
    int Add(const std::wstring& text, LPARAM data) {
        const int index = static_cast<int>(
            SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
        SendMessageW(hwnd_, CB_SETITEMDATA, index, data);
        return index;
    }
    int Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }
    int Selected() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }
    void Select(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }
    LPARAM Data(int index) const {
        return static_cast<LPARAM>(SendMessageW(hwnd_, CB_GETITEMDATA, index, 0));
    }
    // The height of the box when it is dropped down.
    void SetBoundsWithList(int x, int y, int width, int list_height) {
        SetBounds(x, y, width, list_height);
    }
};

}  // namespace vellum::win32
