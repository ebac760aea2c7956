// The real main window of vellum.exe, made in this process and driven through its controls:
// selections in the shell tree and list, BM_CLICK on READ! and ABORT!, messages pumped until
// the job's end; its report (Memo1's WM_GETTEXT) against vellum-cli.exe's for the same paths.

#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Unit1.h"
#include "application.h"
#include "main_window/about_panel.h"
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
    SelectInTree(tree_.Path("disc"));
    bool pressed = false;
    const Watch watch(form_->StatusBar1.Handle(), [&](UINT message, WPARAM, LPARAM) {
        if (message != SB_SETTEXTW || pressed || form_->StatusText() == L"Examining...") return;
        // The first file's status: ABORT! while the job waits for this notification.
        pressed = true;
        form_->Button1.Click();
        EXPECT_FALSE(form_->Button1.Enabled());
        EXPECT_EQ(form_->Button1.Text(), L"ABORT!");
    });
    ReadAndWait();
    ASSERT_TRUE(pressed);
    const std::string report = Report();
    EXPECT_NE(report.find("\r\n1 file in\r\n"), std::string::npos) << report;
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
