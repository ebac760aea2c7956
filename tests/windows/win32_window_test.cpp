// The real main window of vellum.exe, made in this process and driven through its controls:
// selections in the shell tree and list, BM_CLICK on READ! and ABORT!, messages pumped until
// the job's end; its report (Memo1's WM_GETTEXT) against vellum-cli.exe's for the same paths; the
// whole job's figures against the job's own, and the Speed tab's picture as PrintWindow takes it.

#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Unit1.h"
#include "application.h"
#include "job/speed_meter.h"
#include "main_window/about_panel.h"
#include "main_window/job_progress.h"
#include "main_window/layout.h"
#include "main_window/report_saving.h"
#include "main_window/rescue_control.h"
#include "platform/win32_file_services.h"
#include "win_test_process.h"
#include "win_test_tree.h"

namespace {

using vellum::test::ProcessRun;
using vellum::test::WinTempTree;
using vellum::win32::TForm1;
using vellum::win32::Utf8;
using vellum::win32::Wide;
using Lines = std::vector<std::string>;

std::string CliPath() {
    const std::wstring built = Wide(VELLUM_CLI);
    wchar_t full[MAX_PATH + 1];
    const DWORD n = GetFullPathNameW(built.c_str(), MAX_PATH + 1, full, nullptr);
    return Utf8(std::wstring(full, n));
}

// Handles this thread's messages until done() holds. A bound on the wait only keeps a broken
// window from hanging the suite; nothing here depends on how fast anything is.
bool PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// The text of a window as another program reads it.
std::string WindowText(HWND window) {
    const LRESULT n = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(n + 1),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return Utf8(text);
}

// The report with the two lines that differ from run to run (the date and time, the elapsed
// time) replaced by markers; every other byte, CR LF included, is kept.
std::string WithoutClock(const std::string& report) {
    std::string text =
        std::regex_replace(report, std::regex("Time elapsed: [^\r\n]*"), "Time elapsed: <elapsed>");
    const std::string head = "Vellum 3.0 Report\r\n\r\n";
    if (text.rfind(head, 0) == 0) {
        const std::size_t end = text.find("\r\n", head.size());
        if (end != std::string::npos) text.replace(head.size(), end - head.size(), "<date>");
    }
    return text;
}

// Watches a control's messages from the window's own thread: the test acts at an exact point
// of the job (inside its first notification, while the job waits).
class Watch {
public:
    Watch(HWND window, std::function<void(UINT, WPARAM, LPARAM)> seen)
        : window_(window), seen_(std::move(seen)) {
        SetWindowSubclass(window_, &Watch::Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~Watch() { RemoveWindowSubclass(window_, &Watch::Procedure, 1); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR, DWORD_PTR data) {
        const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
        reinterpret_cast<Watch*>(data)->seen_(message, wparam, lparam);
        return result;
    }
    HWND window_;
    std::function<void(UINT, WPARAM, LPARAM)> seen_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TForm1>();
        form_->QuitOnDestroy = false;
        form_->OnJobFinished = [this] { ++jobs_finished_; };
        form_->ShowMain(SW_SHOWNOACTIVATE);
        tree_.File("disc\\sub\\a.bin", 5000);
        tree_.File("disc\\b.bin", 2097152 + 1);
        tree_.File("disc\\empty.bin", 0);
    }
    void TearDown() override { form_.reset(); }

    // Selects folder in the tree, as the navigator's box or a click would, and waits until the
    // list shows it.
    void SelectInTree(const std::string& folder) {
        form_->ShellTreeView.SelectFolder(folder);
        ASSERT_TRUE(PumpUntil([&] { return form_->ShellListView.CurrentFolder() == folder; }))
            << "the list never showed " << folder;
    }

    // Presses READ! and handles messages until the job's end-of-thread handler has run.
    void ReadAndWait() {
        const int before = jobs_finished_;
        form_->Button1.Click();
        ASSERT_TRUE(PumpUntil([&] { return jobs_finished_ > before; })) << "no JobFinished";
    }

    std::string Report() const { return WindowText(form_->Memo1.Handle()); }

    std::string CliReport(const Lines& paths) const {
        const ProcessRun run = vellum::test::RunProcess(CliPath(), paths);
        return run.out;
    }

    std::unique_ptr<TForm1> form_;
    int jobs_finished_ = 0;
    WinTempTree tree_;
};

TEST_F(WindowTest, TreeFolderReadsInFullWithTheCliReportByteForByte) {
    const std::string held = tree_.File("disc\\held.log", 10);
    const vellum::test::FileHeldByAnotherProcess writer(held);
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big buffer" : "small buffer");
        form_->CheckBox1.SetChecked(big);
        SelectInTree(tree_.Path("disc"));
        ReadAndWait();
        Lines args;
        if (big) args.push_back("--big-buffer");
        args.push_back(tree_.Path("disc"));
        const std::string cli = CliReport(args);
        const std::string report = Report();
        EXPECT_EQ(WithoutClock(report), WithoutClock(cli));
        EXPECT_NE(report.find("\r\n1 error detected\r\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\r\n4 files in\r\n2 folders\r\n"), std::string::npos) << report;
        EXPECT_TRUE(report.size() > 7 && report.substr(report.size() - 7) == "Done.\r\n");
    }
}

TEST_F(WindowTest, ListSelectionReadsExactlyTheSelectedItemsInTheListsOrder) {
    SelectInTree(tree_.Path("disc"));
    const std::vector<std::string> wanted = {tree_.Path("disc\\b.bin"), tree_.Path("disc\\sub")};
    form_->ShellListView.SelectPaths(wanted);
    ASSERT_TRUE(PumpUntil([&] { return form_->ShellListView.SelectedCount() == 2; }));
    const std::vector<std::string> selected = form_->ShellListView.SelectedPaths();
    ReadAndWait();
    const std::string report = Report();
    EXPECT_EQ(WithoutClock(report), WithoutClock(CliReport(selected)));
    EXPECT_NE(report.find("\r\n2 files in\r\n1 folder\r\n2,102,153 bytes\r\n"), std::string::npos)
        << report;
}

TEST_F(WindowTest, ReadWithNothingSelectedChangesNothing) {
    ASSERT_EQ(form_->ShellTreeView.SelectedCount(), 0);
    ASSERT_EQ(form_->ShellListView.SelectedCount(), 0);
    form_->Button1.Click();
    PumpUntil([] { return true; });
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(form_->Button1.Text(), L"READ!");
    EXPECT_EQ(form_->Button1.Tag, 0);
    EXPECT_EQ(form_->StatusText(), L"Ready");
    EXPECT_EQ(jobs_finished_, 0);
}

TEST_F(WindowTest, WhileAJobRunsTheWindowShowsItAndAfterwardsIsIdleAgain) {
    SelectInTree(tree_.Path("disc"));
    // Seen inside the job's first notification, while the job waits.
    std::vector<std::wstring> statuses;
    bool checked = false;
    const Watch watch(form_->StatusBar1.Handle(), [&](UINT message, WPARAM, LPARAM) {
        if (message != SB_SETTEXTW) return;
        statuses.push_back(form_->StatusText());
        if (checked || statuses.back().rfind(Wide(tree_.Path("disc")), 0) != 0) return;
        checked = true;
        EXPECT_EQ(form_->Button1.Text(), L"ABORT!");
        EXPECT_EQ(form_->Button1.Tag, 1);
        EXPECT_TRUE(form_->Button1.Enabled());
        EXPECT_FALSE(form_->ShellTreeView.Enabled());
        EXPECT_FALSE(form_->ShellListView.Enabled());
        EXPECT_TRUE(form_->CheckBox1.Enabled());
        EXPECT_TRUE(form_->Busy);
    });
    ReadAndWait();
    EXPECT_TRUE(checked);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), L"Examining...");
    EXPECT_EQ(statuses.back(), L"Ready");
    EXPECT_EQ(form_->Button1.Text(), L"READ!");
    EXPECT_EQ(form_->Button1.Tag, 0);
    EXPECT_TRUE(form_->Button1.Enabled());
    EXPECT_TRUE(form_->ShellTreeView.Enabled());
    EXPECT_TRUE(form_->ShellListView.Enabled());
    EXPECT_FALSE(form_->Busy);
    EXPECT_EQ(form_->Label6.Text(), L"");
    EXPECT_EQ(form_->Label11.Text(), L"");
    EXPECT_EQ(form_->ProgressBar1.Position(), form_->ProgressBar1.Min());
}

