/*
 * Creates the main window's controls, hands them their fonts, and lays them out for the client
 * size and DPI. BuildMainWindow creates every control, with the about panel built inside Panel3,
 * and then calls ApplyFonts. ArrangeMainWindow scales the form's RightColumnWidth, ReportHeight
 * and TreeWidth to its DPI. It fits the status bar first, then the right column (about panel above
 * the job controls), then the browsing area: navigator, tree and list, with the report tabs below.
 */
#include "layout.h"

#include <algorithm>

#include "Unit1.h"
#include "about_panel.h"
#include "application.h"
#include "job_figures.h"
#include "rescue_start.h"

namespace vellum::win32::main_window {

namespace {

using application::Scale;

// The tab control's height around a page of page_height pixels.
int TabHeightFor(const Tab& tab, int page_height) {
    // Only the height matters here; the width of 200 is arbitrary. TRUE makes TCM_ADJUSTRECT grow
    // a display rectangle into the whole control's rectangle.
    RECT rect{0, 0, 200, page_height};
    SendMessageW(tab.Handle(), TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    return rect.bottom - rect.top;
}

}  // namespace

void BuildMainWindow(TForm1& form) {
    const HWND window = form.Handle();

    form.Panel4.Create(window);
    const HWND area = form.Panel4.Handle();
    form.StShellNavigator1.Create(area, form.ShellListView);
    form.ShellTreeView.Create(area);
    form.Splitter3.Create(area, Splitter::Orientation::Vertical, +1);
    form.ShellListView.Create(area);
    form.Splitter1.Create(area, Splitter::Orientation::Horizontal, -1);
    form.PageControl1.Create(area, TForm1::kPageControl1);
    form.PageControl1.Add(L"Report");
    form.PageControl1.Add(L"Problems (0)");
    form.PageControl1.Add(L"Speed");
    form.Memo1.Create(area, TForm1::kMemo1);
    form.ProblemsView1.Create(area, TForm1::kProblemsView1);
    form.ProblemsView1.Show(false);
    form.SpeedView1.Create(area);
    // The pages lie over the tab control: above it in the order of painting.
    for (const HWND page :
         {form.Memo1.Handle(), form.ProblemsView1.Handle(), form.SpeedView1.Handle()}) {
        SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }

    form.Splitter2.Create(window, Splitter::Orientation::Vertical, -1);
    form.Panel1.Create(window);
    form.Panel2.Create(form.Panel1.Handle(), Panel::Bevel::Space);
    const HWND controls = form.Panel2.Handle();
    form.CheckBox1.Create(controls, TForm1::kCheckBox1, L"Use big buffer");
    form.Button1.Create(controls, TForm1::kButton1, L"READ!");
    // Tag 0 starts the button in its idle state; JobControl later sets it from JobState.
    form.Button1.Tag = 0;
    // Both bars run from 0 to 1000, matching the permille that JobProgress maps onto the bar's
    // range.
    form.ProgressBar1.Create(controls, TForm1::kProgressBar1, 0, 1000);
    form.Label6.Create(controls, L"", Label::Align::Right);
    form.Label11.Create(controls, L"", Label::Align::Right);
    form.CheckBox3.Create(controls, TForm1::kCheckBox3, L"Map damaged ranges");
    form.CheckBox2.Create(controls, TForm1::kCheckBox2, L"Compare with checksums");
    form.CheckBox2.Enable(false);
    // The whole job, in rows below the design's controls: its bar, its bytes and percentage
    // under it, then its files and the time elapsed, then the speed and the time left.
    form.ProgressBar2.Create(controls, TForm1::kProgressBar2, 0, 1000);
    form.Label17.Create(controls, L"", Label::Align::Centre);
    form.Label13.Create(controls, L"");
    form.Label14.Create(controls, L"", Label::Align::Right);
    form.Label15.Create(controls, L"");
    form.Label16.Create(controls, L"", Label::Align::Right);
    // What each number is, where the column has no room for a caption.
    const struct {
        Label& label;
        const char* hint;
    } hints[] = {
        {form.Label6, frontend::kFilePositionHint}, {form.Label11, frontend::kJobBytesHint},
        {form.Label17, frontend::kJobBarHint},      {form.Label13, frontend::kJobFilesHint},
        {form.Label14, frontend::kElapsedHint},     {form.Label15, frontend::kSpeedHint},
        {form.Label16, frontend::kTimeLeftHint},
    };
    // Each label's hint carries what the bare number next to it means.
    for (const auto& h : hints) h.label.SetHint(Wide(h.hint));
    // The other way to start a job: a rescue over the same selection with the same check boxes.
    form.Button2.Create(controls, TForm1::kButton2, Wide(frontend::kRescueToCaption));
    form.Panel3.Create(form.Panel1.Handle(), Panel::Bevel::Space);
    // BuildAboutPanel creates its controls inside Panel3's handle, so it must run after Panel3
    // exists.
    BuildAboutPanel(form);

    form.StatusBar1.Create(window, TForm1::kStatusBar);
    // Fonts are applied only after every control exists, since ApplyFonts reaches each of them.
    ApplyFonts(form);
}

void ApplyFonts(TForm1& form) {
    for (Window* control : std::initializer_list<Window*>{
             &form.CheckBox1, &form.CheckBox2, &form.CheckBox3, &form.Button1, &form.Button2,
             &form.Memo1, &form.ProblemsView1, &form.PageControl1, &form.StatusBar1}) {
        control->SetFont(form.Font);
    }
    // Labels take their font through SetLabelFont rather than Window::SetFont.
    for (Label* label : {&form.Label6, &form.Label11, &form.Label17, &form.Label13, &form.Label14,
                         &form.Label15, &form.Label16}) {
        label->SetLabelFont(form.Font);
    }
    form.SpeedView1.SetViewFont(form.Font);
    // ApplyAboutFonts also resets the about labels' bounds to their design left, so after a DPI
    // change they stay at the left edge until CentreTaggedControls runs again.
    ApplyAboutFonts(form);
}

void ArrangeMainWindow(TForm1& form) {
    const UINT dpi = form.Dpi;
    const auto s = [dpi](int value) { return Scale(value, dpi); };
    RECT client;
    GetClientRect(form.Handle(), &client);
    form.StatusBar1.FitToParent();
    const int status_height = form.StatusBar1.Height();
    // The height available above the status bar, never negative.
    const int height = std::max<int>(0, client.bottom - status_height);

    // The right column and the splitter beside it.
    const int right =
        std::min<int>(s(form.RightColumnWidth), std::max<int>(0, client.right - s(5)));
    const int right_left = client.right - right;
    form.Panel1.SetBounds(right_left, 0, right, height);
    form.Splitter2.SetBounds(right_left - s(5), 0, s(5), height);
    // The job controls sit at the bottom of the column and the about panel takes the rest. At 96
    // DPI with height 500, that gives 244 and 256.
    const int controls_height = std::min(s(kJobControlsHeight), height);
    form.Panel3.SetBounds(0, 0, right, height - controls_height);
    form.Panel2.SetBounds(0, height - controls_height, right, controls_height);
    form.CheckBox1.SetBounds(s(48), s(16), s(120), s(17));
    form.Button1.SetBounds(s(48), s(42), s(89), s(23));
    form.ProgressBar1.SetBounds(s(16), s(80), s(150), s(17));
    form.Label6.SetBounds(s(16), s(97), s(150), s(12));
    form.Label11.SetBounds(s(16), s(109), s(150), s(13));
    form.CheckBox3.SetBounds(s(16), s(122), s(160), s(17));
    form.CheckBox2.SetBounds(s(16), s(139), s(160), s(17));
    form.ProgressBar2.SetBounds(s(16), s(159), s(150), s(13));
    form.Label17.SetBounds(s(16), s(173), s(150), s(12));
    // "20000 of 20000+ files" fits beside "1:02:03".
    form.Label13.SetBounds(s(16), s(185), s(112), s(12));
    form.Label14.SetBounds(s(128), s(185), s(38), s(12));
    form.Label15.SetBounds(s(16), s(197), s(75), s(12));
    form.Label16.SetBounds(s(91), s(197), s(75), s(12));
    // Under READ! and as wide, in a row of its own below the job's other controls.
    form.Button2.SetBounds(s(48), s(kRescueButtonTop), s(89), s(23));

    // The browsing and report area.
    const int area_width = std::max<int>(0, right_left - s(5));
    form.Panel4.SetBounds(0, 0, area_width, height);
    const int navigator = s(35);
    form.StShellNavigator1.SetBounds(0, 0, area_width, navigator);
    form.StShellNavigator1.Arrange(dpi, form.Font);
    const int tab_height = TabHeightFor(form.PageControl1, s(form.ReportHeight));
    // The tab control keeps its top below the navigator and the 5-pixel splitter, so shrinking the
    // window shrinks the report first.
    const int tab_top = std::max(navigator + s(5), height - tab_height);
    form.PageControl1.SetBounds(0, tab_top, area_width, height - tab_top);
    // All three pages share the tab control's display area; only the shown page is visible.
    const RECT page = form.PageControl1.DisplayArea();
    for (Window* control :
         std::initializer_list<Window*>{&form.Memo1, &form.ProblemsView1, &form.SpeedView1}) {
        control->SetBounds(page.left, page.top, page.right - page.left, page.bottom - page.top);
    }
    form.Splitter1.SetBounds(0, tab_top - s(5), area_width, s(5));
    const int browse_height = std::max<int>(0, tab_top - s(5) - navigator);
    // The tree's width is capped to leave room for its 3-pixel splitter inside the area.
    const int tree = std::min<int>(s(form.TreeWidth), std::max<int>(0, area_width - s(3)));
    form.ShellTreeView.SetBounds(0, navigator, tree, browse_height);
    form.Splitter3.SetBounds(tree, navigator, s(3), browse_height);
    form.ShellListView.SetBounds(tree + s(3), navigator, area_width - tree - s(3), browse_height);

    for (Splitter* splitter : {&form.Splitter1, &form.Splitter2, &form.Splitter3}) {
        // The splitters' minimum size is set in scaled pixels, so it is reapplied at each layout
        // for the current DPI.
        splitter->MinSize = s(30);
    }
}

}  // namespace vellum::win32::main_window
