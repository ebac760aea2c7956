/*
 * Keeps the application's shared state: the title and the dialog window in file globals, and the
 * icons loaded once into function statics. Handlers run through Guarded, which reports exceptions
 * instead of passing them on. ProcessMessages pumps pending messages through
 * TranslateDialogMessage, so Tab moves between the controls of the window given to
 * SetDialogWindow. WindowDpi supplies the DPI that Scale and MakeFont turn design pixels into
 * device pixels.
 */
#include "application.h"

#include <exception>

namespace vellum::win32::application {

namespace {

std::wstring g_title = L"";
HWND g_dialog_window = nullptr;

}  // namespace

const std::wstring& Title() {
    return g_title;
}

void SetTitle(const std::wstring& title) {
    g_title = title;
}

HICON Icon() {
    // Loaded on the first call and kept; a failed load stays null for the rest of the run.
    static HICON icon = static_cast<HICON>(
        LoadImageW(ModuleHandle(), L"MAINICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    return icon;
}

HICON SmallIcon() {
    static HICON icon = static_cast<HICON>(
        LoadImageW(ModuleHandle(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    return icon;
}

void Guarded(HWND owner, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& failure) {
        // A failure whose what() is "disk full" shows "disk full."; exceptions not derived from
        // std::exception pass through.
        const std::wstring text = Wide(failure.what()) + L".";
        MessageBoxW(owner, text.c_str(), g_title.c_str(), MB_OK | MB_ICONERROR);
    }
}

void ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the message loop, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!TranslateDialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void SetDialogWindow(HWND window) {
    g_dialog_window = window;
}

bool TranslateDialogMessage(MSG& message) {
    // IsWindow covers a registered window that has since been destroyed.
    if (g_dialog_window == nullptr || !IsWindow(g_dialog_window)) return false;
    // Of the plain keys only Tab moves between controls; the others (Enter, Escape, arrows,
    // Ctrl+A, Ctrl+C, F2) stay with the shell's controls and the report.
    if ((message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
         message.message == WM_CHAR) &&
        message.wParam != VK_TAB) {
        return false;
    }
    return IsDialogMessageW(g_dialog_window, &message) != FALSE;
}

HFONT MakeFont(const wchar_t* face, int pixels, UINT dpi, bool bold, bool underlined) {
    // A negative height selects the font by character height; 11 pixels at 144 DPI gives
    // MulDiv(11, 144, 96) = 17.
    return CreateFontW(-Scale(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       underlined ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // GetDpiForWindow is looked up once at run time, so the program still runs where user32 lacks
    // it.
    static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get_dpi != nullptr && window != nullptr ? get_dpi(window) : 0;
    if (dpi != 0) return dpi;
    HDC dc = GetDC(nullptr);
    const int system = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    // Falls back to the screen's DPI, then to 96 when the device reports none.
    return system > 0 ? static_cast<UINT>(system) : 96;
}

}  // namespace vellum::win32::application
