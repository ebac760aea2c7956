/*
 * Draws a speed-over-position chart as a child window. All scaling, tick, span and curve data come
 * from plot_; this code only renders that data with GDI. Painting goes to an off-screen bitmap
 * that is then copied in one step. Mouse moves ask plot_ for the text at the cursor's x and hand
 * it to a tooltip that covers the whole client area. Clear resets plot_ and redraws, while Refresh
 * redraws only while the window is visible.
 */
#include "speed_view.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace vellum::win32::speed {

namespace {

constexpr COLORREF kCurve = RGB(30, 110, 200);
constexpr COLORREF kDamaged = RGB(200, 30, 30);

// a over b, a taking alpha of 255.
COLORREF Blend(COLORREF a, COLORREF b, int alpha) {
    // Each channel is a weighted mean. For alpha 90 with 160 over 255, the result is (160*90 +
    // 255*165)/255 = 56475/255, truncated to 221.
    const auto mix = [alpha](int x, int y) { return (x * alpha + y * (255 - alpha)) / 255; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

// A tooltip's lines are broken at CR LF.
std::wstring TipLines(const std::string& text) {
    std::wstring lines;
    // A CR is placed before each LF, so "a\nb" becomes "a\r\nb".
    for (const wchar_t c : Wide(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

void SpeedView::Create(HWND parent) {
    CreateCustom(L"VellumSpeedView", WS_CHILD | WS_CLIPSIBLINGS, 0, parent, {},
                 LoadCursorW(nullptr, IDC_ARROW), nullptr);
    // The tooltip is a popup owned by this window. TTF_IDISHWND with uId set to the window makes
    // the whole client area one tool. TTF_SUBCLASS lets the tooltip watch the window's mouse
    // messages by itself.
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ModuleHandle(), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = const_cast<wchar_t*>(tip_.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Lines broken where the text breaks them: a path, then "damaged".
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 4096);
}

SpeedView::~SpeedView() {
    // Destroying an owner also destroys the windows it owns, so the tooltip may already be gone;
    // IsWindow is checked first.
    if (tooltip_ != nullptr && IsWindow(tooltip_)) DestroyWindow(tooltip_);
}

void SpeedView::Clear(const SpeedMeter* meter) {
    plot_.Clear(meter);
    Invalidate();
}

void SpeedView::Refresh() {
    // FALSE skips erasing, since Paint fills the whole area itself.
    if (Visible()) InvalidateRect(hwnd_, nullptr, FALSE);
}

std::wstring SpeedView::TipText() const {
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = text;
    // The wParam gives the buffer size in characters, so the text read back is cut at 1024.
    SendMessageW(tooltip_, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
}

void SpeedView::MouseAt(int x) {
    const std::wstring tip = TipLines(plot_.TipAt(x));
    // An unchanged text sends nothing, so moving within one stretch of the curve does not update
    // the tooltip.
    if (tip == tip_) return;
    tip_ = tip;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = const_cast<wchar_t*>(tip_.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // An empty text shows no tooltip; a new one is shown where the mouse rests.
    if (tip_.empty()) SendMessageW(tooltip_, TTM_POP, 0, 0);
}

// Draws in a fixed order: background, grid lines with their labels, damaged marks, curve, and
// finally the axes, so that each layer covers the ones before it.
void SpeedView::Paint(HDC dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    const COLORREF base = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF grid = Blend(GetSysColor(COLOR_BTNSHADOW), base, 90);
    SetDCBrushColor(dc, base);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    plot_.SetSize(client.right, client.bottom);
    // SetSize must come before this check. A window too small to plot shows only the background.
    if (!plot_.Drawable()) return;
    const frontend::SpeedPlot::Area plot = plot_.Plot();
    constexpr int kLeft = frontend::SpeedPlot::kLeft;

    const HGDIOBJ old_font =
        SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    const HGDIOBJ old_pen = SelectObject(dc, GetStockObject(DC_PEN));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int line_height = metrics.tmHeight;

    // The y axis: MB/s in round steps, with grid lines.
    plot_.Rescale();
    for (const frontend::SpeedPlot::Tick& tick : plot_.YTicks()) {
        SetDCPenColor(dc, grid);
        Line(dc, plot.left, tick.pixel, plot.right + 1, tick.pixel);
        // Each label is right-aligned in a box ending 4 pixels left of the plot edge, and is
        // centred vertically on its grid line.
        RECT box{0, tick.pixel - line_height / 2, kLeft - 4,
                 tick.pixel - line_height / 2 + line_height};
        const std::wstring label = Wide(tick.label);
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &box,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The x axis: position in the job.
    for (const frontend::SpeedPlot::Tick& tick : plot_.XTicks()) {
        SetDCPenColor(dc, grid);
        Line(dc, tick.pixel, plot.top, tick.pixel, plot.bottom + 1);
        const std::wstring label = Wide(tick.label);
        SIZE size{};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        // Keeps each label inside the client area. With a 40-pixel label, a tick at x=10 would
        // start at -10 and is moved to 0. On a 300-pixel window, a tick at 290 would start at 270
        // and is limited to 260.
        const int left = std::clamp(tick.pixel - static_cast<int>(size.cx) / 2, 0,
                                    std::max(0, static_cast<int>(client.right - size.cx)));
        TextOutW(dc, left, plot.bottom + 3, label.c_str(), static_cast<int>(label.size()));
    }
    TextOutW(dc, 2, plot.bottom + 3, L"MB/s", 4);

    // The damaged files' ranges, on the x axis.
    SetDCBrushColor(dc, kDamaged);
    for (const frontend::SpeedPlot::Span& span : plot_.DamagedSpans()) {
        // span.last is inclusive, hence the +1. The mark runs from 3 pixels above the axis to 1
        // pixel below it.
        const RECT mark{span.first, plot.bottom - 3, span.last + 1, plot.bottom + 2};
        FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }

    // The curve, two pixels wide.
    const HPEN curve = CreatePen(PS_SOLID, 2, kCurve);
    SelectObject(dc, curve);
    for (const std::vector<frontend::SpeedPlot::Pixel>& line : plot_.Lines()) {
        std::vector<POINT> points;
        points.reserve(line.size());
        for (const frontend::SpeedPlot::Pixel& p : line) points.push_back({p.x, p.y});
        // Each entry of Lines is drawn as its own polyline, so the gaps between entries stay open.
        // An entry with fewer than two points is not drawn.
        if (points.size() >= 2) Polyline(dc, points.data(), static_cast<int>(points.size()));
    }
    SelectObject(dc, GetStockObject(DC_PEN));
    DeleteObject(curve);
    SetDCPenColor(dc, text);
    // The axes are drawn after the curve, in the text colour, so the curve never covers them.
    Line(dc, plot.left, plot.bottom, plot.right + 1, plot.bottom);
    Line(dc, plot.left, plot.bottom, plot.left, plot.top - 1);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_font);
}

LRESULT SpeedView::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // Paint fills it all
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd_, &paint);
            RECT client;
            GetClientRect(hwnd_, &client);
            HDC memory = CreateCompatibleDC(dc);
            // The bitmap is made compatible with the window DC, not the memory DC, to get the
            // screen's colour depth. It is at least 1×1, so a zero-sized client still gets a
            // bitmap to select.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                                    std::max<LONG>(1, client.bottom));
            const HGDIOBJ old = SelectObject(memory, bitmap);
            Paint(memory);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            EndPaint(hwnd_, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            // WM_PRINTCLIENT paints straight into the DC it supplies, without the off-screen
            // buffer.
            Paint(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_SIZE:
            // The new client width and height come in lparam's low and high words.
            plot_.SetSize(LOWORD(lparam), HIWORD(lparam));
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE:
            MouseAt(GET_X_LPARAM(lparam));
            return 0;
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32::speed
