#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace vellum::win32 {

// UTF-8 (the engine's paths and texts) to and from UTF-16 (every W function's).
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A window handle and the messages every control takes, named. The handle belongs to the
// window's parent (Windows destroys child windows with it); this object does not destroy it.
// Window thread only.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window() = default;

    HWND Handle() const { return hwnd_; }
    void Attach(HWND hwnd) { hwnd_ = hwnd; }

    std::wstring Text() const;
    void SetText(const std::wstring& text);
    void Enable(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    void Show(bool shown) { ShowWindow(hwnd_, shown ? SW_SHOW : SW_HIDE); }
    bool Visible() const { return IsWindowVisible(hwnd_) != FALSE; }
    void SetFont(HFONT font) {
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // Position and size in the parent's client coordinates.
    void SetBounds(int x, int y, int width, int height);
    RECT Bounds() const;
    int Width() const;
    int Height() const;
    void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }

    // A role the program gives the control (1 on Button1: a job runs; 1 on a label: centred in
    // the about panel).
    int Tag = 0;

protected:
    // Creates a control of a system class as a child of parent, with the identifier id.
    void CreateControl(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND parent, int id,
                       const std::wstring& text = {});

    HWND hwnd_ = nullptr;
};

// A window of a class this program registers; its messages go to HandleMessage. The object must
// outlive its window.
class CustomWindow : public Window {
public:
    ~CustomWindow() override;

protected:
    // Registers class_name on first use with cursor and background (either may be null), then
    // creates the window. A child when parent is set and style has WS_CHILD.
    void CreateCustom(const wchar_t* class_name, DWORD style, DWORD ex_style, HWND parent,
                      const std::wstring& text = {}, HCURSOR cursor = nullptr,
                      HBRUSH background = nullptr, UINT class_style = 0);

    // Handles one message; the default hands it to DefWindowProcW.
    virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam) {
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
};

// The program's module, for resources and window classes.
HINSTANCE ModuleHandle();

}  // namespace vellum::win32
