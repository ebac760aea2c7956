#include "layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Unit1.h"
#include "about_panel.h"
#include "job_figures.h"
#include "problems/problems_view.h"
#include "product.h"
#include "rescue_start.h"
#include "shell/shell_list_view.h"
#include "shell/shell_navigator.h"
#include "shell/shell_tree_view.h"
#include "speed/speed_view.h"
#include "widgets/splitter.h"
#include "widgets/status_panel.h"
#include "widgets/tag.h"

namespace vellum::ui::main_window {

namespace {

constexpr int kWindowWidth = 581;
// The rescue's row below the job controls made them and the window taller by the same 32
// pixels, so that the about panel keeps its height.
constexpr int kWindowHeight = 504;

// Below the check boxes and the manifest box, in a row the panel grew by: the whole job's bar
// with its bytes in it. Its files, the time elapsed, the speed and the time left are in the
// status bar (BuildStatusBar), for which the column has no room.
void BuildJobProgress(TForm1& form) {
    form.ProgressBar2 = new QProgressBar(form.Panel2);
    form.ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    form.ProgressBar2->setGeometry(16, 180, 150, 13);
    form.ProgressBar2->setRange(0, 1000);
    form.ProgressBar2->setValue(0);
    form.ProgressBar2->setTextVisible(true);
    form.ProgressBar2->setAlignment(Qt::AlignCenter);
    form.ProgressBar2->setFormat(QString());
    form.ProgressBar2->setToolTip(QString::fromUtf8(frontend::kJobBarHint));
    QFont small = form.ProgressBar2->font();
    small.setPixelSize(10);
    form.ProgressBar2->setFont(small);
}

// The whole job's numbers at the right of the status bar, after the stall label, each explained
// by its tooltip.
void BuildJobNumbers(TForm1& form) {
    const struct {
        QLabel*& label;
        const char* name;
        const char* tip;
    } numbers[] = {
        {form.Label13, "Label13", frontend::kJobFilesHint},
        {form.Label14, "Label14", frontend::kElapsedHint},
        {form.Label15, "Label15", frontend::kSpeedHint},
        {form.Label16, "Label16", frontend::kTimeLeftHint},
    };
    for (const auto& n : numbers) {
        n.label = new QLabel(form.StatusBar);
        n.label->setObjectName(QLatin1String(n.name));
        n.label->setTextFormat(Qt::PlainText);
        n.label->setToolTip(QLatin1String(n.tip));
        n.label->setContentsMargins(6, 0, 0, 0);  // apart from the one before
        form.StatusBar->addPermanentWidget(n.label);
    }
}

// Panel2: the buffer choice, READ!, the progress bar and the two numbers below it.
void BuildJobControls(TForm1& form, QWidget* parent) {
    form.Panel2 = MakePanel(parent, "Panel2");
    form.Panel2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    form.Panel2->setFixedHeight(228);
    form.CheckBox1 = new QCheckBox(QStringLiteral("Use big buffer"), form.Panel2);
    form.CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    form.CheckBox1->setGeometry(48, 16, std::max(89, form.CheckBox1->sizeHint().width()), 17);
    // Below the numbers (Label11 ends at 121), in rows of their own that the panel grew by: the
    // design's controls above them stay where they were.
    form.CheckBox3 = new QCheckBox(QStringLiteral("Map damaged ranges"), form.Panel2);
    form.CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    form.CheckBox3->setGeometry(16, 122, std::max(150, form.CheckBox3->sizeHint().width()), 17);
    form.CheckBox2 = new QCheckBox(QStringLiteral("Compare with checksums"), form.Panel2);
    form.CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    form.CheckBox2->setGeometry(16, 139, std::max(150, form.CheckBox2->sizeHint().width()), 17);
    form.CheckBox2->setEnabled(false);
    // The manifest to compare with, of those in the folder, in a row of its own below its box,
    // indented as the box's caption is.
    form.ComboBox1 = new QComboBox(form.Panel2);
    form.ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    form.ComboBox1->setAccessibleName(QStringLiteral("Checksum manifest"));
    form.ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    form.ComboBox1->setGeometry(32, 157, 134, 20);
    form.ComboBox1->setEnabled(false);
    form.Button1 = new QPushButton(QStringLiteral("READ!"), form.Panel2);
    form.Button1->setObjectName(QStringLiteral("Button1"));
    form.Button1->setGeometry(48, 42, 89, 23);
    SetTag(form.Button1, 0);
    form.ProgressBar1 = new QProgressBar(form.Panel2);
    form.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    form.ProgressBar1->setGeometry(16, 80, 150, 17);
    form.ProgressBar1->setRange(0, 1000);
    form.ProgressBar1->setValue(0);
    form.ProgressBar1->setTextVisible(false);
    // Just below the bar (which ends at 96) and above Label11: overlapping the bar, each change
    // of the number would repaint the bar's bottom row.
    form.Label6 = MakeLabel(form.Panel2, "Label6", QString(), 16, 97, 150, 12, Qt::AlignRight);
    form.Label11 = MakeLabel(form.Panel2, "Label11", QString(), 16, 109, 150, 13, Qt::AlignRight);
    form.ProgressBar1->setToolTip(QString::fromUtf8(frontend::kFileBarHint));
    form.Label6->setToolTip(QString::fromUtf8(frontend::kFilePositionHint));
    form.Label11->setToolTip(QString::fromUtf8(frontend::kJobBytesHint));
    BuildJobProgress(form);
    // The other way to start a job, in a row of its own below the whole job's bar, under READ!
    // and as wide: a rescue over the same selection with the same check boxes.
    form.Button2 = new QPushButton(QString::fromUtf8(frontend::kRescueToCaption), form.Panel2);
    form.Button2->setObjectName(QStringLiteral("Button2"));
    form.Button2->setGeometry(48, 199, 89, 23);
    form.Button2->setToolTip(
        QStringLiteral("Copy the selection into a folder from the same reads: what cannot be "
                       "read is left as holes, with a mapfile beside the copy; a rescue into "
                       "the same folder again reads only what the copies lack"));
}

// Panel1: the about panel, which takes the height there is, above the job controls.
void BuildRightColumn(TForm1& form) {
    form.Panel1 = MakePanel(&form, "Panel1");
    auto* column = new QVBoxLayout(form.Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BuildAboutPanel(form, form.Panel1);
    BuildJobControls(form, form.Panel1);
    column->addWidget(form.Panel3, 1);
    column->addWidget(form.Panel2, 0);
}

// Panel4: the navigation bar over the tree and the list, and the report below them.
void BuildLeftArea(TForm1& form) {
    form.Panel4 = MakePanel(&form, "Panel4");
    auto* area = new QVBoxLayout(form.Panel4);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);

    form.StShellNavigator1 = new shell::ShellNavigator(form.Panel4);
    form.StShellNavigator1->setObjectName(QStringLiteral("StShellNavigator1"));
    form.StShellNavigator1->setFixedHeight(35);
    form.StShellNavigator1->SetLeftOffset(10);

    form.Splitter1 = new Splitter(Qt::Vertical, 1, form.Panel4);
    form.Splitter1->setObjectName(QStringLiteral("Splitter1"));
    form.Splitter1->setHandleWidth(5);
    form.Splitter3 = new Splitter(Qt::Horizontal, 0, form.Splitter1);
    form.Splitter3->setObjectName(QStringLiteral("Splitter3"));
    form.Splitter3->setHandleWidth(3);

    form.ShellTreeView = new shell::ShellTreeView(form.Splitter3);
    form.ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    form.ShellListView = new shell::ShellListView(form.Splitter3);
    form.ShellListView->setObjectName(QStringLiteral("ShellListView"));
    form.Splitter3->addWidget(form.ShellTreeView);
    form.Splitter3->addWidget(form.ShellListView);
    form.Splitter3->setStretchFactor(0, 0);
    form.Splitter3->setStretchFactor(1, 1);
    form.Splitter3->setSizes({145, 235});

    // The report and the problems view share the pane below the tree and the list, their tabs
    // at its foot so that the report's top stays where it was.
    form.PageControl1 = new QTabWidget(form.Splitter1);
    form.PageControl1->setObjectName(QStringLiteral("PageControl1"));
    form.PageControl1->setTabPosition(QTabWidget::South);
    form.PageControl1->setDocumentMode(true);
    form.Memo1 = new QPlainTextEdit(form.PageControl1);
    form.Memo1->setObjectName(QStringLiteral("Memo1"));
    form.Memo1->setReadOnly(true);
    form.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    form.Memo1->setWordWrapMode(QTextOption::NoWrap);
    form.Memo1->setFrameShape(QFrame::NoFrame);
    form.Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.Memo1->setUndoRedoEnabled(false);
    form.ProblemsView1 = new problems::ProblemsView(form.PageControl1);
    form.ProblemsView1->setObjectName(QStringLiteral("ProblemsView1"));
    form.ProblemsView1->setFrameShape(QFrame::NoFrame);
    form.PageControl1->addTab(form.Memo1, QStringLiteral("Report"));
    form.PageControl1->addTab(form.ProblemsView1, ProblemsTabTitle(0));
    form.SpeedView1 = new speed::SpeedView(form.PageControl1);
    form.SpeedView1->setObjectName(QStringLiteral("SpeedView1"));
    form.PageControl1->addTab(form.SpeedView1, QStringLiteral("Speed"));
    form.Splitter1->addWidget(form.Splitter3);
    form.Splitter1->addWidget(form.PageControl1);
    form.Splitter1->setStretchFactor(0, 1);
    form.Splitter1->setStretchFactor(1, 0);
    form.Splitter1->setSizes({240, 139});

    area->addWidget(form.StShellNavigator1);
    area->addWidget(form.Splitter1, 1);
}

}  // namespace

void BuildMainWindow(TForm1& form) {
    form.setObjectName(QStringLiteral("Form1"));
    form.setWindowTitle(QString::fromUtf8(product::kTitle));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    form.setFont(font);

    form.Splitter2 = new Splitter(Qt::Horizontal, 1, &form);
    form.Splitter2->setObjectName(QStringLiteral("Splitter2"));
    form.Splitter2->setHandleWidth(5);
    form.setCentralWidget(form.Splitter2);
    BuildLeftArea(form);
    BuildRightColumn(form);
    form.Splitter2->addWidget(form.Panel4);
    form.Splitter2->addWidget(form.Panel1);
    form.Splitter2->setStretchFactor(0, 1);
    form.Splitter2->setStretchFactor(1, 0);

    form.StatusBar = new QStatusBar(&form);
    form.StatusBar->setObjectName(QStringLiteral("StatusBar"));
    form.SimplePanel = new StatusPanel(form.StatusBar);
    form.StatusBar->addWidget(form.SimplePanel, 1);
    // Beside the status text, which it leaves as it is; shown only while a read stalls.
    form.Label12 = new QLabel(form.StatusBar);
    form.Label12->setObjectName(QStringLiteral("Label12"));
    form.Label12->setTextFormat(Qt::PlainText);
    form.Label12->hide();
    form.StatusBar->addPermanentWidget(form.Label12);
    BuildJobNumbers(form);
    form.setStatusBar(form.StatusBar);

    form.Timer1 = new QTimer(&form);
    form.Timer1->setObjectName(QStringLiteral("Timer1"));
    form.Timer1->setInterval(100);
    form.Timer1->setTimerType(Qt::PreciseTimer);

    form.resize(kWindowWidth, kWindowHeight);
    form.Splitter2->setSizes({kWindowWidth - kRightColumnWidth - 5, kRightColumnWidth});
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() -
                  QPoint(kWindowWidth / 2, kWindowHeight / 2));
    }
}

QString ProblemsTabTitle(int rows) {
    return QStringLiteral("Problems (%1)").arg(rows);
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

}  // namespace vellum::ui::main_window
