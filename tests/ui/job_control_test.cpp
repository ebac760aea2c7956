// READ! end to end in the real main window: the report, the selection that is read, ABORT!, the
// buffer choice, and the progress display. Read errors come from the fault-injecting FUSE file
// system; plain trees are real temporary folders.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <thread>

#include "Unit1.h"
#include "cli_run.h"
#include "fault_fs_mount.h"
#include "shell/shell_list_view.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/tag.h"

using namespace vellum::ui;
using namespace vellum::ui::test;
using vellum::test::FaultFsMount;

namespace {

QStringList ReportLines(const TForm1& form) {
    return form.Memo1->toPlainText().split(QLatin1Char('\n'));
}

bool WaitForDone(const TForm1& form) {
    return QTest::qWaitFor(
        [&] {
            return Tag(form.Button1) == 0 && ReportLines(form).last() == QLatin1String("Done.");
        },
        60000);
}

// Shows folder in the list and waits until it has its rows.
bool ShowFolder(TForm1& form, const QString& folder, int rows) {
    form.ShellListView->SetFolder(folder);
    QFileSystemModel* model = form.ShellListView->model();
    return QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == rows; }, 10000);
}

// Selects names (relative to folder) in the list, showing folder first.
bool SelectInList(TForm1& form, const QString& folder, int rows, const QStringList& names) {
    if (!ShowFolder(form, folder, rows)) return false;
    QTest::qWait(10);  // lets the tree's answer to the new folder arrive first
    QStringList paths;
    for (const QString& name : names) paths.push_back(folder + QLatin1Char('/') + name);
    form.ShellListView->SelectPaths(paths);
    return form.ShellListView->SelectedCount() == names.size();
}

// The report with the lines that depend on the clock replaced by markers: the date line of the
// header and the elapsed time, checked against their patterns here.
QStringList WithoutClock(QStringList lines) {
    if (lines.size() > 2 && !lines[2].isEmpty()) lines[2] = QStringLiteral("<date>");
    static const QRegularExpression elapsed(
        QStringLiteral("^Time elapsed: \\d\\d\\D+\\d\\d\\D+\\d\\d$"));
    for (QString& line : lines) {
        if (elapsed.match(line).hasMatch()) line = QStringLiteral("<elapsed>");
    }
    return lines;
}

// vellum-cli's report of paths, run the way every test runs it (tests/support).
QStringList CliReport(const QStringList& paths) {
    std::vector<std::string> args;
    for (const QString& path : paths) args.push_back(path.toStdString());
    const vellum::test::CliRun run = vellum::test::RunCli(args);
    QString out = QString::fromStdString(run.out);
    if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out.split(QLatin1Char('\n'));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The middle row of ProgressBar1 as the screen shows it: read from the window's backing store,
// which holds only what the window has repainted. (Grabbing the bar would paint it afresh whole,
// whatever the screen shows.)
QImage ShownBarRow(TForm1& form) {
    QProgressBar* bar = form.ProgressBar1;
    const QPoint at = bar->mapTo(&form, QPoint(0, bar->height() / 2));
    return form.screen()->grabWindow(form.winId(), at.x(), at.y(), bar->width(), 1).toImage();
}

// The pixels of row that differ from the empty bar's row.
int FilledPixels(const QImage& row, const QImage& empty) {
    int filled = 0;
    for (int x = 0; x < row.width(); ++x) filled += row.pixel(x, 0) != empty.pixel(x, 0);
    return filled;
}

#define MOUNT_OR_SKIP(var, config)                                           \
    FaultFsMount var(config);                                                \
    if (!var.mounted()) {                                                    \
        QSKIP(qPrintable(QStringLiteral("FUSE not available: ") +            \
                         QString::fromStdString(var.unavailable_reason()))); \
    }

}  // namespace

class JobControlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportOfAFolderIsTheCliReport();
    void selectionDecidesWhatIsRead_data();
    void selectionDecidesWhatIsRead();
    void abortStopsTheJobAndTheButtonWaitsForDone();
    void abortEndsTheJobWhileItsReadHangs();
    void bigBufferIsReadAtEachStart_data();
    void bigBufferIsReadAtEachStart();
    void progressFollowsTheJob();
    void reportShowsAnEntryAtTheNextTick();
    void barIsFilledToThePositionAtEachTick();
    void keyOnTheFocusedButtonPressesIt_data();
    void keyOnTheFocusedButtonPressesIt();
    void clickRightAfterReadDoesNotAbort_data();
    void clickRightAfterReadDoesNotAbort();
};