TEST_F(WindowTest, AbortDisablesTheButtonAtOnceAndTheReportEndsWithTheAbortLine) {
    // ABORT! is pressed while the job is certainly still reading: the slow medium's slow.bin
    // takes seconds, a.txt before it is read and z.txt after it is not.
    const char* drive = std::getenv("VELLUM_TEST_SLOW");
    if (drive == nullptr || *drive == '\0') {
        GTEST_SKIP() << "no slow medium (VELLUM_TEST_SLOW names a drive on the FUSE fixture)";
    }
    SelectInTree(std::string(drive) + "\\slow");
    bool pressed = false;
    const Watch watch(form_->StatusBar1.Handle(), [&](UINT message, WPARAM, LPARAM) {
        if (message != SB_SETTEXTW || pressed) return;
        if (form_->StatusText().find(L"slow.bin") == std::wstring::npos) return;
        pressed = true;
        form_->Button1.Click();
        EXPECT_FALSE(form_->Button1.Enabled());
        EXPECT_EQ(form_->Button1.Text(), L"ABORT!");
    });
    ReadAndWait();
    ASSERT_TRUE(pressed);
    const std::string report = Report();
    EXPECT_NE(report.find("\r\n2 files in\r\n"), std::string::npos) << report;
    const std::string end = "\r\n\r\nAborted by user !\r\n\r\n";
    const std::size_t at = report.find(end);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_TRUE(std::regex_match(report.substr(at + end.size()),
                                 std::regex("Time elapsed: \\d\\d.\\d\\d.\\d\\d\r\nDone\\.\r\n")))
        << report;
    EXPECT_EQ(form_->Button1.Text(), L"READ!");
    EXPECT_TRUE(form_->Button1.Enabled());
}

