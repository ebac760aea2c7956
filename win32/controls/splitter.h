#pragma once

#include <functional>

#include "window.h"

namespace vellum::win32 {

// A bar the user drags to resize the pane beside it. Each move asks OnCanResize with the pane's
// new size before it is applied; a move it refuses leaves the pane as it is.
class Splitter : public CustomWindow {
public:
    enum class Orientation {
        Vertical,    // a bar between columns: dragging changes a width
        Horizontal,  // a bar between rows: dragging changes a height
    };
    // grows: +1 when dragging right (down) makes the pane larger, -1 when left (up) does.
    void Create(HWND parent, Orientation orientation, int grows);

    // The pane's size now, and the new size to apply (the owner lays the window out again).
    std::function<int()> PaneSize;
    std::function<void(int)> SetPaneSize;
    std::function<void(Splitter&, int& new_size, bool& accept)> OnCanResize;

    // Below this size (in pixels) a pane is not made.
    int MinSize = 30;

    Orientation orientation() const { return orientation_; }

    // Drags the bar by delta pixels, as a mouse would: asks OnCanResize and applies the size it
    // accepts. Returns whether it did.
    bool DragBy(int delta);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    Orientation orientation_ = Orientation::Vertical;
    int grows_ = 1;
    bool dragging_ = false;
    POINT start_{};  // where the drag began, in screen coordinates
    int start_size_ = 0;
};

}  // namespace vellum::win32
