#pragma once

#include <QString>
#include <Qt>

class QFrame;
class QLabel;
class QWidget;

namespace vellum::ui {
class TForm1;
}

// The main window's controls at their design sizes and places: on the left the navigation bar,
// the folder tree beside the file list and the report below them; on the right a column with
// the about panel above the job controls; the status bar at the bottom. The pixel figures are
// the window's design; labels grow to fit their captions in the font we have.
namespace vellum::ui::main_window {

// Design width of the right column, which it may be narrowed from but never widened past.
inline constexpr int kRightColumnWidth = 185;

// Creates every control of form into its member, named as the member is, and lays the window out
// at its design size in the middle of the screen. Wiring the controls to the handlers is left to
// the window. Called once, from TForm1's constructor.
void BuildMainWindow(TForm1& form);

// The problems tab's title for a view of rows rows: "Problems (3)".
QString ProblemsTabTitle(int rows);

// A frame named name, for a panel of the design.
QFrame* MakePanel(QWidget* parent, const char* name);

// A plain-text label named name at its design place, vertically centred, as wide as its caption
// needs in its font but at least width.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, Qt::Alignment alignment);

}  // namespace vellum::ui::main_window
