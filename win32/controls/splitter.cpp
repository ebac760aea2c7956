/*
 * Resizes a neighbouring pane as the user drags a bar, through the PaneSize and SetPaneSize
 * callbacks set by the owner. Each proposed size is first checked against MinSize and then offered
 * to OnCanResize, which may change or refuse it. DragBy performs the same step without the mouse.
 */
#include "splitter.h"

#include <windowsx.h>

namespace vellum::win32 {

void Splitter::Create(HWND parent, Orientation orientation, int grows) {
    orientation_ = orientation;
    grows_ = grows;
    // Each orientation has its own class name because the cursor is a class property, and the
    // first registration of a name fixes it.
    const wchar_t* name =
        orientation == Orientation::Vertical ? L"VellumSplitterWE" : L"VellumSplitterNS";
    CreateCustom(
        name, WS_CHILD | WS_VISIBLE, 0, parent, {},
        LoadCursorW(nullptr, orientation == Orientation::Vertical ? IDC_SIZEWE : IDC_SIZENS),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

bool Splitter::DragBy(int delta) {
    if (!PaneSize || !SetPaneSize) return false;
    // For example, a pane of 200 with grows -1 and delta 10 gives 190; a size equal to MinSize is
    // refused.
    int new_size = PaneSize() + grows_ * delta;
    bool accept = new_size > MinSize;
    if (OnCanResize) OnCanResize(*this, new_size, accept);
    if (accept) SetPaneSize(new_size);
    return accept;
}

LRESULT Splitter::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            if (!PaneSize) return 0;
            dragging_ = true;
            // The start point is kept in screen coordinates because the bar itself moves as the
            // pane resizes, which would shift client coordinates during the drag.
            start_ = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ClientToScreen(hwnd_, &start_);
            start_size_ = PaneSize();
            // Capture keeps moves arriving after the cursor leaves the thin bar.
            SetCapture(hwnd_);
            return 0;
        case WM_MOUSEMOVE: {
            if (!dragging_) return 0;
            POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ClientToScreen(hwnd_, &point);
            const int delta =
                orientation_ == Orientation::Vertical ? point.x - start_.x : point.y - start_.y;
            // Measured from the drag's start, not the last move: start_size_ 200, grows -1 and the
            // cursor 15 pixels right of its start gives 185.
            int new_size = start_size_ + grows_ * delta;
            if (new_size == PaneSize()) return 0;
            bool accept = new_size > MinSize;
            if (OnCanResize) OnCanResize(*this, new_size, accept);
            if (accept) SetPaneSize(new_size);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (dragging_) {
                // dragging_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that
                // release sends finds nothing left to do; on a capture change alone the capture is
                // already gone.
                dragging_ = false;
                if (message == WM_LBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd_, &paint);
            RECT rect;
            GetClientRect(hwnd_, &rect);
            DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
            EndPaint(hwnd_, &paint);
            return 0;
        }
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32
