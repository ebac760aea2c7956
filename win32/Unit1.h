#pragma once

#include <memory>
#include <string>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/edit.h"
#include "controls/label.h"
#include "controls/list_view.h"
#include "controls/paint_box.h"
#include "controls/panel.h"
#include "controls/progress_bar.h"
#include "controls/splitter.h"
#include "controls/status_bar.h"
#include "controls/tab.h"
#include "controls/window.h"
#include "job/reading_thread.h"
#include "job_state.h"
#include "problems/problems_view.h"
#include "results/job_result.h"
#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "speed/speed_view.h"

namespace vellum::win32 {

namespace main_window {
class JobControl;
class JobProgress;
class ReportWriter;
class ProgressDisplay;
class ReportSaving;
class RescueControl;
}  // namespace main_window

// The main window: the shell folder tree and file list with their navigation bar, the report,
// the status bar, and a right-hand column with the job controls and the about panel. READ!
// starts a reading job over the selection, ABORT! asks it to stop; "Rescue To..." starts one that
// also copies the selection into a folder; the report, the progress bars, the counters and the
// Speed tab follow it. Window thread only.
//
// This class holds the controls and their handlers. Where the controls are is in
// main_window/layout, the about panel and its links in main_window/about_panel, the job's start,
// stop and end in main_window/job_control, its progress and report in
// main_window/progress_display, main_window/job_progress and main_window/report_writer, the
// rescue's folder and its check in main_window/rescue_control.
class TForm1 : public CustomWindow {
public:
    // Control identifiers, for WM_COMMAND and WM_NOTIFY.
    enum ControlId {
        kCheckBox1 = 1001,
        kCheckBox2,
        kCheckBox3,
        kButton1,
        kProgressBar1,
        kProgressBar2,
        kStatusBar,
        kPageControl1,
        kMemo1,
        kProblemsView1,
        kButton2,
    };
    static constexpr UINT_PTR kTimer1 = 1;

    // Creates the window (hidden) and its controls, then runs FormCreate. logo_resource names
    // the bitmap FormCreate loads as the logo: the program's own "QorinLogo".
    explicit TForm1(const wchar_t* logo_resource = L"QorinLogo");
    ~TForm1() override;

    // Right column.
    Splitter Splitter2;        // between the left area and the right column
    Panel Panel1;              // the right column
    Panel Panel2;              // the job controls
    CheckBox CheckBox1;        // "Use big buffer"
    CheckBox CheckBox2;        // "Compare with checksums": enabled when the folder has a manifest
    CheckBox CheckBox3;        // "Map damaged ranges": the job maps each damaged file's ranges
    Button Button1;            // READ! / ABORT!; Tag 1 while a job runs
    Button Button2;            // "Rescue To...": disabled while a job runs
    ProgressBar ProgressBar1;  // position in the current file, in thousandths
    Label Label6;              // bytes read of the current file
    Label Label11;             // running byte total
    ProgressBar ProgressBar2;  // the whole job: bytes read of its size, in thousandths
    Label Label17;             // the whole job's bytes read of its size, and the percentage
    Label Label13;             // files begun of the job's files
    Label Label14;             // time elapsed
    Label Label15;             // read speed, MB/s over the last few seconds
    Label Label16;             // time left
    Panel Panel3;              // the about panel
    Label Label1;              // product name
    Label Label2;              // "freeware"
    PaintBox PaintBox1;        // the window's icon
    PaintBox PaintBox2;        // the logo
    Label Label3;              // "programming"
    Label Label4;              // the author: opens a message to him
    Label Label5;              // the maker's web address
    Label Label7;              // the web address of the compiler's vendor
    Label Label9;              // heading of the credits below it
    Label Label8;              // what the shell controls are
    Label Label10;             // the build tool

    // Left area.
    StatusBar StatusBar1;                     // the status bar's one panel
    Panel Panel4;                             // the browsing and report area
    shell::ShellNavigator StShellNavigator1;  // the navigation bar above tree and list
    shell::ShellTreeView ShellTreeView;
    Splitter Splitter3;  // between tree and list
    shell::ShellListView ShellListView;
    Splitter Splitter1;               // above the report
    Tab PageControl1;                 // the report, the problems and the speed, one tab each
    Edit Memo1;                       // the report
    ListView ProblemsView1;           // the latest job's problems, a row per file or folder
    problems::ProblemsView Problems;  // the rows of ProblemsView1
    speed::SpeedView SpeedView1;      // the latest job's read speed over its bytes

