#pragma once

#include "window.h"
// after windows.h, which it builds on
#include <commctrl.h>

namespace vellum::win32 {

// A smooth progress bar with a range of Min to Max.
class ProgressBar : public Window {
public:
    void Create(HWND parent, int id, int min, int max) {
        CreateControl(PROGRESS_CLASSW, PBS_SMOOTH, 0, parent, id);
        SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
        SendMessageW(hwnd_, PBM_SETSTEP, 1, 0);
    }
    int Min() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETRANGE, TRUE, 0)); }
    int Max() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETRANGE, FALSE, 0)); }
    int Position() const { return static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0)); }
    void SetPosition(int position) {
        SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
};

}  // namespace vellum::win32