void JobControlTest::reportOfAFolderIsTheCliReport() {
    MOUNT_OR_SKIP(fs,
                  "file good.bin size=10000\n"
                  "file bad.bin size=20K read_error_at=12K\n"
                  "file locked.bin size=5000 open_error=EACCES\n"
                  "file sub/empty.bin size=0\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(root);
    QTest::qWait(20);
    QCOMPARE(form.ShellListView->SelectedCount(), 0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));

    const QStringList lines = ReportLines(form);
    QCOMPARE(lines.size() > 3, true);
    QVERIFY(!lines[2].isEmpty());
    const QStringList expected = {
        "Vellum 3.0 Report",
        "",
        "<date>",
        "",
        "Examining...",
        "",
        root + "/bad.bin",
        "Error at position 12288.",
        ".",
        "",
        root + "/locked.bin",
        "Error at position 0.",
        "Cannot open file \"" + root + "/locked.bin\". Permission denied.",
        "",
        "2 errors detected",
        "",
        "4 files in",
        "2 folders",
        "30,480 bytes",
        "",
        "<elapsed>",
        "Done.",
    };
    QStringList actual = WithoutClock(lines);
    // The order of the entries is the order the file system lists them in; the CLI comparison
    // below holds the order, this one the wording.
    QCOMPARE(actual.size(), expected.size());
    QStringList sortedActual = actual, sortedExpected = expected;
    sortedActual.sort();
    sortedExpected.sort();
    QCOMPARE(sortedActual, sortedExpected);
    QCOMPARE(actual.mid(actual.indexOf("2 errors detected") - 1),
             expected.mid(expected.indexOf("2 errors detected") - 1));
    QCOMPARE(actual, WithoutClock(CliReport({root})));
}

void JobControlTest::selectionDecidesWhatIsRead_data() {
    // The folder shown holds links whose targets are missing: each one read gives an error
    // entry, so the report shows what was read and in which order.
    QTest::addColumn<bool>("treeFolder");        // select the folder in the tree
    QTest::addColumn<QStringList>("listItems");  // then these items in the list
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<bool>("inThisOrder");  // else in the order the file system lists them
    QTest::addColumn<QString>("counts");
    QTest::newRow("nothing selected")
        << false << QStringList{} << QStringList{} << true << QString();
    QTest::newRow("list items, in the list's order, not the tree's folder")
        << true << QStringList{"c-link", "a-link", "b-dir"}
        << QStringList{"b-dir/inner-link", "a-link", "c-link"} << true << "3 files in|1 folder";
    QTest::newRow("no list selection: the tree's folder in full")
        << true << QStringList{}
        << QStringList{"a-link", "b-dir/inner-link", "c-link", "unselected-link"} << false
        << "4 files in|2 folders";
}

void JobControlTest::selectionDecidesWhatIsRead() {
    QFETCH(bool, treeFolder);
    QFETCH(QStringList, listItems);
    QFETCH(QStringList, read);
    QFETCH(bool, inThisOrder);
    QFETCH(QString, counts);
    QTemporaryDir dir;
    const QString root = dir.path() + "/shown";
    MakeFolder(root + "/b-dir");
    for (const char* name : {"c-link", "a-link", "unselected-link", "b-dir/inner-link"}) {
        QVERIFY(QFile::link(dir.path() + "/missing", root + "/" + name));
    }
    TForm1 form;
    form.show();
    // Showing a folder in the list makes the tree select it; right after start neither has a
    // selection.
    if (treeFolder) {
        form.ShellTreeView->SelectFolder(root);
        QVERIFY(ShowFolder(form, root, 4));
        QTest::qWait(20);
    }
    if (!listItems.isEmpty()) QVERIFY(SelectInList(form, root, 4, listItems));
    QCOMPARE(form.ShellTreeView->SelectedCount(), treeFolder ? 1 : 0);
    form.Memo1->setPlainText("earlier report");

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (read.isEmpty()) {
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("earlier report"));
        QCOMPARE(form.Button1->text(), QStringLiteral("READ!"));
        QCOMPARE(Tag(form.Button1), 0);
        QCOMPARE(form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(!form.ReadingThread);
        QVERIFY(form.ShellListView->isEnabled());
        return;
    }
    QVERIFY(WaitForDone(form));
    QStringList entries;
    for (const QString& line : ReportLines(form)) {
        if (line.startsWith(root + "/")) entries.push_back(line.mid(root.size() + 1));
    }
    if (!inThisOrder) entries.sort();
    QCOMPARE(entries, read);
    const QStringList lines = ReportLines(form);
    for (const QString& count : counts.split('|'))
        QVERIFY2(lines.contains(count), qPrintable(count));
}