TEST_F(WindowTest, ClosingDuringAJobEndsTheWindowWithoutWaitingForTheJob) {
    SelectInTree(tree_.Path("disc"));
    std::string last_report;
    bool closed = false;
    const HWND window = form_->Handle();
    const Watch watch(form_->StatusBar1.Handle(), [&](UINT message, WPARAM, LPARAM) {
        if (message != SB_SETTEXTW || closed || form_->StatusText() == L"Examining...") return;
        closed = true;
        last_report = Report();
        // The job waits for this notification to end: were the window to wait for the job,
        // this would never return.
        SendMessageW(window, WM_CLOSE, 0, 0);
    });
    form_->Button1.Click();
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(jobs_finished_, 0);
    EXPECT_EQ(form_->ReadingThread, nullptr);  // left to run on until the process ends
    EXPECT_EQ(last_report.find("files in"), std::string::npos) << last_report;
    EXPECT_EQ(last_report.find("Done."), std::string::npos) << last_report;
}

TEST_F(WindowTest, TheTreeFollowsTheListIntoAFolderAndBackAndUp) {
    SelectInTree(tree_.Path("disc"));
    // Opening a folder in the list: the tree selects it.
    ASSERT_TRUE(form_->ShellListView.SetFolder(tree_.Path("disc\\sub")));
    EXPECT_TRUE(PumpUntil(
        [&] { return form_->ShellTreeView.SelectedFolderPath() == tree_.Path("disc\\sub"); }));
    // The navigator's Back and Up One Level act on the list; the tree follows.
    SendMessageW(form_->StShellNavigator1.Handle(), WM_COMMAND,
                 vellum::win32::shell::ShellNavigator::kBack, 0);
    EXPECT_TRUE(
        PumpUntil([&] { return form_->ShellTreeView.SelectedFolderPath() == tree_.Path("disc"); }));
    SendMessageW(form_->StShellNavigator1.Handle(), WM_COMMAND,
                 vellum::win32::shell::ShellNavigator::kUp, 0);
    EXPECT_TRUE(
        PumpUntil([&] { return form_->ShellTreeView.SelectedFolderPath() == tree_.root(); }));
    EXPECT_EQ(form_->ShellListView.CurrentFolder(), tree_.root());
}

TEST_F(WindowTest, SplitterCanResizeRefusesTooSmallPanesAndAWiderRightColumn) {
    struct Case {
        vellum::win32::Splitter TForm1::*splitter;
        int new_size;  // design pixels
        bool accepted;
    };
    const Case cases[] = {
        {&TForm1::Splitter2, 100, true},  {&TForm1::Splitter2, 185, true},
        {&TForm1::Splitter2, 186, false}, {&TForm1::Splitter2, 30, false},
        {&TForm1::Splitter2, 31, true},   {&TForm1::Splitter1, 30, false},
        {&TForm1::Splitter1, 400, true},  {&TForm1::Splitter3, 30, false},
        {&TForm1::Splitter3, 300, true},
    };
    for (const Case& c : cases) {
        vellum::win32::Splitter& splitter = (*form_).*c.splitter;
        SCOPED_TRACE(c.new_size);
        int size = vellum::win32::application::Scale(c.new_size, form_->Dpi);
        bool accept = size > splitter.MinSize;
        form_->Splitter1CanResize(splitter, size, accept);
        EXPECT_EQ(accept, c.accepted);
    }
}

TEST_F(WindowTest, DraggingTheRightSplitterNarrowsTheColumnAndStopsAtItsDesignWidth) {
    const int before = form_->Panel1.Width();
    EXPECT_TRUE(form_->Splitter2.DragBy(40));  // to the right: narrower
    EXPECT_LT(form_->Panel1.Width(), before);
    EXPECT_FALSE(form_->Splitter2.DragBy(-80));  // back past the design width: refused
    EXPECT_TRUE(form_->Splitter2.DragBy(-40));
    EXPECT_EQ(form_->Panel1.Width(), before);
}

