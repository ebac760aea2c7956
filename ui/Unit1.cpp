#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include "application.h"
#include "main_window/about_panel.h"
#include "main_window/job_control.h"
#include "main_window/job_progress.h"
#include "main_window/layout.h"
#include "main_window/progress_display.h"
#include "main_window/report_saving.h"
#include "main_window/report_writer.h"
#include "main_window/rescue_control.h"
#include "main_window/stall_display.h"
#include "platform/coarse_clock.h"
#include "problems/problems_model.h"
#include "problems/problems_view.h"
#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "widgets/paint_box.h"
#include "widgets/splitter.h"
#include "widgets/status_panel.h"
#include "widgets/tag.h"

namespace vellum::ui {

namespace {

// The path comparison by which the tree follows the list: on Windows without regard to the case
// of ASCII letters, as its file systems compare names; elsewhere exactly, since there "Data" and
// "data" are two folders.
bool SamePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto lower = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
        };
        if (lower(x) != lower(y)) return false;
    }
    return true;
#else
    return a == b;
#endif
}

}  // namespace

TForm1::TForm1(QWidget* parent, const QString& logoResource)
    : QMainWindow(parent), logo_resource_(logoResource) {
    main_window::BuildMainWindow(*this);
    SetStatusText(QStringLiteral("Ready"));

    // The list starts out showing the tree's top, with no folder selected in the tree.
    ShellListView->SetFolder(QDir::rootPath());
    ShellTreeView->LinkList(ShellListView);
    StShellNavigator1->SetListView(ShellListView);

    report_ = std::make_unique<main_window::ReportWriter>(Memo1, SimplePanel);
    report_->SetProblems(ProblemsView1->Problems());
    progress_ = std::make_unique<main_window::ProgressDisplay>(ProgressBar1, Label6, Label11);
    stall_ = std::make_unique<main_window::StallDisplay>(Label12);
    job_control_ = std::make_unique<main_window::JobControl>(*this, *report_, *progress_);
    job_progress_ = std::make_unique<main_window::JobProgress>(ProgressBar2, Label13, Label14,
                                                               Label15, Label16, SpeedView1);
    job_control_->SetJobProgress(job_progress_.get());
    report_->OnFileStarted = [this](const std::string& path, std::int64_t job_bytes) {
        if (ReadingThread) job_progress_->FileStarted(job_bytes, path);
    };
    report_->OnFileFinished = [this](const FileOutcome& outcome) {
        if (ReadingThread) job_progress_->FileFinished(ReadingThread->TotalBytes.load(), outcome);
    };
    about_links_ = std::make_unique<main_window::AboutLinks>(*this);
    saving_ = std::make_unique<main_window::ReportSaving>(*this);
    rescue_ = std::make_unique<main_window::RescueControl>(*this, *job_control_);

    // The handlers.
    for (Splitter* splitter : {Splitter1, Splitter2, Splitter3}) {
        splitter->OnCanResize = [this](Splitter* sender, int& newSize, bool& accept) {
            Splitter1CanResize(sender, newSize, accept);
        };
    }
    PaintBox1->OnPaint = [this](QPainter& canvas) { PaintBox1Paint(canvas); };
    PaintBox2->OnPaint = [this](QPainter& canvas) { PaintBox2Paint(canvas); };
    connect(ShellListView, &shell::ShellListView::Change, this,
            [this] { Guarded([this] { ShellListViewChange(); }); });
    // The manifests are looked for again when the folder is shown afresh or its entries change:
    // one made or renamed while the folder is shown is offered too.
    connect(ShellListView, &shell::ShellListView::FolderChanged, this,
            [this](const QString& folder) { job_control_->OfferChecksums(folder, true); });
    connect(ShellListView, &shell::ShellListView::EntriesChanged, this,
            [this] { job_control_->OfferChecksums(ShellListView->CurrentFolder(), true); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { job_control_->ChooseManifest(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    // Enter presses the focused READ! as Space does: a push button outside a dialog takes only
    // Space by itself.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* press = new QShortcut(QKeySequence(key), Button1);
        press->setContext(Qt::WidgetShortcut);
        connect(press, &QShortcut::activated, Button1, [this] {
            if (Button1->isEnabled()) Button1->click();
        });
    }
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    connect(ProblemsView1->Problems(), &problems::ProblemsModel::CountChanged, this,
            [this](int rows) {
                PageControl1->setTabText(PageControl1->indexOf(ProblemsView1),
                                         main_window::ProblemsTabTitle(rows));
            });
    connect(ProblemsView1, &problems::ProblemsView::ShowItem, this,
            [this](const QString& path, bool folder) {
                Guarded([&] { ProblemsView1DblClick(path, folder); });
            });
    ProblemsView1->CanReadAgain = [this] { return Tag(Button1) == 0; };
    connect(ProblemsView1, &problems::ProblemsView::ReadAgain, this,
            [this](const QList<QByteArray>& paths) { Guarded([&] { ReadAgainClick(paths); }); });
    connect(
        ProblemsView1, &problems::ProblemsView::RescueSelected, this,
        [this](const QList<QByteArray>& paths) { Guarded([&] { RescueSelectedClick(paths); }); });
    FormCreate();
}

TForm1::~TForm1() {
    // The program never gets here with a job running (it ends the process instead); a window
    // destroyed otherwise waits for its job, which uses the window to the end.
    job_control_->StopAndWait();
    JobThread::Release(ReadingThread);
}

void TForm1::FormCreate() {
    Logo = std::make_unique<QPixmap>();
    setWindowIcon(QApplication::windowIcon());
    try {
        QImage image(logo_resource_);
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(image);
            // Drawn transparently: the colour of the bottom-left pixel counts as transparent.
            pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
            *Logo = pixmap;
        }
    } catch (const std::exception&) {
        Logo = std::make_unique<QPixmap>();
    }
    main_window::CentreTaggedControls(*this);
}

void TForm1::Splitter1CanResize(Splitter* Sender, int& NewSize, bool& Accept) {
    Accept = NewSize > Sender->MinSize;
    if (Sender == Splitter2) Accept = Accept && NewSize <= main_window::kRightColumnWidth;
}

void TForm1::Label4MouseEnter(QLabel* Sender) {
    QFont font = Sender->font();
    font.setUnderline(true);
    Sender->setFont(font);
}

void TForm1::Label4MouseLeave(QLabel* Sender) {
    QFont font = Sender->font();
    font.setUnderline(false);
    Sender->setFont(font);
}

void TForm1::Label4Click(QLabel* Sender) {
    QDesktopServices::openUrl(main_window::MailAddress(*Sender));
}

void TForm1::Label5Click(QLabel* Sender) {
    QDesktopServices::openUrl(main_window::ShownAddress(*Sender));
}

void TForm1::Label8Click(QLabel* Sender) {
    QDesktopServices::openUrl(main_window::HintAddress(*Sender));
}

void TForm1::PaintBox1Paint(QPainter& Canvas) {
    Canvas.drawPixmap(0, 0, windowIcon().pixmap(32, 32));
}

void TForm1::PaintBox2Paint(QPainter& Canvas) {
    if (Logo && !Logo->isNull()) Canvas.drawPixmap(0, 0, *Logo);
}

void TForm1::ShellListViewChange() {
    const QString folder = ShellListView->CurrentFolder();
    job_control_->OfferChecksums(folder);
    if (folder.isEmpty()) return;
    if (ShellTreeView->SelectedCount() == 0 ||
        !SamePath(folder, ShellTreeView->SelectedFolderPath())) {
        ShellTreeView->SelectFolder(folder);
    }
}

void TForm1::Button1Click() {
    if (Tag(Button1) == 1) {
        job_control_->Abort();
    } else {
        job_control_->Start();
        if (Tag(Button1) == 1) saving_->JobStarted();
    }
}

void TForm1::Timer1Timer() {
    // After ABORT!, a read that hangs is not waited for: the job then ends here.
    if (ReadingThread && ReadingThread->GiveUpStuckRequest(CoarseNowNs())) return;
    report_->Flush();
    if (ReadingThread) {
        progress_->Show(*ReadingThread);
        if (!ReadingThread->Finished()) job_progress_->Show(*ReadingThread);
        stall_->Show(*ReadingThread, CoarseNowNs());
    }
}

void TForm1::JobFinished() {
    stall_->Clear();
    job_control_->Finish();
    if (KeptResult) KeptResult->SetSpeedLines(job_progress_->SpeedLines());
    saving_->JobEnded(KeptResult);
}

void TForm1::ProblemsView1DblClick(const QString& path, bool folder) {
    const QString shown = QDir::fromNativeSeparators(path);
    if (folder) {
        ShellTreeView->SelectFolder(shown);
        return;
    }
    // The file's folder in the tree, then in the list with the file selected. The tree hands
    // its folder to the list through a queued call, which shows the folder afresh and so clears
    // its selection: the file is selected after that call.
    const QString parent = QFileInfo(shown).absolutePath();
    ShellTreeView->SelectFolder(parent);
    QMetaObject::invokeMethod(
        this,
        [this, parent, shown] {
            Guarded([&] {
                if (ShellListView->CurrentFolder() != parent) ShellListView->SetFolder(parent);
                ShellListView->SelectPaths({shown});
            });
        },
        Qt::QueuedConnection);
}

void TForm1::ReadAgainClick(const QList<QByteArray>& paths) {
    if (Tag(Button1) == 1 || paths.isEmpty()) return;
    std::vector<std::string> native;
    for (const QByteArray& path : paths) native.push_back(path.toStdString());
    job_control_->Start(native);
}

void TForm1::Button2Click() {
    rescue_->RescueTo();
    if (Tag(Button1) == 1) saving_->JobStarted();
}

void TForm1::RescueSelectedClick(const QList<QByteArray>& paths) {
    std::vector<std::string> native;
    for (const QByteArray& path : paths) native.push_back(path.toStdString());
    rescue_->RescueTo(native);
    if (Tag(Button1) == 1) saving_->JobStarted();
}

void TForm1::FormClose() {
    job_control_->Close();
    Logo.reset();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

QString TForm1::StatusText() const {
    return SimplePanel->text();
}

void TForm1::SetStatusText(const QString& text) {
    SimplePanel->setText(text);
}

}  // namespace vellum::ui
