/*
 * Hosts child controls inside a registered window class, optionally framed by an etched or sunken
 * edge. Child notifications are passed up to the top-level window, so a form handles its controls'
 * events wherever they sit.
 */
#include "panel.h"

namespace vellum::win32 {

void Panel::Create(HWND parent, Bevel bevel) {
    bevel_ = bevel;
    // WS_EX_CONTROLPARENT lets Tab navigation reach the panel's children.
    CreateCustom(L"VellumPanel", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                 WS_EX_CONTROLPARENT, parent, {}, nullptr,
                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), CS_HREDRAW | CS_VREDRAW);
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_DRAWITEM:
        case WM_CONTEXTMENU:
            // GA_ROOT goes straight to the top-level window, so panels nested inside panels pass
            // notifications up in one step.
            return SendMessageW(GetAncestor(hwnd_, GA_ROOT), message, wparam, lparam);
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd_, &paint);
            if (bevel_ != Bevel::None) {
                RECT rect;
                GetClientRect(hwnd_, &rect);
                // Space draws an etched edge and Lowered a sunken outer border; None draws
                // nothing.
                DrawEdge(dc, &rect, bevel_ == Bevel::Space ? EDGE_ETCHED : BDR_SUNKENOUTER,
                         BF_RECT);
            }
            EndPaint(hwnd_, &paint);
            return 0;
        }
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32