TEST_F(WindowTest, TheTreeRefusesAFolderOutsideTheDrives) {
    SelectInTree(tree_.Path("disc"));
    try {
        // The Recycle Bin lies on the desktop, outside "My Computer".
        form_->ShellTreeView.SelectFolder("::{645FF040-5081-101B-9F08-00AA002F954E}");
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Invalid folder");
    }
    EXPECT_EQ(form_->ShellTreeView.SelectedFolderPath(), tree_.Path("disc"));
}

TEST_F(WindowTest, TheLayoutAndTheAboutPanelAreAsDesigned) {
    const auto s = [this](int v) { return vellum::win32::application::Scale(v, form_->Dpi); };
    EXPECT_EQ(form_->Panel1.Width(), s(185));
    EXPECT_EQ(form_->Button1.Text(), L"READ!");
    EXPECT_EQ(form_->CheckBox1.Text(), L"Use big buffer");
    EXPECT_FALSE(form_->CheckBox1.Checked());
    EXPECT_EQ(form_->StatusText(), L"Ready");
    EXPECT_EQ(form_->Label1.Text(), L"Vellum 3.0 ");
    const LONG_PTR style = GetWindowLongPtrW(form_->Memo1.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_HSCROLL);
    // The tagged labels are centred in the about panel's width.
    for (const vellum::win32::Label* label : {&form_->Label2, &form_->Label4, &form_->Label10}) {
        const RECT r = label->Bounds();
        EXPECT_EQ(r.left, (form_->Panel3.Width() - (r.right - r.left)) / 2);
    }
    EXPECT_NE(form_->Logo, nullptr);
    EXPECT_EQ(vellum::win32::main_window::MailAddress(form_->Label4),
              L"mailto:fennick@vellum.example.org?subject=Vellum 3.0");
    EXPECT_EQ(vellum::win32::main_window::ShownAddress(form_->Label5), L"vellum.example.org");
}

// Clicks a column's header of a list view as the mouse would.
void ClickHeader(HWND list, int column) {
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT rect{};
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rect));
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
}

std::vector<std::string> Column(const vellum::win32::ListView& list, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.Count(); ++row) texts.push_back(Utf8(list.ItemText(row, column)));
    return texts;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(Wide(path)), std::ios::binary);
    out << bytes;
}

TEST_F(WindowTest, ProblemsTabListsEachProblemAndSortsByAClickedColumn) {
    const std::string held = tree_.File("disc\\held.log", 10);
    const vellum::test::FileHeldByAnotherProcess writer(held);
    // A manifest in the folder: one digest that differs, one file that is not there.
    WriteFile(tree_.Path("disc\\SHA256SUMS"),
              "0000000000000000000000000000000000000000000000000000000000000000  b.bin\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  empty.bin\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  gone.bin\n");
    SelectInTree(tree_.Path("disc"));
    ASSERT_TRUE(PumpUntil([&] { return form_->CheckBox2.Enabled(); }))
        << "the folder's manifest is not offered";
    form_->CheckBox2.SetChecked(true);
    ReadAndWait();
    const std::string report = Report();
    EXPECT_NE(report.find("Checksums (SHA256SUMS): 1 OK, 1 FAILED, 1 missing"), std::string::npos)
        << report;
    EXPECT_EQ(
        WithoutClock(report),
        WithoutClock(CliReport({"--sums", tree_.Path("disc\\SHA256SUMS"), tree_.Path("disc")})));

    EXPECT_EQ(form_->PageControl1.Title(1), L"Problems (3)");
    const int status = static_cast<int>(vellum::frontend::ProblemColumn::Status);
    const int path = static_cast<int>(vellum::frontend::ProblemColumn::Path);
    ClickHeader(form_->ProblemsView1.Handle(), path);
    EXPECT_EQ(
        Column(form_->ProblemsView1, path),
        (std::vector<std::string>{tree_.Path("disc\\b.bin"), tree_.Path("disc\\gone.bin"), held}));
    EXPECT_EQ(Column(form_->ProblemsView1, status),
              (std::vector<std::string>{"checksum failed", "missing", "open failed"}));
    ClickHeader(form_->ProblemsView1.Handle(), path);  // again: the other way round
    EXPECT_EQ(Column(form_->ProblemsView1, path).front(), held);

    // Read Again over a row: a job over that file alone.
    const int before = jobs_finished_;
    form_->CheckBox2.SetChecked(false);
    form_->ReadAgainClick({form_->Problems.Row(0).path});
    ASSERT_TRUE(PumpUntil([&] { return jobs_finished_ > before; }));
    EXPECT_EQ(WithoutClock(Report()), WithoutClock(CliReport({held})));
    EXPECT_EQ(form_->PageControl1.Title(1), L"Problems (1)");
}

