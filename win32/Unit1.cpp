/*
 * The Windows main window. The constructor builds the controls and creates the job helpers (report
 * writer, progress displays, job control, report saving, rescue), each after the ones it depends
 * on. It then wires the shell tree, shell list, splitters and problem list to its handler methods.
 * HandleMessage routes window messages to those handlers, most through application::Guarded. A
 * timer flushes the report and shows new problems, and shows progress while a reading thread
 * exists. The tree and the list follow each other, and pane sizes are kept in 96-dpi units so a
 * DPI change rescales them.
 */
#include "Unit1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cstring>

#include "application.h"
#include "main_window/about_panel.h"
#include "main_window/job_control.h"
#include "main_window/job_progress.h"
#include "main_window/layout.h"
#include "main_window/progress_display.h"
#include "main_window/report_saving.h"
#include "main_window/report_writer.h"
#include "main_window/rescue_control.h"
#include "rescue_start.h"
#include "shell/shell_menu.h"

namespace vellum::win32 {

namespace {

// The path comparison by which the tree follows the list: without regard to the case of ASCII
// letters, as Windows' file systems compare names.
bool SamePath(const std::string& a, const std::string& b) {
    // Lengths must match first. Only ASCII letters fold, so "C:\Data" equals "c:\DATA" while every
    // other byte must be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            // 'A' (65) plus 32 is 'a' (97).
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

TForm1::TForm1(const wchar_t* logo_resource) : logo_resource_(logo_resource) {
    CreateCustom(L"TForm1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, nullptr,
                 application::Title(), nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The fonts are made at Dpi, so it is read first.
    Dpi = application::WindowDpi(hwnd_);
    MakeFonts();
    main_window::BuildMainWindow(*this);
    SetStatusText(L"Ready");

    report_ = std::make_unique<main_window::ReportWriter>(Memo1, StatusBar1);
    progress_ = std::make_unique<main_window::ProgressDisplay>(ProgressBar1, Label6, Label11);
    // job_control_ holds report_ and progress_, so those are made before it. It gets job_progress_
    // once that exists.
    job_control_ = std::make_unique<main_window::JobControl>(*this, *report_, *progress_);
    job_progress_ = std::make_unique<main_window::JobProgress>(
        ProgressBar2, Label17, Label13, Label14, Label15, Label16, SpeedView1);
    job_control_->SetJobProgress(job_progress_.get());
    report_->OnFileStarted = [this](const std::string& path, std::int64_t job_bytes) {
        // File events reach the job progress only while a reading thread exists. A finished file
        // takes the thread's running byte total.
        if (ReadingThread) job_progress_->FileStarted(job_bytes, path);
    };
    report_->OnFileFinished = [this](const FileOutcome& outcome) {
        if (ReadingThread) job_progress_->FileFinished(ReadingThread->TotalBytes.load(), outcome);
    };
    saving_ = std::make_unique<main_window::ReportSaving>(*this);
    rescue_ = std::make_unique<main_window::RescueControl>(*this, *job_control_);
    // The subclass has id 1 and this as its data. Memo1Procedure reads the form back from that
    // data, and the destructor removes the subclass under the same id.
    SetWindowSubclass(Memo1.Handle(), &TForm1::Memo1Procedure, 1,
                      reinterpret_cast<DWORD_PTR>(this));
    ShellTreeView.OnContextMenu = [this](IShellItem* item, POINT point) {
        return shell::ShowShellMenu(hwnd_, item, point);
    };

    for (Splitter* splitter : {&Splitter1, &Splitter2, &Splitter3}) {
        // All three splitters share one rule, Splitter1CanResize.
        splitter->OnCanResize = [this](Splitter& sender, int& new_size, bool& accept) {
            Splitter1CanResize(sender, new_size, accept);
        };
    }
    // design turns pixels at the current Dpi into 96-dpi units, and scaled does the reverse. At
    // 144 dpi a 300-pixel drag stores 200, which a later DPI change scales again.
    const auto design = [this](int pixels) { return MulDiv(pixels, 96, static_cast<int>(Dpi)); };
    const auto scaled = [this](int value) { return application::Scale(value, Dpi); };
    Splitter1.PaneSize = [=, this] { return scaled(ReportHeight); };
    Splitter1.SetPaneSize = [=, this](int size) {
        ReportHeight = design(size);
        Arrange();
    };
    Splitter2.PaneSize = [=, this] { return scaled(RightColumnWidth); };
    Splitter2.SetPaneSize = [=, this](int size) {
        RightColumnWidth = design(size);
        Arrange();
    };
    Splitter3.PaneSize = [=, this] { return scaled(TreeWidth); };
    Splitter3.SetPaneSize = [=, this](int size) {
        TreeWidth = design(size);
        Arrange();
    };

    // The tree shows its folder in the list; the list's changes reach ShellListViewChange.
    ShellTreeView.OnSelectionChanged = [this] {
        const shell::ComPtr<IShellItem> folder = ShellTreeView.SelectedItem();
        const shell::ComPtr<IShellItem> shown = ShellListView.CurrentItem();
        // The list is browsed only when it shows another item. A tree selection that
        // ShellListViewChange made to follow the list therefore does not browse the list again.
        if (folder && !shell::SameItem(folder.Get(), shown.Get())) {
            ShellListView.BrowseTo(folder.Get());
        }
    };
    ShellListView.OnChange = [this] {
        application::Guarded(hwnd_, [this] { ShellListViewChange(); });
    };
    ShellListView.OnNavigated = [this] { StShellNavigator1.FolderChanged(); };
    Problems.Attach(ProblemsView1);
    Problems.OnShowItem = [this](const std::string& path, bool folder) {
        application::Guarded(hwnd_, [&] { ProblemsView1DblClick(path, folder); });
    };

    // The outer size at start, centred on the desktop's work area.
    const int width = application::Scale(main_window::kWindowWidth, Dpi);
    const int height = application::Scale(main_window::kWindowHeight, Dpi);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The window is centred. With a work area 1920 wide starting at 0 and a window 800 wide, the
    // left edge is (1920 - 800) / 2 = 560.
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Arrange();
    FormCreate();
    // The list starts out showing the tree's top, with no folder selected in the tree.
    if (const shell::ComPtr<IShellItem> drives = shell::DrivesFolder()) {
        ShellListView.BrowseTo(drives.Get());
    }
}

TForm1::~TForm1() {
    if (Memo1.Handle() != nullptr) RemoveWindowSubclass(Memo1.Handle(), &TForm1::Memo1Procedure, 1);
    // rescue_ holds job_control_, and job_control_ points at job_progress_, so they are released
    // in that order.
    rescue_.reset();
    job_control_.reset();
    job_progress_.reset();
    if (Logo != nullptr) DeleteObject(Logo);
    for (HFONT font : {Font, TitleFont, UnderlinedFont}) {
        if (font != nullptr) DeleteObject(font);
    }
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        // QuitOnDestroy is false while the destructor destroys the window, so WM_DESTROY posts no
        // quit message; it is set back afterwards.
        const bool quit = QuitOnDestroy;
        QuitOnDestroy = false;
        DestroyWindow(hwnd_);
        QuitOnDestroy = quit;
    }
}

void TForm1::MakeFonts() {
    // Fonts made for an earlier Dpi are deleted before new ones replace them.
    for (HFONT font : {Font, TitleFont, UnderlinedFont}) {
        if (font != nullptr) DeleteObject(font);
    }
    Font = application::MakeFont(L"MS Sans Serif", 11, Dpi);
    TitleFont = application::MakeFont(L"Arial", 15, Dpi, true);
    UnderlinedFont = application::MakeFont(L"MS Sans Serif", 11, Dpi, false, true);
}

void TForm1::ShowMain(int show_command) {
    ShowWindow(hwnd_, show_command);
    UpdateWindow(hwnd_);
}

void TForm1::Arrange() {
    main_window::ArrangeMainWindow(*this);
}

void TForm1::FormCreate() {
    Logo = nullptr;
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(application::Icon()));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(application::SmallIcon()));
    // A missing logo leaves it empty; the window starts all the same.
    Logo = static_cast<HBITMAP>(LoadImageW(ModuleHandle(), logo_resource_.c_str(), IMAGE_BITMAP, 0,
                                           0, LR_CREATEDIBSECTION));
    main_window::CentreTaggedControls(*this);
}

void TForm1::Splitter1CanResize(Splitter& Sender, int& NewSize, bool& Accept) {
    // The comparison is strict, so the smallest pane is MinSize + 1. The right column (Splitter2)
    // also may not exceed its design width at this Dpi.
    Accept = NewSize > Sender.MinSize;
    if (&Sender == &Splitter2) {
        Accept = Accept && NewSize <= application::Scale(main_window::kRightColumnWidth, Dpi);
    }
}

void TForm1::Label4MouseEnter(Label& Sender) {
    Sender.SetUnderlined(true);
}

void TForm1::Label4MouseLeave(Label& Sender) {
    Sender.SetUnderlined(false);
}

// Each link label opens the address main_window derives from it, using the shell's "open" verb.
void TForm1::Label4Click(Label& Sender) {
    ShellExecuteW(hwnd_, L"open", main_window::MailAddress(Sender).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void TForm1::Label5Click(Label& Sender) {
    ShellExecuteW(hwnd_, L"open", main_window::ShownAddress(Sender).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void TForm1::Label8Click(Label& Sender) {
    ShellExecuteW(hwnd_, L"open", main_window::HintAddress(Sender).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

void TForm1::PaintBox1Paint(HDC Canvas) {
    // The application icon is drawn at the top-left, 32 design pixels square at this Dpi.
    DrawIconEx(Canvas, 0, 0, application::Icon(), application::Scale(32, Dpi),
               application::Scale(32, Dpi), 0, nullptr, DI_NORMAL);
}

void TForm1::PaintBox2Paint(HDC Canvas) {
    // Logo is null when loading failed or after FormClose; then nothing is drawn.
    if (Logo == nullptr) return;
    BITMAP bitmap{};
    if (GetObjectW(Logo, sizeof bitmap, &bitmap) == 0 || bitmap.bmWidth == 0) return;
    HDC memory = CreateCompatibleDC(Canvas);
    HGDIOBJ old = SelectObject(memory, Logo);
    // Drawn transparently: the colour of the bottom-left pixel counts as transparent.
    const COLORREF transparent = GetPixel(memory, 0, bitmap.bmHeight - 1);
    TransparentBlt(Canvas, 0, 0, application::Scale(bitmap.bmWidth, Dpi),
                   application::Scale(bitmap.bmHeight, Dpi), memory, 0, 0, bitmap.bmWidth,
                   bitmap.bmHeight, transparent);
    // The previous object goes back into the memory DC before the DC is deleted, so Logo is not
    // left selected in it.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void TForm1::ShellListViewChange() {
    const std::string folder = ShellListView.CurrentFolder();
    // Checksums are offered for whatever the list shows, even when it has no folder; the tree
    // follows only a non-empty folder.
    job_control_->OfferChecksums(folder);
    if (!ShellListView.HasFolder() || folder.empty()) return;
    // The tree is reselected only when it has no selection or holds another path, compared without
    // ASCII case, so a tree already on this folder is left alone.
    if (ShellTreeView.SelectedCount() == 0 ||
        !SamePath(folder, ShellTreeView.SelectedFolderPath())) {
        ShellTreeView.SelectFolder(folder);
    }
}

void TForm1::Button1Click() {
    // Tag 1 marks a running job, so the same button then aborts it.
    if (Button1.Tag == 1) {
        job_control_->Abort();
    } else {
        job_control_->Start();
    }
}

void TForm1::Timer1Timer() {
    report_->Flush();
    ShowProblems();
    if (ReadingThread) {
        progress_->Show(*ReadingThread);
        // The job progress is updated only while the thread still runs.
        if (!ReadingThread->Finished()) job_progress_->Show(*ReadingThread);
    }
}

void TForm1::JobFinished() {
    job_control_->Finish();
    // The speed lines go into the kept result before saving_ hears that the job ended, so the
    // result it gets already has them.
    if (KeptResult) KeptResult->SetSpeedLines(job_progress_->SpeedLines());
    saving_->JobEnded(KeptResult);
    ShowProblems();
    if (OnJobFinished) OnJobFinished();
}

void TForm1::ShowPage(int index) {
    // Select is called only on a change. Then exactly one of the report (0), the problems (1) and
    // the speed view (2) is shown.
    if (PageControl1.Selected() != index) PageControl1.Select(index);
    Memo1.Show(index == 0);
    ProblemsView1.Show(index == 1);
    SpeedView1.Show(index == 2);
}

void TForm1::ShowProblems() {
    std::vector<frontend::ProblemRow> rows;
    // TakeProblems hands over what came in since the last call. A missing path, a folder and a
    // file each make their kind of row, and a file may make none.
    for (main_window::ReportWriter::Problem& problem : report_->TakeProblems()) {
        if (problem.missing) {
            rows.push_back(frontend::MissingRow(problem.path));
        } else if (problem.folder) {
            rows.push_back(frontend::RowFor(problem.folder_outcome));
        } else if (std::optional<frontend::ProblemRow> row = frontend::RowFor(problem.file)) {
            rows.push_back(std::move(*row));
        }
    }
    // With nothing new, the list and the tab title stay as they are.
    if (rows.empty()) return;
    Problems.Add(std::move(rows));
    PageControl1.SetTitle(1, Wide(frontend::ProblemsTabTitle(Problems.Count())));
}

void TForm1::ReadAgainClick(const std::vector<std::string>& paths) {
    // The click is ignored while a job runs (Tag 1) or when there is nothing to read.
    if (Button1.Tag == 1 || paths.empty()) return;
    job_control_->Start(paths);
}

void TForm1::Button2Click() {
    rescue_->RescueTo();
}

void TForm1::RescueSelectedClick(const std::vector<std::string>& paths) {
    rescue_->RescueTo(paths);
}

void TForm1::ProblemsView1ContextMenu(POINT point) {
    std::vector<std::string> paths;
    std::vector<std::string> files;  // what a rescue copies
    for (const int row : ProblemsView1.SelectedRows()) {
        const frontend::ProblemRow& problem = Problems.Row(row);
        paths.push_back(problem.path);
        // Every selected row can be read again or copied; only rows RescuesRow allows go to a
        // rescue.
        if (frontend::RescuesRow(problem.kind)) files.push_back(problem.path);
    }
    if (paths.empty()) return;
    enum { kReadAgain = 1, kRescueSelected, kCopy };
    // Read Again and Rescue are grayed while a job runs, and Rescue also when no selected row can
    // be rescued; Copy is always enabled.
    const UINT idle = Button1.Tag == 0 ? 0 : MF_GRAYED;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | idle, kReadAgain, L"Read &Again");
    AppendMenuW(menu, MF_STRING | (files.empty() ? MF_GRAYED : idle), kRescueSelected,
                Wide(frontend::kRescueSelectedCaption).c_str());
    AppendMenuW(menu, MF_STRING, kCopy, L"&Copy");
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    if (chosen == kReadAgain) ReadAgainClick(paths);
    if (chosen == kRescueSelected) RescueSelectedClick(files);
    if (chosen != kCopy) return;
    // The rows' paths, one a line, as text on the clipboard.
    std::wstring text;
    for (const std::string& path : paths) text += Wide(path) + L"\r\n";
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    // The terminating null is copied too. Two paths "C:\a" and "C:\b" make 12 characters, so the
    // buffer is 13 times sizeof(wchar_t) bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        // On success the clipboard owns the memory; only on failure is it freed here.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

void TForm1::ProblemsView1DblClick(const std::string& path, bool folder) {
    // A folder row only needs the tree; the tree's selection then browses the list.
    if (folder) {
        ShellTreeView.SelectFolder(path);
        return;
    }
    // The file's folder in the tree and the list, then the file selected in the list.
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return;
    std::string parent = path.substr(0, slash);
    // A file at a drive's top, as in "C:\x.txt", gives "C:", which becomes "C:\" to name the root
    // folder.
    if (parent.size() == 2 && parent[1] == ':') parent += '\\';
    ShellTreeView.SelectFolder(parent);
    // The list is moved only when it shows another folder, compared without ASCII case.
    if (!SamePath(ShellListView.CurrentFolder(), parent)) ShellListView.SetFolder(parent);
    ShellListView.SelectPaths({path});
}

void TForm1::FormClose() {
    job_control_->Close();
    // After closing, PaintBox2Paint draws no logo.
    if (Logo != nullptr) {
        DeleteObject(Logo);
        Logo = nullptr;
    }
}

// The report's own keys and menu: Ctrl+A selects all, Ctrl+C copies (the edit control's own),
// Ctrl+S saves; the context menu has copying, selecting and saving.
LRESULT CALLBACK TForm1::Memo1Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TForm1*>(data);
    if (message == WM_CONTEXTMENU) {
        POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        // (-1, -1) marks a menu asked for from the keyboard; the menu then opens at the edit
        // control's top-left corner.
        if (point.x == -1 && point.y == -1) {
            point = {0, 0};
            ClientToScreen(window, &point);
        }
        application::Guarded(form->hwnd_, [&] { form->Memo1ContextMenu(point); });
        return 0;
    }
    // The high bit of GetKeyState is set while Ctrl is held. Any key not handled here goes on to
    // the edit control.
    if (message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        if (wparam == 'A') {
            SendMessageW(window, EM_SETSEL, 0, -1);
            return 0;
        }
        if (wparam == 'S') {
            application::Guarded(form->hwnd_, [form] { form->saving_->SaveReportAs(); });
            return 0;
        }
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

void TForm1::Memo1ContextMenu(POINT point) {
    enum { kCopy = 1, kSelectAll, kSaveReport, kSaveResult };
    HMENU menu = CreatePopupMenu();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Memo1.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // Copy is grayed while the selection is empty, and Save Result while there is no result to
    // save.
    AppendMenuW(menu, MF_STRING | (start == end ? MF_GRAYED : 0), kCopy, L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING, kSelectAll, L"Select &All\tCtrl+A");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSaveReport, L"Save &Report As...\tCtrl+S");
    AppendMenuW(menu, MF_STRING | (saving_->HasResult() ? 0 : MF_GRAYED), kSaveResult,
                L"Save Res&ult As...");
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case kCopy:
            SendMessageW(Memo1.Handle(), WM_COPY, 0, 0);
            break;
        case kSelectAll:
            SendMessageW(Memo1.Handle(), EM_SETSEL, 0, -1);
            break;
        case kSaveReport:
            saving_->SaveReportAs();
            break;
        case kSaveResult:
            saving_->SaveResultAs();
            break;
        default:
            break;
    }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            Arrange();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kButton1 && HIWORD(wparam) == BN_CLICKED) {
                application::Guarded(hwnd_, [this] { Button1Click(); });
            }
            if (LOWORD(wparam) == kButton2 && HIWORD(wparam) == BN_CLICKED) {
                application::Guarded(hwnd_, [this] { Button2Click(); });
            }
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            // All of the problem list's notifications go to Problems, whose result is returned.
            if (header->idFrom == kProblemsView1) return Problems.HandleNotify(*header);
            if (header->idFrom == kPageControl1 && header->code == TCN_SELCHANGE) {
                ShowPage(PageControl1.Selected());
            }
            return 0;
        }
        case WM_CONTEXTMENU:
            // The Problems tab's menu: the list view's own request, which its panel hands on.
            if (reinterpret_cast<HWND>(wparam) == ProblemsView1.Handle()) {
                POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                if (point.x == -1 && point.y == -1) {  // from the keyboard: at the list's corner
                    point = {0, 0};
                    ClientToScreen(ProblemsView1.Handle(), &point);
                }
                application::Guarded(hwnd_, [&] { ProblemsView1ContextMenu(point); });
                return 0;
            }
            // Menu requests from other windows get the default handling.
            return Default(message, wparam, lparam);
        case WM_TIMER:
            if (wparam == kTimer1) application::Guarded(hwnd_, [this] { Timer1Timer(); });
            return 0;
        case WM_SETCURSOR:
            // While Busy, the wait cursor shows over the form's and the report's client areas.
            // Returning TRUE keeps the default handling from setting another cursor.
            if (Busy && LOWORD(lparam) == HTCLIENT &&
                (reinterpret_cast<HWND>(wparam) == hwnd_ ||
                 reinterpret_cast<HWND>(wparam) == Memo1.Handle())) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            return Default(message, wparam, lparam);
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The window cannot be dragged smaller than 320 by 300 design pixels.
            info->ptMinTrackSize = {application::Scale(320, Dpi), application::Scale(300, Dpi)};
            return 0;
        }
        case WM_DPICHANGED: {
            // HIWORD of wparam is the new DPI. Fonts are remade and applied and the window takes
            // the suggested rectangle; only then are the controls laid out and the tagged ones
            // centred.
            Dpi = HIWORD(wparam);
            MakeFonts();
            main_window::ApplyFonts(*this);
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            Arrange();
            main_window::CentreTaggedControls(*this);
            return 0;
        }
        case WM_CLOSE:
            application::Guarded(hwnd_, [this] { FormClose(); });
            // After FormClose, when browsing is not enabled and the reading thread has not
            // finished, the job is abandoned before the window is destroyed.
            if (!JobState.BrowsingEnabled() && ReadingThread && !ReadingThread->Finished()) {
                job_control_->Abandon();
            }
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Only a window with QuitOnDestroy set ends the message loop; the destructor clears
            // the flag while it destroys the window.
            if (QuitOnDestroy) PostQuitMessage(0);
            return 0;
        default:
            return Default(message, wparam, lparam);
    }
}

}  // namespace vellum::win32
