#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "about_text.h"
#include "application.h"
#include "format_thousands.h"
#include "paint_box.h"
#include "product.h"
#include "qt_window_thread.h"
#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "splitter.h"
#include "status_panel.h"
#include "tag.h"

namespace vellum::ui {

namespace {

// Design width of the right column, which it may be narrowed from but never widened past.
constexpr int kRightColumnWidth = 185;

// Removes every character up to and including the blank at both ends, control characters too.
QString TrimBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= ' ') ++start;
    while (end > start && text[end - 1].unicode() <= ' ') --end;
    return text.mid(start, end - start);
}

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

std::string NativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

QFrame* MakePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, Qt::Alignment alignment) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Wide enough for its caption in the font we have, at least its design width.
    const int fit = label->fontMetrics().horizontalAdvance(caption) + 2;
    label->setGeometry(left, top, std::max(width, fit), height);
    return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent, const QString& logoResource)
    : QMainWindow(parent), logo_resource_(logoResource) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(product::kTitle));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);
    window_thread_ = new QtWindowThread(this);

    Splitter2 = new Splitter(Qt::Horizontal, 1, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    setCentralWidget(Splitter2);
    BuildLeftArea();
    BuildRightColumn();
    Splitter2->addWidget(Panel4);
    Splitter2->addWidget(Panel1);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    SimplePanel = new StatusPanel(StatusBar);
    StatusBar->addWidget(SimplePanel, 1);
    setStatusBar(StatusBar);
    SetStatusText(QStringLiteral("Ready"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });

    for (Splitter* splitter : {Splitter1, Splitter2, Splitter3}) {
        splitter->OnCanResize = [this](Splitter* sender, int& newSize, bool& accept) {
            Splitter1CanResize(sender, newSize, accept);
        };
    }

    resize(581, 472);
    Splitter2->setSizes({581 - kRightColumnWidth - 5, kRightColumnWidth});
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(581 / 2, 472 / 2));
    }
    FormCreate();
}

TForm1::~TForm1() {
    // The program never gets here with a job running (it ends the process instead); a window
    // destroyed otherwise stops its job and serves its notifications until its body returns,
    // since the job uses the window to the end.
    if (ReadingThread && !ReadingThread->Finished()) {
        ReadingThread->Terminate();
        while (!ReadingThread->Finished()) {
            window_thread_->ServeNow();
            std::this_thread::yield();
        }
    }
}