// Answers the message box the window shows, keeping its text.
class MessageBoxAnswer {
public:
    MessageBoxAnswer() {
        g_text.clear();
        timer_ = SetTimer(nullptr, 0, 50, &MessageBoxAnswer::Tick);
    }
    ~MessageBoxAnswer() { KillTimer(nullptr, timer_); }
    static const std::string& Text() { return g_text; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &MessageBoxAnswer::Each, 0);
    }
    static BOOL CALLBACK Each(HWND window, LPARAM) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        wchar_t text[1024] = {};
        GetDlgItemTextW(window, 0xFFFF, text, 1024);  // the message box's text
        g_text = Utf8(text);
        EndDialog(window, IDOK);
        SendMessageW(window, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    static inline std::string g_text;
    UINT_PTR timer_ = 0;
};

TEST_F(WindowTest, SaveReportWritesTheReportAndAFileThatCannotBeWrittenGivesTheReason) {
    SelectInTree(tree_.Path("disc"));
    ReadAndWait();
    std::string target = tree_.Path("report.txt");
    form_->Saving().ChooseFile = [&](const std::wstring& title, const std::wstring& name,
                                     const std::wstring&, const std::wstring&,
                                     const std::wstring&) {
        EXPECT_EQ(title, L"Save Report As");
        EXPECT_TRUE(
            std::regex_match(Utf8(name), std::regex(R"(Vellum report \d{4}-\d\d-\d\d \d{4}\.txt)")))
            << Utf8(name);
        return target;
    };
    form_->Saving().SaveReportAs();
    EXPECT_EQ(FileBytes(target), Report());

    // Held open by another program, which shares no writing. (A read-only file would do on
    // Windows; under Wine run as root the system lets root write it.)
    target = tree_.File("locked.txt", 3);
    const vellum::test::FileHeldByAnotherProcess writer(target);
    const MessageBoxAnswer answer;
    form_->Saving().SaveReportAs();
    EXPECT_EQ(MessageBoxAnswer::Text().rfind("Cannot save \"" + target + "\". ", 0), 0u)
        << MessageBoxAnswer::Text();
    EXPECT_GT(MessageBoxAnswer::Text().size(), target.size() + 16);
    EXPECT_EQ(FileBytes(target).size(), 3u);
}

// The whole job's labels, as the window shows them.
struct Figures {
    std::wstring bytes, files, elapsed, speed, left;
};

Figures Shown(const TForm1& form) {
    return {form.Label17.Text(), form.Label13.Text(), form.Label14.Text(), form.Label15.Text(),
            form.Label16.Text()};
}

TEST_F(WindowTest, AfterAJobTheWholeJobsFiguresAreTheJobsOwnAndEachSaysWhatItIs) {
    tree_.File("disc\\sub\\c.bin", 70000);
    SelectInTree(tree_.Path("disc"));
    ReadAndWait();
    const vellum::TReadingThread& job = *form_->ReadingThread;
    ASSERT_EQ(job.FileCount, 4);
    const Figures figures = Shown(*form_);
    const std::string total =
        vellum::PartOfText(job.TotalBytes.load(), job.TotalBytes.load(), true, "/");
    EXPECT_EQ(Utf8(figures.bytes), "100%  " + total);
    EXPECT_EQ(total, "2.17/2.17 MB");
    EXPECT_EQ(figures.files, L"4 of 4 files");
    EXPECT_TRUE(std::regex_match(Utf8(figures.elapsed), std::regex("\\d+:\\d\\d")))
        << Utf8(figures.elapsed);
    EXPECT_EQ(figures.left, L"");  // the job is over
    EXPECT_EQ(form_->ProgressBar2.Position(), form_->ProgressBar2.Max());

    // Every number has a tooltip saying what it is.
    const struct {
        const vellum::win32::Label& label;
        const wchar_t* begins;
    } hints[] = {
        {form_->Label6, L"Bytes read of the file"},
        {form_->Label11, L"Bytes of the job so far"},
        {form_->Label17, L"The whole job: bytes"},
        {form_->Label13, L"Files begun"},
        {form_->Label14, L"Time elapsed"},
        {form_->Label15, L"Read speed"},
        {form_->Label16, L"Time left"},
    };
    for (const auto& h : hints) {
        EXPECT_EQ(h.label.Hint().rfind(h.begins, 0), 0u) << Utf8(h.label.Hint());
    }

    // The Speed tab beside Report and Problems; the file at each point of its axis is the job's.
    EXPECT_EQ(form_->PageControl1.Title(2), L"Speed");
    form_->ShowPage(2);
    EXPECT_TRUE(form_->SpeedView1.Visible());
    EXPECT_FALSE(form_->Memo1.Visible());
    EXPECT_FALSE(form_->ProblemsView1.Visible());
    std::vector<std::string> named;
    for (int x = 0; x < form_->SpeedView1.Width(); ++x) {
        const std::string file = form_->SpeedView1.FileAt(form_->SpeedView1.PositionAt(x));
        if (!file.empty() && (named.empty() || named.back() != file)) named.push_back(file);
    }
    // In the job's order; the empty file takes no room on the axis.
    EXPECT_EQ(named,
              (std::vector<std::string>{tree_.Path("disc\\b.bin"), tree_.Path("disc\\sub\\a.bin"),
                                        tree_.Path("disc\\sub\\c.bin")}));
    form_->ShowPage(0);
    EXPECT_TRUE(form_->Memo1.Visible());
    EXPECT_FALSE(form_->SpeedView1.Visible());
}

