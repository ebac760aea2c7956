/*
 * Builds the about panel's labels and paint boxes, places and sizes them for the window's DPI,
 * centres them, and turns a link label's caption or hint into the address it opens. The calls need
 * an order: BuildAboutPanel creates the controls into form, ApplyAboutFonts then gives them fonts
 * and bounds, and CentreTaggedControls last moves each label tagged 1 to the middle of the panel's
 * width, keeping the top, width and height that ApplyAboutFonts set. All three walk kPlaces. The
 * two paint boxes are not in that table, so they are placed on their own and never centred.
 */
#include "about_panel.h"

#include <algorithm>

#include "Unit1.h"
#include "about_text.h"
#include "application.h"
#include "layout.h"
#include "link_address.h"
#include "product.h"

namespace vellum::win32::main_window {

namespace {

// What the shell controls are on this platform, and where to read about them.
constexpr const char* kShellName = "Windows Shell";
constexpr const char* kShellAddress =
    " https://learn.microsoft.com/windows/win32/shell/shell-entry ";

// A pointer to a TForm1 member picks the label out of whichever form is passed, with its design
// rectangle at 96 DPI beside it.
struct Place {
    Label TForm1::*label;
    int left, top, width, height;
};

// The design places; a tagged label's left is where it starts before it is centred.
constexpr Place kPlaces[] = {
    {&TForm1::Label1, 0, 8, 102, 18},   {&TForm1::Label2, 0, 25, 41, 13},
    {&TForm1::Label3, 0, 54, 66, 13},   {&TForm1::Label4, 0, 65, 66, 13},
    {&TForm1::Label5, 0, 104, 121, 13}, {&TForm1::Label7, 0, 128, 91, 13},
    {&TForm1::Label9, 0, 176, 129, 13}, {&TForm1::Label8, 0, 216, 115, 13},
    {&TForm1::Label10, 0, 240, 28, 13},
};

}  // namespace

void BuildAboutPanel(TForm1& form) {
    const HWND panel = form.Panel3.Handle();
    using Align = Label::Align;
    form.Label1.Create(panel, Wide(std::string(product::kTitle) + " "), Align::Centre);
    form.Label1.SetAtBottom(true);
    form.Label2.Create(panel, L"freeware", Align::Centre);
    form.PaintBox1.Create(panel);
    form.PaintBox2.Create(panel);
    form.Label3.Create(panel, L" programming ", Align::Centre);
    form.Label4.Create(panel, Wide(frontend::about::kAuthor), Align::Centre);
    form.Label4.SetColour(RGB(0, 0, 255));
    form.Label4.SetHint(Wide(frontend::about::kAuthorMail));
    form.Label5.Create(panel, Wide(frontend::about::kMakerAddress), Align::Centre);
    form.Label7.Create(panel, Wide(frontend::about::kToolVendorAddress), Align::Centre);
    form.Label9.Create(panel, L" Used components & tools: ", Align::Left);
    form.Label9.SetColour(RGB(0, 0, 0));
    form.Label8.Create(panel, Wide(kShellName), Align::Left);
    form.Label8.SetHint(Wide(kShellAddress));
    form.Label10.Create(panel, Wide(frontend::about::kBuildToolName), Align::Centre);
    form.Label10.SetHint(Wide(frontend::about::kBuildToolAddress));
    // Every label in kPlaces is tagged here, the left-aligned Label9 and Label8 too, so
    // CentreTaggedControls centres all nine.
    for (const Place& place : kPlaces) (form.*place.label).Tag = 1;

    // All five links share Label4's enter and leave handlers, which receive the label as sender,
    // so one pair serves every link.
    for (Label* link : {&form.Label4, &form.Label5, &form.Label7, &form.Label8, &form.Label10}) {
        link->SetHandCursor(true);
        link->OnMouseEnter = [&form](Label& sender) { form.Label4MouseEnter(sender); };
        link->OnMouseLeave = [&form](Label& sender) { form.Label4MouseLeave(sender); };
    }
    // Turns a TForm1 click handler into a label callback that runs it inside application::Guarded
    // with the window's handle. The lambdas hold form by reference, so form must outlive the
    // labels' callbacks.
    const auto guarded = [&form](void (TForm1::*handler)(Label&)) {
        return [&form, handler](Label& sender) {
            application::Guarded(form.Handle(), [&] { (form.*handler)(sender); });
        };
    };
    form.Label4.OnClick = guarded(&TForm1::Label4Click);
    form.Label5.OnClick = guarded(&TForm1::Label5Click);
    // Label7 reuses Label5Click and Label10 reuses Label8Click; the handler gets the clicked label
    // as sender.
    form.Label7.OnClick = guarded(&TForm1::Label5Click);
    form.Label8.OnClick = guarded(&TForm1::Label8Click);
    form.Label10.OnClick = guarded(&TForm1::Label8Click);
    form.PaintBox1.OnPaint = [&form](HDC canvas) { form.PaintBox1Paint(canvas); };
    form.PaintBox2.OnPaint = [&form](HDC canvas) { form.PaintBox2Paint(canvas); };
}

void ApplyAboutFonts(TForm1& form) {
    // s scales a 96-DPI design value to the form's current DPI.
    const auto s = [&form](int value) { return application::Scale(value, form.Dpi); };
    for (const Place& place : kPlaces) {
        Label& label = form.*place.label;
        label.SetLabelFont(place.label == &TForm1::Label1   ? form.TitleFont
                           : place.label == &TForm1::Label9 ? form.UnderlinedFont
                                                            : form.Font);
        // Wide enough for its caption in the font we have, at least its design width.
        const int width = std::max(s(place.width), label.TextWidth() + s(2));
        // The left from kPlaces is 0 for every label, so each starts at the panel's left edge and
        // stays there until it is centred again.
        label.SetBounds(s(place.left), s(place.top), width, s(place.height));
    }
    form.PaintBox1.SetBounds(s(8), s(48), s(32), s(32));
    form.PaintBox2.SetBounds(s(145), s(48), s(32), s(32));
}

void CentreTaggedControls(TForm1& form) {
    const int panel_width = form.Panel3.Width();
    for (const Place& place : kPlaces) {
        Label& label = form.*place.label;
        if (label.Tag != 1) continue;
        const RECT bounds = label.Bounds();
        const int width = bounds.right - bounds.left;
        // With a panel 185 wide and a label 102 wide, the left becomes (185 - 102) / 2 = 41, using
        // integer division. A label wider than the panel gets a negative left.
        label.SetBounds((panel_width - width) / 2, bounds.top, width, bounds.bottom - bounds.top);
    }
}

// For Label4 the hint holds the author's mail, and the application's title is passed along with
// it.
std::wstring MailAddress(const Label& label) {
    return Wide(frontend::MailAddress(Utf8(label.Hint()), Utf8(application::Title())));
}

// Captions are padded with blanks, and these are trimmed before the caption is used as an address.
std::wstring ShownAddress(const Label& label) {
    return Wide(frontend::TrimBlanks(Utf8(label.Text())));
}

std::wstring HintAddress(const Label& label) {
    return Wide(frontend::TrimBlanks(Utf8(label.Hint())));
}

}  // namespace vellum::win32::main_window
