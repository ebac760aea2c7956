#pragma once

#include <functional>

#include "window.h"

namespace vellum::win32 {

// A line of text the program draws itself, so that it can be centred, right-aligned or set at
// the bottom, coloured, underlined on hover, clicked, and carry a hint. Its text is the window
// text (WM_GETTEXT reads it); an ampersand is shown as such.
class Label : public CustomWindow {
public:
    enum class Align { Left, Centre, Right };
    void Create(HWND parent, const std::wstring& caption, Align align = Align::Left);

    void SetCaption(const std::wstring& caption);
    void SetAlign(Align align) { align_ = align; }
    void SetAtBottom(bool bottom) { bottom_ = bottom; }
    void SetColour(COLORREF colour) { colour_ = colour; }
    // The font; the label makes an underlined copy of it for SetUnderlined.
    void SetLabelFont(HFONT font);
    void SetUnderlined(bool underlined);
    bool Underlined() const { return underlined_; }
    // The hand cursor over the label.
    void SetHandCursor(bool hand) { hand_ = hand; }
    // A hint shown while the mouse rests on the label.
    void SetHint(const std::wstring& hint);
    const std::wstring& Hint() const { return hint_; }

    // The mouse entered or left the label; a left button released over it.
    std::function<void(Label&)> OnMouseEnter;
    std::function<void(Label&)> OnMouseLeave;
    std::function<void(Label&)> OnClick;

    // The width the caption takes in the label's font.
    int TextWidth() const;

    ~Label() override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    Align align_ = Align::Left;
    bool bottom_ = false;
    COLORREF colour_ = CLR_INVALID;  // the system's text colour
    HFONT font_ = nullptr;
    HFONT underlined_font_ = nullptr;  // owned
    bool underlined_ = false;
    bool hand_ = false;
    bool tracking_ = false;
    bool pressed_ = false;
    std::wstring hint_;
    HWND tooltip_ = nullptr;
};

}  // namespace vellum::win32