void JobControlTest::abortStopsTheJobAndTheButtonWaitsForDone() {
    MOUNT_OR_SKIP(fs, "file slow.bin size=64M slow_ms=100\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 1, {"slow.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
    QTRY_VERIFY_WITH_TIMEOUT(form.ReadingThread->FilePos.load() > 0, 20000);
    // ABORT! is pressed as a click of its own, not as the second half of a double click on READ!.
    QTest::qWait(QApplication::doubleClickInterval());

    // Whenever the caption reads READ! again, the report has just ended with "Done.".
    bool readBeforeDone = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.Button1->text() == QLatin1String("READ!") &&
            ReportLines(form).last() != QLatin1String("Done.")) {
            readBeforeDone = true;
        }
    });
    watch.start(1);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.Button1->isEnabled());
    QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
    QVERIFY(WaitForDone(form));
    QVERIFY(!readBeforeDone);
    QVERIFY(form.Button1->isEnabled());

    const QStringList tail = WithoutClock(ReportLines(form)).mid(6);
    QCOMPARE(tail, (QStringList{"1 file in", "0 folder", "67,108,864 bytes", "",
                                "Aborted by user !", "", "<elapsed>", "Done."}));
    // The job stopped early: far fewer reads than the file has.
    QVERIFY(fs.Reads("slow.bin").size() < 64);
}

