#pragma once

#include "window.h"

namespace vellum::win32 {

// A read-only multi-line edit control with both scroll bars and no word wrap: the report. Its
// text can be selected and copied; the program only appends to it or empties it.
class Edit : public Window {
public:
    void Create(HWND parent, int id) {
        CreateControl(L"EDIT",
                      ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL |
                          WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
                      0, parent, id);
        // The default limit (32 K characters) is far below a long report's.
        SendMessageW(hwnd_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    }
    // Appends text at the end, leaving the caret there, as a user sees lines arrive.
    void Append(const std::wstring& text) {
        if (text.empty()) return;
        const LRESULT end = GetWindowTextLengthW(hwnd_);
        SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), end);
        SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void Clear() { SetText(std::wstring()); }
};

}  // namespace vellum::win32
