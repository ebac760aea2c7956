#pragma once

namespace vellum::win32 {
class TForm1;
}

// Where the main window's controls are. Positions are design positions at 96 DPI, scaled to the
// window's monitor.
namespace vellum::win32::main_window {

// The window's outer size at start, the right column's width (which the user can narrow but
// not widen), and the job controls' height. The whole job's rows (55 pixels) and the rescue's row
// (32) below the design's controls made the job controls and the window taller by the same 87
// pixels, so that the about panel keeps its height.
inline constexpr int kWindowWidth = 581;
inline constexpr int kWindowHeight = 559;
inline constexpr int kRightColumnWidth = 185;
inline constexpr int kJobControlsHeight = 244;
// Where the rescue's button is in the job controls, from their top.
inline constexpr int kRescueButtonTop = 215;

// Creates every control of form, in tab order: the browsing and report area first, then the
// job controls (the check box first) and the about panel.
void BuildMainWindow(TForm1& form);

// Lays the controls out in the window's client area for its size, DPI and the sizes the
// splitters have set.
void ArrangeMainWindow(TForm1& form);

// Hands form's fonts to its controls (at creation and when the DPI changes).
void ApplyFonts(TForm1& form);

}  // namespace vellum::win32::main_window
