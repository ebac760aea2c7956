#pragma once

#include <string>

namespace vellum::win32 {
class TForm1;
class Label;
}  // namespace vellum::win32

// The about panel (Panel3): the product's name, the window's icon and the logo, who made Vellum
// and what it is built with. Five of its labels are links: the author (Label4), the two web
// addresses shown (Label5, Label7) and the two tools named (Label8, Label10).
namespace vellum::win32::main_window {

// Creates the panel's labels and paint boxes into form's members and wires the links to form's
// handlers. The labels other than the paint boxes are tagged 1, to be centred by
// CentreTaggedControls; the links get the hand cursor.
void BuildAboutPanel(TForm1& form);

// Places the panel's controls at their design places for form's DPI (the tagged labels at the
// left edge until they are centred) and gives them their fonts.
void ApplyAboutFonts(TForm1& form);

// Centres each label tagged 1 in the about panel's width as it is now. FormCreate does it once,
// so narrowing the column later does not move them.
void CentreTaggedControls(TForm1& form);

// What a link opens: the author's address with the title as subject, a shown address, an
// address in the hint; each without the blanks around it.
std::wstring MailAddress(const Label& label);
std::wstring ShownAddress(const Label& label);
std::wstring HintAddress(const Label& label);

}  // namespace vellum::win32::main_window
