#pragma once

#include "window.h"

namespace vellum::win32 {

// A container for other controls, as the form's panels are. The notifications of its children
// (WM_COMMAND, WM_NOTIFY, the colour and owner-draw messages) go on to the top-level window, so
// that the form handles every control's events in one place whatever panel holds it.
class Panel : public CustomWindow {
public:
    enum class Bevel { None, Space, Lowered };
    void Create(HWND parent, Bevel bevel = Bevel::None);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    Bevel bevel_ = Bevel::None;
};

}  // namespace vellum::win32