void TForm1::BuildRightColumn() {
    Panel1 = MakePanel(this, "Panel1");
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel3 = MakePanel(Panel1, "Panel3");
    Panel3->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The design size, which FormCreate centres the about panel's labels in.
    Panel3->resize(kRightColumnWidth, 280);
    const auto centred = Qt::AlignHCenter;
    Label1 = MakeLabel(Panel3, "Label1", QString::fromUtf8(product::kTitle) + QLatin1Char(' '), 0,
                       8, 102, 18, centred);
    QFont title = font();
    title.setPixelSize(15);
    title.setBold(true);
    Label1->setFont(title);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    Label1->resize(std::max(102, Label1->fontMetrics().horizontalAdvance(Label1->text()) + 2), 18);
    Label2 = MakeLabel(Panel3, "Label2", QStringLiteral("freeware"), 0, 25, 41, 13, centred);
    PaintBox1 = new PaintBox(Panel3);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(8, 48, 32, 32);
    PaintBox1->OnPaint = [this](QPainter& canvas) { PaintBox1Paint(canvas); };
    PaintBox2 = new PaintBox(Panel3);
    PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
    PaintBox2->setGeometry(145, 48, 32, 32);
    PaintBox2->OnPaint = [this](QPainter& canvas) { PaintBox2Paint(canvas); };
    Label3 = MakeLabel(Panel3, "Label3", QStringLiteral(" programming "), 0, 54, 66, 13, centred);
    Label4 = MakeLabel(Panel3, "Label4", about::kAuthor, 0, 65, 66, 13, centred);
    QPalette blue = Label4->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(blue);
    Label4->setToolTip(about::kAuthorMail);
    Label5 = MakeLabel(Panel3, "Label5", about::kMakerAddress, 0, 104, 121, 13, centred);
    Label7 = MakeLabel(Panel3, "Label7", about::kToolVendorAddress, 0, 128, 91, 13, centred);
    Label9 = MakeLabel(Panel3, "Label9", QStringLiteral(" Used components & tools: "), 0, 176, 129,
                       13, Qt::AlignLeft);
    QFont underlined = font();
    underlined.setUnderline(true);
    Label9->setFont(underlined);
    QPalette black = Label9->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label9->setPalette(black);
    Label8 = MakeLabel(Panel3, "Label8", about::kToolkitName, 0, 216, 115, 13, Qt::AlignLeft);
    Label8->setToolTip(about::kToolkitAddress);
    Label10 = MakeLabel(Panel3, "Label10", about::kBuildToolName, 0, 240, 28, 13, centred);
    Label10->setToolTip(about::kBuildToolAddress);
    for (QLabel* label :
         {Label1, Label2, Label3, Label4, Label5, Label7, Label9, Label8, Label10}) {
        SetTag(label, 1);
    }
    for (QLabel* link : {Label4, Label5, Label7, Label8, Label10}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    Panel2 = MakePanel(Panel1, "Panel2");
    Panel2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Panel2->setFixedHeight(139);
    CheckBox1 = new QCheckBox(QStringLiteral("Use big buffer"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(48, 16, std::max(89, CheckBox1->sizeHint().width()), 17);
    Button1 = new QPushButton(QStringLiteral("READ!"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(48, 42, 89, 23);
    SetTag(Button1, 0);
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 80, 150, 17);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // QProgressBar repaints itself only for steps of at least its chunk width (9 pixels in Qt's
    // own styles), and a partial repaint of it (by a widget overlapping it) counts as showing the
    // new value. Repainted whole at every change, the bar shows the position to the pixel.
    connect(ProgressBar1, &QProgressBar::valueChanged, ProgressBar1, qOverload<>(&QWidget::update));
    // Just below the bar (which ends at 96) and above Label11: overlapping the bar, each change
    // of the number would repaint the bar's bottom row.
    Label6 = MakeLabel(Panel2, "Label6", QString(), 16, 97, 150, 12, Qt::AlignRight);
    Label11 = MakeLabel(Panel2, "Label11", QString(), 16, 109, 150, 13, Qt::AlignRight);

    column->addWidget(Panel3, 1);
    column->addWidget(Panel2, 0);
}

void TForm1::BuildLeftArea() {
    Panel4 = MakePanel(this, "Panel4");
    auto* area = new QVBoxLayout(Panel4);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);

    StShellNavigator1 = new shell::ShellNavigator(Panel4);
    StShellNavigator1->setObjectName(QStringLiteral("StShellNavigator1"));
    StShellNavigator1->setFixedHeight(35);
    StShellNavigator1->SetLeftOffset(10);

    Splitter1 = new Splitter(Qt::Vertical, 1, Panel4);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter3 = new Splitter(Qt::Horizontal, 0, Splitter1);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setHandleWidth(3);

    ShellTreeView = new shell::ShellTreeView(Splitter3);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellListView = new shell::ShellListView(Splitter3);
    ShellListView->setObjectName(QStringLiteral("ShellListView"));
    Splitter3->addWidget(ShellTreeView);
    Splitter3->addWidget(ShellListView);
    Splitter3->setStretchFactor(0, 0);
    Splitter3->setStretchFactor(1, 1);
    Splitter3->setSizes({145, 235});

    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setWordWrapMode(QTextOption::NoWrap);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setUndoRedoEnabled(false);
    Splitter1->addWidget(Splitter3);
    Splitter1->addWidget(Memo1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({240, 139});

    area->addWidget(StShellNavigator1);
    area->addWidget(Splitter1, 1);

    // The list starts out showing the tree's top, with no folder selected in the tree.
    ShellListView->SetFolder(QDir::rootPath());
    ShellTreeView->LinkList(ShellListView);
    StShellNavigator1->SetListView(ShellListView);
    connect(ShellListView, &shell::ShellListView::Change, this,
            [this] { Guarded([this] { ShellListViewChange(); }); });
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
    for (QWidget* control : findChildren<QWidget*>()) {
        if (Tag(control) == 1)
            control->move((Panel3->width() - control->width()) / 2, control->y());
    }
}

void TForm1::Splitter1CanResize(Splitter* Sender, int& NewSize, bool& Accept) {
    Accept = NewSize > Sender->MinSize;
    if (Sender == Splitter2) Accept = Accept && NewSize <= kRightColumnWidth;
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
    QDesktopServices::openUrl(QUrl(TrimBlanks(Sender->toolTip()) + QStringLiteral("?subject=") +
                                   QApplication::applicationDisplayName()));
}

void TForm1::Label5Click(QLabel* Sender) {
    QDesktopServices::openUrl(QUrl::fromUserInput(TrimBlanks(Sender->text())));
}

void TForm1::Label8Click(QLabel* Sender) {
    QDesktopServices::openUrl(QUrl::fromUserInput(TrimBlanks(Sender->toolTip())));
}

void TForm1::PaintBox1Paint(QPainter& Canvas) {
    Canvas.drawPixmap(0, 0, windowIcon().pixmap(32, 32));
}

void TForm1::PaintBox2Paint(QPainter& Canvas) {
    if (Logo && !Logo->isNull()) Canvas.drawPixmap(0, 0, *Logo);
}

void TForm1::ShellListViewChange() {
    const QString folder = ShellListView->CurrentFolder();
    if (folder.isEmpty()) return;
    if (ShellTreeView->SelectedCount() == 0 ||
        !SamePath(folder, ShellTreeView->SelectedFolderPath())) {
        ShellTreeView->SelectFolder(folder);
    }
}

void TForm1::Button1Click() {
    if (Tag(Button1) == 1) {
        // The second click of a double click on READ! lands here; it is no request to stop.
        if (job_clicked_.isValid() && job_clicked_.elapsed() < QApplication::doubleClickInterval())
            return;
        Button1->setEnabled(false);
        QCoreApplication::processEvents();
        if (ReadingThread) ReadingThread->Terminate();
        return;
    }
    const QStringList selected = ShellListView->SelectedPaths();
    if (ShellTreeView->SelectedCount() == 0 && selected.isEmpty()) return;
    job_clicked_.start();
    ShellListView->setEnabled(false);
    ShellTreeView->setEnabled(false);
    Button1->setText(QStringLiteral("ABORT!"));
    SetTag(Button1, 1);

    JobOptions options;
    if (selected.isEmpty()) {
        options.paths.push_back(NativePath(ShellTreeView->SelectedFolderPath()));
    } else {
        for (const QString& path : selected) options.paths.push_back(NativePath(path));
    }
    options.big_buffer = CheckBox1->isChecked();
    options.read_mode = read_mode;
    ReadingThread =
        std::make_unique<TReadingThread>(*window_thread_, static_cast<ReportView&>(*this), options);
    ReadingThread->OnTerminate = [this] { Guarded([this] { JobFinished(); }); };

    Memo1->clear();
    ReadingThread->WriteHeader();
    SetStatusText(QStringLiteral("Examining..."));
    Memo1->setCursor(Qt::WaitCursor);
    Memo1->viewport()->setCursor(Qt::WaitCursor);
    setCursor(Qt::WaitCursor);
    Timer1->start();
    ReadingThread->Start();
}

void TForm1::Timer1Timer() {
    if (!ReadingThread) return;
    const std::int64_t pos = ReadingThread->FilePos.load(std::memory_order_relaxed);
    const std::int64_t size = ReadingThread->FileSize.load(std::memory_order_relaxed);
    const bool overflow = ReadingThread->TotalOverflow.load(std::memory_order_relaxed);
    const std::int64_t total = ReadingThread->TotalBytes.load(std::memory_order_relaxed);
    if (size > 0) {
        const QString s = QString::fromStdString(FormatThousands(pos));
        if (s != Label6->text()) {
            const std::int64_t position = ProgressBar1->maximum() * pos / size;
            ProgressBar1->setValue(static_cast<int>(std::clamp<std::int64_t>(
                position, ProgressBar1->minimum(), ProgressBar1->maximum())));
            Label6->setText(s);
        }
    } else {
        ProgressBar1->setValue(ProgressBar1->minimum());
        Label6->setText(QString());
    }
    if (overflow) {
        Label11->setText(QString());
    } else {
        const QString s = QString::fromStdString(FormatThousands(total));
        if (s != Label11->text()) Label11->setText(s);
    }
}

void TForm1::JobFinished() {
    Timer1->stop();
    Label6->setText(QString());
    Label11->setText(QString());
    ProgressBar1->setValue(ProgressBar1->minimum());
    ReadingThread->WriteElapsed();
    ReadingThread->Paths.reset();
    SetStatusText(QStringLiteral("Ready"));
    ReadingThread->WriteDone();
    Button1->setText(QStringLiteral("READ!"));
    SetTag(Button1, 0);
    Button1->setEnabled(true);
    ShellListView->setEnabled(true);
    ShellTreeView->setEnabled(true);
    unsetCursor();
    Memo1->unsetCursor();
    Memo1->viewport()->setCursor(Qt::IBeamCursor);
}

void TForm1::FormClose() {
    if (Tag(Button1) == 1) {
        Button1->setEnabled(false);
        QCoreApplication::processEvents();
        if (ReadingThread) ReadingThread->Terminate();
    }
    Logo.reset();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Enter:
            Label4MouseEnter(label);
            break;
        case QEvent::Leave:
            Label4MouseLeave(label);
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton ||
                !label->rect().contains(mouse->position().toPoint())) {
                break;
            }
            if (label == Label4) {
                Label4Click(label);
            } else if (label == Label5 || label == Label7) {
                Label5Click(label);
            } else {
                Label8Click(label);
            }
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

QString TForm1::StatusText() const {
    return SimplePanel->text();
}

void TForm1::SetStatusText(const QString& text) {
    SimplePanel->setText(text);
}

void TForm1::AppendReport(const std::string& line) {
    Memo1->appendPlainText(QString::fromStdString(line));
}

void TForm1::ShowStatus(const std::string& text) {
    SetStatusText(QString::fromStdString(text));
}

void TForm1::AppendLine(const std::string& line) {
    AppendReport(line);
}

}  // namespace vellum::ui