// A read that never returns (a drive retrying, a dead share) does not keep the window busy after
// ABORT!: the job stops waiting for it, the report ends as after any stop, and the window takes
// the next job while the file system still holds the read.
void JobControlTest::abortEndsTheJobWhileItsReadHangs() {
    MOUNT_OR_SKIP(fs, "file hang.bin size=1M hang_at=0\nfile next.bin size=5000\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 2, {"hang.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!fs.Reads("hang.bin").empty(), 20000);
    QTest::qWait(QApplication::doubleClickInterval());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(WaitForDone(form));
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.ReadingThread->Abandoned());
    const QStringList tail = WithoutClock(ReportLines(form)).mid(6);
    QCOMPARE(tail, (QStringList{"1 file in", "0 folder", "1,048,576 bytes", "", "Aborted by user !",
                                "", "<elapsed>", "Done."}));

    QVERIFY(SelectInList(form, root, 2, {"next.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));
    QCOMPARE(WithoutClock(ReportLines(form)).mid(6),
             (QStringList{"1 file in", "0 folder", "5,000 bytes", "", "<elapsed>", "Done."}));
}

void JobControlTest::bigBufferIsReadAtEachStart_data() {
    QTest::addColumn<bool>("checkedAtFirstStart");
    QTest::newRow("small buffer, then big") << false;
    QTest::newRow("big buffer, then small") << true;
}

void JobControlTest::bigBufferIsReadAtEachStart() {
    QFETCH(bool, checkedAtFirstStart);
    // direct_io: each read the job makes reaches the file system as it was made (pieces of at
    // most the kernel's largest request).
    MOUNT_OR_SKIP(fs, "file data.bin size=4M slow_ms=2 direct_io\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 1, {"data.bin"}));
    form.CheckBox1->setChecked(checkedAtFirstStart);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Changed during the job: this job keeps its buffer.
    form.CheckBox1->setChecked(!checkedAtFirstStart);
    QVERIFY(WaitForDone(form));
    const std::size_t firstJob = fs.Reads("data.bin").size();
    QVERIFY(SelectInList(form, root, 1, {"data.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));

    const auto reads = fs.Reads("data.bin");
    auto largest = [&](std::size_t from, std::size_t to) {
        std::int64_t most = 0;
        for (std::size_t i = from; i < to; ++i) most = std::max(most, reads[i].size);
        return most;
    };
    const std::int64_t first = largest(0, firstJob);
    const std::int64_t second = largest(firstJob, reads.size());
    const std::int64_t small = checkedAtFirstStart ? second : first;
    const std::int64_t big = checkedAtFirstStart ? first : second;
    QCOMPARE(small, 4096);
    QVERIFY2(big > 4096, qPrintable(QString::number(big)));
}

void JobControlTest::progressFollowsTheJob() {
    // Through the page cache the kernel reads ahead in large requests, each one slow.
    MOUNT_OR_SKIP(fs,
                  "file 1-slow.bin size=8M slow_ms=40\n"
                  "file 2-slow.bin size=8M slow_ms=40\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 2, {"1-slow.bin", "2-slow.bin"}));
    QCOMPARE(form.StatusText(), QStringLiteral("Ready"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.ShellTreeView->isEnabled());
    QVERIFY(!form.ShellListView->isEnabled());
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    QCOMPARE(form.Memo1->viewport()->cursor().shape(), Qt::WaitCursor);
    QVERIFY(form.CheckBox1->isEnabled());

    // During the first file the bar and Label6 move, Label11 has comma groups.
    const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(,\\d{3})+$"));
    QTRY_VERIFY_WITH_TIMEOUT(form.ProgressBar1->value() > 0, 20000);
    QCOMPARE(form.StatusText(), root + "/1-slow.bin");
    const int firstValue = form.ProgressBar1->value();
    const QString firstPos = form.Label6->text();
    QVERIFY2(grouped.match(firstPos).hasMatch(), qPrintable(firstPos));
    QTRY_VERIFY_WITH_TIMEOUT(form.ProgressBar1->value() > firstValue, 20000);
    QVERIFY(form.Label6->text() != firstPos);
    QTRY_VERIFY(grouped.match(form.Label11->text()).hasMatch());

    // Between the files: the job has finished the first and waits for the window to show the
    // second one's path, which it cannot do while this test holds the window thread.
    QElapsedTimer limit;
    limit.start();
    while (form.ReadingThread->FileSize.load() != 0 && limit.elapsed() < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCOMPARE(form.ReadingThread->FileSize.load(), 0);
    form.Timer1Timer();
    QCOMPARE(form.ProgressBar1->value(), form.ProgressBar1->minimum());
    QCOMPARE(form.Label6->text(), QString());
    QVERIFY(grouped.match(form.Label11->text()).hasMatch());

    QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), root + "/2-slow.bin", 20000);
    QVERIFY(WaitForDone(form));
    QCOMPARE(form.StatusText(), QStringLiteral("Ready"));
    QCOMPARE(form.ProgressBar1->value(), 0);
    QCOMPARE(form.Label6->text(), QString());
    QCOMPARE(form.Label11->text(), QString());
    QVERIFY(form.ShellTreeView->isEnabled());
    QVERIFY(form.ShellListView->isEnabled());
    QVERIFY(form.cursor().shape() != Qt::WaitCursor);
    QVERIFY(!form.Timer1->isActive());
}

void JobControlTest::reportShowsAnEntryAtTheNextTick() {
    MOUNT_OR_SKIP(fs,
                  "file a-locked.bin size=10 open_error=EACCES\n"
                  "file b-slow.bin size=64M slow_ms=100\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 2, {"a-locked.bin", "b-slow.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The job shows the second file once it has reported the first.
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusText(), root + "/b-slow.bin", 20000);
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(1000));
    QCOMPARE(Tag(form.Button1), 1);
    const QStringList lines = ReportLines(form);
    const qsizetype entry = lines.indexOf(root + "/a-locked.bin");
    QVERIFY2(entry >= 0, qPrintable(lines.join('|')));
    QCOMPARE(lines.mid(entry + 1, 2),
             (QStringList{"Error at position 0.",
                          "Cannot open file \"" + root + "/a-locked.bin\". Permission denied."}));
}

void JobControlTest::barIsFilledToThePositionAtEachTick() {
    // Each 4 KiB read takes a while and moves the position by 1/64 of the file: about 2 of the
    // bar's pixels, a step Qt's progress bar on its own would not repaint.
    MOUNT_OR_SKIP(fs, "file slow.bin size=256K slow_ms=60 direct_io\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(SelectInList(form, root, 1, {"slow.bin"}));
    PaintCounter barPaints(form.ProgressBar1);
    PaintCounter labelPaints(form.Label6);
    const auto painted = [&](PaintCounter& counter, int before) {
        return QTest::qWaitFor([&] { return counter.count > before; }, 10000);
    };
    const QImage empty = ShownBarRow(form);
    int before = barPaints.count;
    form.ProgressBar1->setValue(form.ProgressBar1->maximum());
    QVERIFY(painted(barPaints, before));
    const int full = FilledPixels(ShownBarRow(form), empty);
    QVERIFY2(full > form.ProgressBar1->width() / 2, qPrintable(QString::number(full)));
    form.ProgressBar1->setValue(form.ProgressBar1->minimum());

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // The ticks come from here, each one at a position the job holds while its next read waits.
    form.Timer1->stop();
    int checked = 0;
    std::int64_t last = 0;
    while (Tag(form.Button1) == 1) {
        if (!QTest::qWaitFor(
                [&] {
                    return Tag(form.Button1) == 0 || form.ReadingThread->FilePos.load() != last;
                },
                20000)) {
            QFAIL("the job stopped moving");
        }
        const std::int64_t pos = form.ReadingThread->FilePos.load();
        const std::int64_t size = form.ReadingThread->FileSize.load();
        last = pos;
        if (Tag(form.Button1) == 0 || size == 0) continue;
        before = labelPaints.count;
        form.Timer1Timer();
        QVERIFY(painted(labelPaints, before));
        const int filled = FilledPixels(ShownBarRow(form), empty);
        // The job moved on before the tick: the tick showed another position.
        if (form.ReadingThread->FilePos.load() != pos ||
            form.ReadingThread->FileSize.load() != size)
            continue;
        const double expected = double(full) * double(pos) / double(size);
        QVERIFY2(std::abs(filled - expected) <= 3,
                 qPrintable(QStringLiteral("at %1 of %2: %3 pixels filled, %4 expected")
                                .arg(pos)
                                .arg(size)
                                .arg(filled)
                                .arg(expected)));
        ++checked;
    }
    QVERIFY2(checked >= 8, qPrintable(QString::number(checked)));
    QVERIFY(WaitForDone(form));
}

void JobControlTest::keyOnTheFocusedButtonPressesIt_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
}

void JobControlTest::keyOnTheFocusedButtonPressesIt() {
    QFETCH(int, key);
    QTemporaryDir dir;
    const QString root = MakeFolder(dir.path() + "/shown");
    MakeFile(root + "/a.bin", 100);
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ShellTreeView->SelectFolder(root);
    QVERIFY(ShowFolder(form, root, 1));
    form.Button1->setFocus();
    QVERIFY(form.Button1->hasFocus());
    QTest::keyClick(form.Button1, static_cast<Qt::Key>(key));
    QVERIFY(form.ReadingThread);
    QVERIFY(WaitForDone(form));
    QVERIFY(ReportLines(form).contains(QStringLiteral("1 file in")));
}

void JobControlTest::clickRightAfterReadDoesNotAbort_data() {
    QTest::addColumn<bool>("doubleClick");  // READ! double-clicked, else two single clicks
    QTest::addColumn<bool>("pause");        // a double-click interval between the clicks
    QTest::addColumn<bool>("aborts");       // the second click
    QTest::newRow("double click on READ!") << true << false << false;
    QTest::newRow("second click at once") << false << false << false;
    QTest::newRow("second click after the double-click interval") << false << true << true;
}

void JobControlTest::clickRightAfterReadDoesNotAbort() {
    QFETCH(bool, doubleClick);
    QFETCH(bool, pause);
    QFETCH(bool, aborts);
    MOUNT_OR_SKIP(fs, "file slow.bin size=64M slow_ms=100\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(SelectInList(form, root, 1, {"slow.bin"}));
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    const int interval = QApplication::doubleClickInterval();
    const auto hasAborted = [&] { return ReportLines(form).contains("Aborted by user !"); };

    if (doubleClick) {
        // Through the window, as the window system delivers it: press, release, press, release,
        // the second press reported as a double click.
        const QPoint at = form.Button1->mapTo(&form, form.Button1->rect().center());
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
        if (pause) QTest::qWait(interval + 100);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    }
    QCOMPARE(clicks.count(), 2);
    if (aborts) {
        QVERIFY(!form.Button1->isEnabled());
        QVERIFY(WaitForDone(form));
        QVERIFY(hasAborted());
        return;
    }
    // Ignored: the job reads on and the button still aborts it, once the interval is over.
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
    const std::size_t reads = fs.Reads("slow.bin").size();
    QTRY_VERIFY_WITH_TIMEOUT(fs.Reads("slow.bin").size() > reads, 20000);
    QCOMPARE(Tag(form.Button1), 1);
    QVERIFY(!hasAborted());
    QTest::qWait(interval + 100);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(WaitForDone(form));
    QVERIFY(hasAborted());
}

VELLUM_UI_TEST_MAIN(JobControlTest)
#include "job_control_test.moc"
