/*
 * Draws a line of text itself in a registered window class, so that alignment, colour, underline,
 * hover, click and a tooltip hint are all under the program's control. The setters store state and
 * invalidate, and WM_PAINT reads that state together with the window text. Mouse moves, leaves and
 * button messages drive the enter, leave and click callbacks. The label owns only its underlined
 * font copy; the font passed to SetLabelFont stays the caller's.
 */
#include "label.h"

#include <commctrl.h>
#include <windowsx.h>

namespace vellum::win32 {

// Deletes only the underlined copy made by SetLabelFont; font_ belongs to whoever passed it in.
Label::~Label() {
    if (underlined_font_ != nullptr) DeleteObject(underlined_font_);
}

void Label::Create(HWND parent, const std::wstring& caption, Align align) {
    align_ = align;
    // The class redraws on any resize (CS_HREDRAW | CS_VREDRAW) because centred, right-aligned or
    // bottom text moves when the width or height changes.
    CreateCustom(L"VellumLabel", WS_CHILD | WS_VISIBLE, 0, parent, caption, nullptr,
                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), CS_HREDRAW | CS_VREDRAW);
}

void Label::SetCaption(const std::wstring& caption) {
    SetText(caption);
    Invalidate();
}

void Label::SetLabelFont(HFONT font) {
    font_ = font;
    if (underlined_font_ != nullptr) DeleteObject(underlined_font_);
    // The copy keeps every attribute of the given font except lfUnderline, so that switching
    // underline on and off changes nothing else.
    LOGFONTW log{};
    GetObjectW(font, sizeof log, &log);
    log.lfUnderline = TRUE;
    underlined_font_ = CreateFontIndirectW(&log);
    Invalidate();
}

void Label::SetUnderlined(bool underlined) {
    if (underlined_ == underlined) return;
    underlined_ = underlined;
    Invalidate();
}

void Label::SetHint(const std::wstring& hint) {
    hint_ = hint;
    // The first call creates the tooltip and registers the whole label as its tool; later calls
    // only replace the text.
    if (tooltip_ == nullptr) {
        tooltip_ =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ModuleHandle(), nullptr);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND with uId set to the label's handle makes the label's whole area the tool,
        // and TTF_SUBCLASS lets the tooltip watch the label's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
        tool.lpszText = const_cast<wchar_t*>(hint_.c_str());
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
        tool.lpszText = const_cast<wchar_t*>(hint_.c_str());
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

int Label::TextWidth() const {
    HDC dc = GetDC(hwnd_);
    // Measures in the same font that painting falls back to, so the width matches what is drawn
    // without underline.
    HGDIOBJ old = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring text = Text();
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The previous object is put back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return size.cx;
}

LRESULT Label::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd_, &paint);
            RECT rect;
            GetClientRect(hwnd_, &rect);
            // The underlined copy is used only when it exists; otherwise the plain font, and with
            // no font set, DEFAULT_GUI_FONT.
            HFONT font = underlined_ && underlined_font_ != nullptr ? underlined_font_ : font_;
            HGDIOBJ old =
                SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, colour_ == CLR_INVALID ? GetSysColor(COLOR_BTNTEXT) : colour_);
            // DT_NOPREFIX shows an ampersand as itself, and DT_SINGLELINE is needed for DT_BOTTOM
            // to take effect.
            UINT format = DT_NOPREFIX | DT_SINGLELINE;
            format |= align_ == Align::Centre  ? DT_CENTER
                      : align_ == Align::Right ? DT_RIGHT
                                               : DT_LEFT;
            format |= bottom_ ? DT_BOTTOM : DT_TOP;
            const std::wstring text = Text();
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
            SelectObject(dc, old);
            EndPaint(hwnd_, &paint);
            return 0;
        }
        case WM_SETTEXT: {
            // The default handler stores the text; the repaint follows because WM_PAINT draws from
            // Text().
            const LRESULT result = Default(message, wparam, lparam);
            Invalidate();
            return result;
        }
        case WM_SETCURSOR:
            if (hand_) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            return Default(message, wparam, lparam);
        case WM_MOUSEMOVE:
            // Tracking is armed once per entry; WM_MOUSELEAVE clears tracking_, so the next move
            // fires OnMouseEnter again.
            if (!tracking_) {
                tracking_ = true;
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd_;
                TrackMouseEvent(&track);
                if (OnMouseEnter) OnMouseEnter(*this);
            }
            return 0;
        case WM_MOUSELEAVE:
            tracking_ = false;
            // Leaving cancels a press, so a button pressed here, dragged out and released back
            // over the label is not a click.
            pressed_ = false;
            if (OnMouseLeave) OnMouseLeave(*this);
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = true;
            return 0;
        case WM_LBUTTONUP: {
            const bool was_pressed = pressed_;
            pressed_ = false;
            RECT rect;
            GetClientRect(hwnd_, &rect);
            const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // A click needs both the press and the release on the label, with the release inside
            // the client rectangle.
            if (was_pressed && PtInRect(&rect, point) && OnClick) OnClick(*this);
            return 0;
        }
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32