    // The logo, from creation until the window closes; null when it could not be loaded.
    HBITMAP Logo = nullptr;
    // The most recently started job; replaced at the next start.
    std::unique_ptr<TReadingThread> ReadingThread;
    // Its whole result, kept by the job as one of its sinks; the front end's once the job's
    // end-of-thread handler was called.
    std::shared_ptr<JobResult> KeptResult;
    // READ!/ABORT!'s state; Button1's Tag follows it.
    frontend::JobStateMachine JobState;
    // The hourglass over the window and the report, from a job's start to its end.
    bool Busy = false;
    // Whether destroying the window ends the message loop (the program's main window does).
    bool QuitOnDestroy = true;

    // The status bar's text.
    std::wstring StatusText() const { return StatusBar1.PanelText(); }
    void SetStatusText(const std::wstring& text) { StatusBar1.SetPanelText(text); }

    // Saving the report and the last job's result (the report's context menu, Ctrl+S).
    main_window::ReportSaving& Saving() { return *saving_; }
    // The whole job's progress and its speed curve.
    main_window::JobProgress& WholeJob() { return *job_progress_; }
    // Shows the page of the tab at index (0 Report, 1 Problems, 2 Speed), as a click on it does.
    void ShowPage(int index);
    // "Rescue To..." and "Rescue Selected To...": the folder asked for and checked.
    main_window::RescueControl& Rescuing() { return *rescue_; }

    // Shows the window as the program's main window does at start.
    void ShowMain(int show_command);

    // The sizes the user can change with the splitters, in design pixels (96 DPI).
    int RightColumnWidth = 185;
    int TreeWidth = 145;
    int ReportHeight = 139;
    UINT Dpi = 96;
    HFONT Font = nullptr;            // "MS Sans Serif" 11 px at Dpi; owned
    HFONT TitleFont = nullptr;       // "Arial" 15 px bold at Dpi; owned
    HFONT UnderlinedFont = nullptr;  // Font underlined; owned
    // Lays every control out for the window's size now.
    void Arrange();

    // Handlers.
    void FormCreate();
    void Splitter1CanResize(Splitter& Sender, int& NewSize, bool& Accept);
    void Label4MouseEnter(Label& Sender);
    void Label4MouseLeave(Label& Sender);
    void Label4Click(Label& Sender);
    void Label5Click(Label& Sender);
    void Label8Click(Label& Sender);
    void PaintBox1Paint(HDC Canvas);
    void PaintBox2Paint(HDC Canvas);
    void ShellListViewChange();
    void Button1Click();
    void Timer1Timer();
    void JobFinished();
    void FormClose();
    void ProblemsView1DblClick(const std::string& path, bool folder);
    // Read Again in the Problems tab's menu: a job over the chosen rows' paths, while idle.
    void ReadAgainClick(const std::vector<std::string>& paths);
    // "Rescue To..." while idle: a rescue of what READ! would read, into a folder asked for.
    void Button2Click();
    // "Rescue Selected To..." in the Problems tab's menu: a rescue of the chosen rows' files.
    void RescueSelectedClick(const std::vector<std::string>& paths);

    // Called after JobFinished has run, for a program that waits for a job's end.
    std::function<void()> OnJobFinished;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void MakeFonts();
    // Moves the problems the job has reported so far to the Problems tab.
    void ShowProblems();
    std::wstring logo_resource_;
    std::unique_ptr<main_window::ReportWriter> report_;
    std::unique_ptr<main_window::ProgressDisplay> progress_;
    std::unique_ptr<main_window::JobProgress> job_progress_;
    std::unique_ptr<main_window::JobControl> job_control_;
    std::unique_ptr<main_window::ReportSaving> saving_;
    std::unique_ptr<main_window::RescueControl> rescue_;
    static LRESULT CALLBACK Memo1Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR id, DWORD_PTR data);
    void Memo1ContextMenu(POINT point);
    void ProblemsView1ContextMenu(POINT point);
};

}  // namespace vellum::win32