// The view's picture as PrintWindow takes it: 32-bit pixels, top row first.
class Picture {
public:
    explicit Picture(HWND window) {
        RECT client;
        GetClientRect(window, &client);
        width_ = client.right;
        height_ = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        printed_ = PrintWindow(window, dc_, PW_CLIENTONLY) != FALSE;
        GdiFlush();
        bits_ = static_cast<const std::uint32_t*>(bits);
    }
    ~Picture() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    bool Printed() const { return printed_; }
    int Width() const { return width_; }
    // Whether a pixel in column x within rows [top, bottom] matches.
    template <typename Match>
    bool Any(int x, int top, int bottom, Match match) const {
        for (int y = std::max(0, top); y <= std::min(height_ - 1, bottom); ++y) {
            const std::uint32_t p = bits_[static_cast<std::size_t>(y) * width_ + x];
            if (match(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                      static_cast<int>(p & 0xFF))) {
                return true;
            }
        }
        return false;
    }

private:
    int width_ = 0, height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    const std::uint32_t* bits_ = nullptr;
    bool printed_ = false;
};

bool Blue(int r, int, int b) {
    return b > 150 && r < 120;
}
bool Red(int r, int g, int b) {
    return r > 150 && g < 80 && b < 80;
}

TEST_F(WindowTest, TheSpeedTabDrawsTheCurveAtItsSpeedOverItsBytesAndNamesTheFileAtAPoint) {
    constexpr std::int64_t MB = 1000000;
    // 40 MB at 10 MB/s, then 40 MB at 5 MB/s, a sample every 100 ms; a 1 s window.
    vellum::SpeedMeter meter(1.0);
    meter.Add(0, 0, 0);
    std::int64_t bytes = 0;
    for (int tick = 1; bytes < 80 * MB; ++tick) {
        bytes += bytes < 40 * MB ? MB : MB / 2;
        meter.Add(tick / 10.0, bytes, bytes);
    }
    vellum::win32::speed::SpeedView& view = form_->SpeedView1;
    view.Clear(&meter);
    view.SetJobSize(80 * MB);
    view.AddFile(0, "V:\\disc\\fast.bin");
    view.AddFile(40 * MB, "V:\\disc\\empty.bin");  // no bytes: slow.bin owns its place
    view.AddFile(40 * MB, "V:\\disc\\slow.bin");
    view.AddDamaged(60 * MB, 64 * MB, "V:\\disc\\slow.bin");
    form_->ShowPage(2);
    const Picture picture(view.Handle());
    ASSERT_TRUE(picture.Printed());
    ASSERT_GT(picture.Width(), 200);

    // A quarter in: 10 MB/s; three quarters in: 5 MB/s; and nowhere near the other.
    const int fast = view.ColumnOf(20 * MB);
    const int slow = view.ColumnOf(70 * MB);
    const auto curve_at = [&](int x, double mb_per_s) {
        return picture.Any(x, view.RowOf(mb_per_s) - 2, view.RowOf(mb_per_s) + 2, Blue);
    };
    EXPECT_TRUE(curve_at(fast, 10));
    EXPECT_FALSE(curve_at(fast, 5));
    EXPECT_TRUE(curve_at(slow, 5));
    EXPECT_FALSE(curve_at(slow, 10));
    // The damaged range, on the x axis; not beside it.
    const int axis = view.RowOf(0);
    EXPECT_TRUE(picture.Any(view.ColumnOf(62 * MB), axis - 3, axis + 1, Red));
    EXPECT_FALSE(picture.Any(view.ColumnOf(50 * MB), axis - 3, axis + 1, Red));

    // The tooltip as the mouse moves over the curve.
    const struct {
        std::int64_t position;
        const wchar_t* tip;
    } cases[] = {{10 * MB, L"V:\\disc\\fast.bin"},
                 {50 * MB, L"V:\\disc\\slow.bin"},
                 {62 * MB, L"V:\\disc\\slow.bin\r\ndamaged"},
                 {-1, L""}};
    for (const auto& c : cases) {
        const int x = c.position < 0 ? 2 : view.ColumnOf(c.position);
        SendMessageW(view.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, view.RowOf(1)));
        EXPECT_EQ(view.TipText(), c.tip) << c.position;
    }
}

