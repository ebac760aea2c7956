#pragma once

#include "controls/label.h"
#include "controls/paint_box.h"
#include "controls/panel.h"
#include "controls/window.h"

namespace vellum::win32 {

// The splash window: the product name, "freeware", the application's icon, "programming" and the
// author, without border or title bar, on top of every other window. Shown while the main window
// is built; its timer hides it 300 ms after it is armed. Window thread only.
class TSplashScreen : public CustomWindow {
public:
    static constexpr UINT_PTR kTimer1 = 1;

    TSplashScreen();
    ~TSplashScreen() override;

    Panel Panel1;        // fills the window, with a raised edge
    Label Label1;        // "Vellum 3.0"
    Label Label2;        // "freeware"
    PaintBox PaintBox1;  // the application's icon
    Label Label3;        // "programming"
    Label Label4;        // the author, with his address as the hint

    // Shows the window and paints it at once, so that it is seen while the main window is built.
    void ShowNow();
    // Arms the 300 ms timer.
    void EnableTimer1();

    // Handlers.
    void FormCreate();
    void PaintBox1Paint(HDC Canvas);
    void Timer1Timer();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    UINT dpi_ = 96;
    HFONT font_ = nullptr;        // owned
    HFONT title_font_ = nullptr;  // owned
};

}  // namespace vellum::win32
