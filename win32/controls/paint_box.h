#pragma once

#include <functional>

#include "window.h"

namespace vellum::win32 {

// An area the program paints itself: OnPaint is called with the area's device context whenever
// it needs painting.
class PaintBox : public CustomWindow {
public:
    void Create(HWND parent) {
        CreateCustom(L"VellumPaintBox", WS_CHILD | WS_VISIBLE, 0, parent, {}, nullptr,
                     reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    }
    std::function<void(HDC)> OnPaint;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message != WM_PAINT) return Default(message, wparam, lparam);
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        if (OnPaint) OnPaint(dc);
        EndPaint(hwnd_, &paint);
        return 0;
    }
};

}  // namespace vellum::win32
