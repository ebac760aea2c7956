/*
 * Builds the borderless, topmost splash window and holds it until the timer or a close request
 * hides it. The constructor sizes everything for the window's DPI and centres it on the screen. It
 * then builds a panel holding the title, "freeware", the icon box and the author label, and runs
 * FormCreate. ShowNow paints it at once, and EnableTimer1 arms the one tick that hides it. The
 * destructor alone destroys the window and frees both fonts.
 */
#include "Unit2.h"

#include "about_text.h"
#include "application.h"
#include "product.h"

namespace vellum::win32 {

TSplashScreen::TSplashScreen() {
    CreateCustom(L"TSplashScreen", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                 nullptr, application::Title(), nullptr,
                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The DPI is read from the window just created so that every size goes through s(). At 144
    // DPI, s(232) is MulDiv(232, 144, 96) = 348.
    dpi_ = application::WindowDpi(hwnd_);
    const auto s = [this](int value) { return application::Scale(value, dpi_); };
    font_ = application::MakeFont(L"MS Sans Serif", 11, dpi_);
    title_font_ = application::MakeFont(L"Arial", 15, dpi_, true);

    // The client area, 232 x 147, centred on the desktop.
    const int width = s(232);
    const int height = s(147);
    // On a 1920-pixel-wide screen at 96 DPI, x is (1920 - 232) / 2 = 844. SWP_NOACTIVATE leaves
    // the focus where it was.
    SetWindowPos(hwnd_, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);

    Panel1.Create(hwnd_, Panel::Bevel::Lowered);
    Panel1.SetBounds(0, 0, width, height);
    // The labels and the paint box are children of the panel, so their bounds are relative to it.
    const HWND panel = Panel1.Handle();
    Label1.Create(panel, Wide(product::kTitle), Label::Align::Centre);
    Label1.SetLabelFont(title_font_);
    Label1.SetBounds(s(70), s(8), s(98), s(25));
    Label2.Create(panel, L"freeware", Label::Align::Centre);
    Label2.SetLabelFont(font_);
    Label2.SetBounds(s(94), s(32), s(48), s(13));
    PaintBox1.Create(panel);
    PaintBox1.SetBounds(s(101), s(64), s(32), s(32));
    PaintBox1.OnPaint = [this](HDC canvas) { PaintBox1Paint(canvas); };
    Label3.Create(panel, L"programming", Label::Align::Centre);
    Label3.SetLabelFont(font_);
    Label3.SetBounds(s(72), s(110), s(89), s(13));
    Label4.Create(panel, Wide(frontend::about::kAuthor), Label::Align::Centre);
    Label4.SetLabelFont(font_);
    Label4.SetBounds(s(72), s(121), s(89), s(13));
    Label4.SetHandCursor(true);
    Label4.SetHint(Wide(frontend::about::kAuthorMail));
    FormCreate();
}

TSplashScreen::~TSplashScreen() {
    // IsWindow skips a handle that no longer names a window.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (font_ != nullptr) DeleteObject(font_);
    if (title_font_ != nullptr) DeleteObject(title_font_);
}

void TSplashScreen::FormCreate() {
    Label4.SetColour(RGB(0, 0, 255));
}

void TSplashScreen::ShowNow() {
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    // Paints the window and all its children before returning, instead of waiting for WM_PAINT
    // from the message loop.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TSplashScreen::EnableTimer1() {
    // Arming again with the same id replaces the earlier timer.
    SetTimer(hwnd_, kTimer1, 300, nullptr);
}

void TSplashScreen::PaintBox1Paint(HDC Canvas) {
    DrawIconEx(Canvas, 0, 0, application::Icon(), application::Scale(32, dpi_),
               application::Scale(32, dpi_), 0, nullptr, DI_NORMAL);
}

void TSplashScreen::Timer1Timer() {
    // Closing the splash window hides it; it lives as long as the application.
    KillTimer(hwnd_, kTimer1);
    ShowWindow(hwnd_, SW_HIDE);
}

LRESULT TSplashScreen::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            // Guarded turns a handler's exception into a message box so it never leaves the window
            // procedure. Other timer ids are ignored.
            if (wparam == kTimer1) application::Guarded(hwnd_, [this] { Timer1Timer(); });
            return 0;
        case WM_CLOSE:
            // Hiding instead of the default destroy keeps the handle valid until the destructor.
            ShowWindow(hwnd_, SW_HIDE);
            return 0;
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32