// "m:ss left" as seconds; -1 for any other text.
int SecondsLeft(const std::wstring& text) {
    std::wsmatch m;
    static const std::wregex left(L"(\\d+):(\\d\\d) left");
    if (!std::regex_match(text, m, left)) return -1;
    return std::stoi(m[1].str()) * 60 + std::stoi(m[2].str());
}

TEST_F(WindowTest, OnASlowMediumTheSpeedIsAtMostItsRateAndTheTimeLeftFalls) {
    // A drive mapped to the fault-injecting file system (scripts/test-windows.sh mounts it where
    // this machine can): slow\slow.bin served in 4 KiB requests each answered 25 ms late, so
    // never faster than 0.164 MB/s, however loaded the machine; about 7 s in all.
    const char* drive = std::getenv("VELLUM_TEST_SLOW");
    if (drive == nullptr || *drive == '\0') {
        GTEST_SKIP() << "no slow medium (VELLUM_TEST_SLOW names a drive on the FUSE fixture)";
    }
    constexpr double kRate = 4096 / 0.025 / 1e6;
    const std::string folder = std::string(drive) + "\\slow";
    SelectInTree(folder);
    form_->ShowPage(2);
    const int before = jobs_finished_;
    form_->Button1.Click();
    std::vector<Figures> seen;  // each change of the labels during the job
    ASSERT_TRUE(PumpUntil([&] {
        const Figures now = Shown(*form_);
        if (jobs_finished_ == before &&
            (seen.empty() || seen.back().speed != now.speed || seen.back().left != now.left)) {
            seen.push_back(now);
        }
        return jobs_finished_ > before;
    }));

    std::vector<int> lefts;
    int speeds = 0;
    for (const Figures& f : seen) {
        if (f.left.empty()) continue;
        lefts.push_back(SecondsLeft(f.left));
        EXPECT_GE(lefts.back(), 0) << Utf8(f.left);
        // Once the time left is known, the job's size is: its files are counted.
        EXPECT_EQ(f.files.substr(f.files.size() - 11), L" of 3 files") << Utf8(f.files);
        double mb_per_s = 0;
        ASSERT_EQ(std::swscanf(f.speed.c_str(), L"%lf MB/s", &mb_per_s), 1) << Utf8(f.speed);
        EXPECT_GT(mb_per_s, 0);
        EXPECT_LE(mb_per_s, kRate * 1.1) << Utf8(f.speed);
        ++speeds;
    }
    ASSERT_GE(lefts.size(), 3u) << "the time left was shown too seldom";
    for (std::size_t i = 1; i < lefts.size(); ++i) EXPECT_LE(lefts[i], lefts[i - 1] + 1) << i;
    EXPECT_LT(lefts.back(), lefts.front());
    EXPECT_GT(speeds, 0);

    // At the end: all of it, no time left, and the curve's axis names the big file.
    const Figures end = Shown(*form_);
    EXPECT_EQ(end.files, L"3 of 3 files");
    EXPECT_EQ(end.left, L"");
    EXPECT_EQ(end.bytes.rfind(L"100%  ", 0), 0u) << Utf8(end.bytes);
    const std::string big = folder + "\\slow.bin";
    const vellum::win32::speed::SpeedView& view = form_->SpeedView1;
    EXPECT_EQ(view.FileAt(view.PositionAt(view.ColumnOf(500 * 1024))), big);
}

