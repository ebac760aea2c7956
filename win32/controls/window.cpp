/*
 * Converts between UTF-8 and UTF-16 and wraps window handles. Window exposes common control
 * messages and CreateControl for system classes. CustomWindow registers its own classes and routes
 * their messages through a static procedure to a virtual HandleMessage, using a pointer stored in
 * GWLP_USERDATA from WM_NCCREATE on.
 */
#include "window.h"

#include <vector>

namespace vellum::win32 {

std::wstring Wide(const std::string& utf8) {
    // A zero length is an error to the conversion functions, so empty input returns at once.
    if (utf8.empty()) return {};
    // The first call, given no buffer, returns the length needed; the second fills a string of
    // exactly that length.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

HINSTANCE ModuleHandle() {
    return GetModuleHandleW(nullptr);
}

std::wstring Window::Text() const {
    const int n = GetWindowTextLengthW(hwnd_);
    // One extra character for the terminator GetWindowTextW writes; the result is trimmed to what
    // was copied, or empty on failure.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd_, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void Window::SetText(const std::wstring& text) {
    SetWindowTextW(hwnd_, text.c_str());
}

void Window::SetBounds(int x, int y, int width, int height) {
    // Negative sizes are clamped to zero, so layout arithmetic that runs short leaves a window
    // empty rather than passing a negative size.
    SetWindowPos(hwnd_, nullptr, x, y, width > 0 ? width : 0, height > 0 ? height : 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Window::Bounds() const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    // GetWindowRect gives screen coordinates; the two corners are mapped into the parent's client
    // coordinates, as SetBounds takes them.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int Window::Width() const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    // Window rectangle, so borders and scroll bars are included.
    return rect.right - rect.left;
}

int Window::Height() const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    return rect.bottom - rect.top;
}

void Window::CreateControl(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND parent,
                           int id, const std::wstring& text) {
    // Every control is a visible child; the identifier goes in the menu slot, as Windows expects
    // for child windows.
    hwnd_ = CreateWindowExW(ex_style, class_name, text.c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0,
                            0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            ModuleHandle(), nullptr);
}

CustomWindow::~CustomWindow() {
    // A window that outlives this object must not call into it any more.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
}

void CustomWindow::CreateCustom(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND parent,
                                const std::wstring& text, HCURSOR cursor, HBRUSH background,
                                UINT class_style) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class is registered once per module; later windows of the same name get the first
    // registration's cursor, background and style.
    if (!GetClassInfoExW(ModuleHandle(), class_name, &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = class_style;
        wc.lpfnWndProc = &CustomWindow::Procedure;
        wc.hInstance = ModuleHandle();
        wc.hCursor = cursor != nullptr ? cursor : LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = background;
        wc.lpszClassName = class_name;
        RegisterClassExW(&wc);
    }
    // this travels as the creation parameter so Procedure can bind the window to the object.
    hwnd_ = CreateWindowExW(ex_style, class_name, text.c_str(), style, 0, 0, 0, 0, parent, nullptr,
                            ModuleHandle(), this);
}

LRESULT CustomWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return Default(message, wparam, lparam);
}

LRESULT CALLBACK CustomWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // hwnd_ is set here, during creation, so HandleMessage can use it before CreateWindowExW
    // returns.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<CustomWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CustomWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after the destructor has cleared the pointer,
    // get default handling.
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->HandleMessage(message, wparam, lparam);
}

}  // namespace vellum::win32