TEST_F(WindowTest, RescueToCopiesTheTreeWholeAndARefusedFolderStartsNothing) {
    // A folder that holds a file no rescue wrote: refused before anything is read.
    const std::string theirs = tree_.Folder("theirs");
    tree_.File("theirs\\keep.txt", 7);
    std::string answer = theirs;
    int asked = 0;
    form_->Rescuing().ChooseFolder = [&](const std::wstring& title) {
        EXPECT_EQ(title, L"Rescue To");
        ++asked;
        return answer;
    };
    SelectInTree(tree_.Path("disc"));
    {
        const MessageBoxAnswer box;
        form_->Button2.Click();
        EXPECT_EQ(MessageBoxAnswer::Text(), "Cannot rescue to \"" + theirs +
                                                "\": it is not empty, and no earlier rescue "
                                                "wrote it.");
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form_->Button1.Text(), L"READ!");
    EXPECT_EQ(jobs_finished_, 0);
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(FileBytes(tree_.Path("theirs\\keep.txt")).size(), 7u);

    // A new folder: every file copied whole, in the place cp -r gives it, no mapfile.
    answer = tree_.Path("rescued");
    form_->Button2.Click();
    EXPECT_EQ(form_->Button1.Text(), L"ABORT!");
    EXPECT_FALSE(IsWindowEnabled(form_->Button2.Handle()));
    ASSERT_TRUE(PumpUntil([&] { return jobs_finished_ == 1; })) << "no JobFinished";
    EXPECT_TRUE(IsWindowEnabled(form_->Button2.Handle()));
    EXPECT_EQ(asked, 2);
    const std::string report = Report();
    EXPECT_NE(report.find("\r\nRescued to " + answer + ": 3 files complete\r\n"), std::string::npos)
        << report;
    for (const char* name : {"sub\\a.bin", "b.bin", "empty.bin"}) {
        SCOPED_TRACE(name);
        const std::string copy = tree_.Path(std::string("rescued\\disc\\") + name);
        EXPECT_EQ(GetFileAttributesW(Wide(copy + ".vellum-map").c_str()), INVALID_FILE_ATTRIBUTES);
        const std::string bytes = FileBytes(copy);
        EXPECT_EQ(bytes, FileBytes(tree_.Path(std::string("disc\\") + name)));
    }
    EXPECT_EQ(FileBytes(tree_.Path("rescued\\disc\\b.bin")).size(), 2097153u);
}

// Answers the popup menu the window tracks: notes each entry's text and whether it can be
// chosen, then types key there (an entry's mnemonic).
class MenuAnswer {
public:
    explicit MenuAnswer(wchar_t key) {
        g_key = key;
        g_entries.clear();
        timer_ = SetTimer(nullptr, 0, 50, &MenuAnswer::Tick);
    }
    ~MenuAnswer() { KillTimer(nullptr, timer_); }
    // "Read &Again" and so on, with "(grey)" after one that cannot be chosen.
    static const std::vector<std::string>& Entries() { return g_entries; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &MenuAnswer::Each, 0);
    }
    static BOOL CALLBACK Each(HWND window, LPARAM) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32768" || !IsWindowVisible(window) || !g_entries.empty()) {
            return TRUE;
        }
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[128] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            g_entries.push_back(Utf8(text) + ((state & MF_GRAYED) != 0 ? " (grey)" : ""));
        }
        PostMessageW(window, WM_CHAR, g_key, 0);
        return FALSE;
    }
    static inline wchar_t g_key = 0;
    static inline std::vector<std::string> g_entries;
    UINT_PTR timer_ = 0;
};

TEST_F(WindowTest, ProblemsMenuRescuesTheChosenRowsFilesAndNothingElse) {
    const std::string held = tree_.File("disc\\held.log", 10);
    const vellum::test::FileHeldByAnotherProcess writer(held);
    WriteFile(tree_.Path("disc\\SHA256SUMS"),
              "0000000000000000000000000000000000000000000000000000000000000000  b.bin\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  gone.bin\n");
    SelectInTree(tree_.Path("disc"));
    ASSERT_TRUE(PumpUntil([&] { return form_->CheckBox2.Enabled(); }));
    form_->CheckBox2.SetChecked(true);
    ReadAndWait();
    ASSERT_EQ(form_->ProblemsView1.Count(), 3);  // b.bin, gone.bin, held.log
    form_->CheckBox2.SetChecked(false);

    // Every row chosen, the menu opened over the list as a right-click opens it, its rescue
    // entry picked by its mnemonic: the files the job met are copied, the missing one is not.
    ListView_SetItemState(form_->ProblemsView1.Handle(), -1, LVIS_SELECTED, LVIS_SELECTED);
    const std::string dest = tree_.Path("rescued");
    form_->Rescuing().ChooseFolder = [&](const std::wstring&) { return dest; };
    {
        const MenuAnswer menu(L's');
        SendMessageW(form_->ProblemsView1.Handle(), WM_CONTEXTMENU,
                     reinterpret_cast<WPARAM>(form_->ProblemsView1.Handle()), MAKELPARAM(-1, -1));
        EXPECT_EQ(MenuAnswer::Entries(),
                  (std::vector<std::string>{"Read &Again", "Rescue &Selected To...", "&Copy"}));
    }
    ASSERT_TRUE(PumpUntil([&] { return jobs_finished_ == 2; })) << "no rescue job";
    const std::string report = Report();
    EXPECT_NE(report.find("\r\nRescued to " + dest + ": 1 file complete, 1 not copied\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(FileBytes(dest + "\\b.bin"), FileBytes(tree_.Path("disc\\b.bin")));
    for (const char* absent : {"\\held.log", "\\gone.bin", "\\disc", "\\sub"}) {
        EXPECT_EQ(GetFileAttributesW(Wide(dest + absent).c_str()), INVALID_FILE_ATTRIBUTES)
            << absent;
    }
}

}  // namespace
