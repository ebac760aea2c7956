// The problems view in the real main window: the rows a job over the FUSE fixture gives, their
// sorting, the damage strip as it is drawn, the double-click that shows a file, and "Read Again"
// from the context menu.

#include "problems/problems_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <set>

#include "job_test_support.h"
#include "problems/problems_delegate.h"
#include "problems/problems_model.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"

using namespace vellum::ui;
using namespace vellum::ui::test;
using vellum::ui::problems::ProblemsDelegate;
using vellum::ui::problems::ProblemsModel;

namespace {

// Two damaged files (one with a single small bad range), one that cannot be opened, one slow,
// one clean. Ranges are whole pages: the file system reads through the page cache.
const char* const kFixture =
    "file damaged.bin size=1M bad=256K+64K,768K+4K\n"
    "file tiny.bin size=4M bad=2M+4K\n"
    "file locked.bin size=5000 open_error=EACCES\n"
    "file slow.bin size=1000 slow_ms=1100\n"
    "file clean.bin size=10000\n";

QString Cell(const problems::ProblemsView& view, int row, int column) {
    return view.model()->index(row, column).data().toString();
}

// The view's row showing path, -1 when none does.
int RowOf(const problems::ProblemsView& view, const QString& path) {
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        if (Cell(view, row, ProblemsModel::Path) == path) return row;
    }
    return -1;
}

// The strip of row as the view draws it: the map cell's pixels, grabbed from the viewport.
QImage Strip(problems::ProblemsView& view, int row) {
    const QRect cell = view.visualRect(view.model()->index(row, ProblemsModel::Map));
    return view.viewport()->grab(cell).toImage();
}

// The colour in the middle row of the strip at fraction of its drawn width (the cell less its
// 2-pixel margins).
QColor StripAt(const QImage& strip, double fraction) {
    const int width = strip.width() - 4;
    return strip.pixelColor(2 + std::min(width - 1, static_cast<int>(fraction * width)),
                            strip.height() / 2);
}

// Columns of the middle row drawn in colour.
int ColumnsIn(const QImage& strip, const QColor& colour) {
    int n = 0;
    for (int x = 0; x < strip.width(); ++x) n += strip.pixelColor(x, strip.height() / 2) == colour;
    return n;
}

bool RunOverFolder(TForm1& form, const QString& root, bool map) {
    form.CheckBox3->setChecked(map);
    form.ShellTreeView->SelectFolder(root);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    return WaitForDone(form);
}

}  // namespace

class ProblemsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsOfAJob_data();
    void rowsOfAJob();
    void rowsSortByEachColumn_data();
    void rowsSortByEachColumn();
    void stripShowsTheBadRanges();
    void smallestBadRangeStillShows_data();
    void smallestBadRangeStillShows();
    void doubleClickShowsTheFile();
    void readAgainReadsTheSelectedFiles();
    void ctrlCCopiesTheSelectedRowsWithAHeader();
};

void ProblemsViewTest::rowsOfAJob_data() {
    QTest::addColumn<bool>("map");
    QTest::addColumn<QStringList>("rows");  // "name|status|size|readable|first error"
    QTest::newRow("map mode") << true
                              << QStringList{"damaged.bin|damaged|1,048,576|93.35%|262,144",
                                             "locked.bin|open failed|||0",
                                             "slow.bin|slow|1,000|100.00%|",
                                             "tiny.bin|damaged|4,194,304|99.90%|2,097,152"};
    QTest::newRow("map mode off: reading ends at the first error")
        << false
        << QStringList{"damaged.bin|read failed|1,048,576|25.00%|262,144",
                       "locked.bin|open failed|||0", "slow.bin|slow|1,000|100.00%|",
                       "tiny.bin|read failed|4,194,304|50.00%|2,097,152"};
}

void ProblemsViewTest::rowsOfAJob() {
    QFETCH(bool, map);
    QFETCH(QStringList, rows);
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(RunOverFolder(form, root, map));

    problems::ProblemsView& view = *form.ProblemsView1;
    QStringList shown;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        QStringList cells;
        for (int column : {ProblemsModel::Path, ProblemsModel::Status, ProblemsModel::Size,
                           ProblemsModel::Readable, ProblemsModel::FirstError}) {
            cells.push_back(Cell(view, row, column));
        }
        cells[0] = cells[0].mid(root.size() + 1);
        shown.push_back(cells.join('|'));
    }
    shown.sort();
    QCOMPARE(shown, rows);
    QCOMPARE(form.PageControl1->tabText(form.PageControl1->indexOf(&view)),
             QStringLiteral("Problems (4)"));
    // The slow read is the slow file's only one.
    QVERIFY(Cell(view, RowOf(view, root + "/slow.bin"), ProblemsModel::Slowest)
                .endsWith(QStringLiteral(" s at 0")));
    // The report is the report as ever: the view adds to it nothing.
    QVERIFY(!ReportLines(form).contains(QStringLiteral("slow")));

    // The next job starts with an empty view.
    form.CheckBox3->setChecked(false);
    QVERIFY(SelectInList(form, root, 5, {"clean.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(form.PageControl1->tabText(form.PageControl1->indexOf(&view)),
             QStringLiteral("Problems (0)"));
}

void ProblemsViewTest::rowsSortByEachColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");  // names, top to bottom
    QTest::newRow("status") << int(ProblemsModel::Status)
                            << QStringList{"damaged.bin", "tiny.bin", "locked.bin", "slow.bin"};
    QTest::newRow("path") << int(ProblemsModel::Path)
                          << QStringList{"damaged.bin", "locked.bin", "slow.bin", "tiny.bin"};
    QTest::newRow("size") << int(ProblemsModel::Size)
                          << QStringList{"locked.bin", "slow.bin", "damaged.bin", "tiny.bin"};
    QTest::newRow("readable") << int(ProblemsModel::Readable)
                              << QStringList{"locked.bin", "damaged.bin", "tiny.bin", "slow.bin"};
    QTest::newRow("first error") << int(ProblemsModel::FirstError)
                                 << QStringList{"slow.bin", "locked.bin", "damaged.bin",
                                                "tiny.bin"};
    QTest::newRow("map: bad bytes")
        << int(ProblemsModel::Map)
        << QStringList{"locked.bin", "slow.bin", "tiny.bin", "damaged.bin"};
}

void ProblemsViewTest::rowsSortByEachColumn() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(RunOverFolder(form, root, true));
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    QHeaderView* header = view.horizontalHeader();
    // The user clicks the column's header: ascending, then descending.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    for (bool descending : {false, true}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            names.push_back(Cell(view, row, ProblemsModel::Path).mid(root.size() + 1));
        }
        QStringList expected = ascending;
        if (descending) std::reverse(expected.begin(), expected.end());
        QCOMPARE(names, expected);
    }
}

void ProblemsViewTest::stripShowsTheBadRanges() {
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.resize(900, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(RunOverFolder(form, root, true));
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    view.clearSelection();

    struct Probe {
        const char* name;
        double at;  // fraction of the file
        QColor colour;
    };
    const Probe probes[] = {
        {"damaged.bin", 0.10, ProblemsDelegate::kReadable},
        {"damaged.bin", 0.28, ProblemsDelegate::kUnreadable},  // 256K + 64K of 1M
        {"damaged.bin", 0.50, ProblemsDelegate::kReadable},
        {"damaged.bin", 0.7505, ProblemsDelegate::kUnreadable},  // 768K + 4K
        {"damaged.bin", 0.95, ProblemsDelegate::kReadable},
        {"tiny.bin", 0.25, ProblemsDelegate::kReadable},
        {"tiny.bin", 0.5, ProblemsDelegate::kUnreadable},  // 2M + 4K of 4M
        {"tiny.bin", 0.75, ProblemsDelegate::kReadable},
    };
    for (const Probe& probe : probes) {
        const int row = RowOf(view, root + "/" + probe.name);
        QVERIFY(row >= 0);
        const QImage strip = Strip(view, row);
        QVERIFY2(StripAt(strip, probe.at) == probe.colour,
                 qPrintable(QStringLiteral("%1 at %2: %3")
                                .arg(probe.name)
                                .arg(probe.at)
                                .arg(StripAt(strip, probe.at).name())));
    }
    QCOMPARE(ColumnsIn(Strip(view, RowOf(view, root + "/tiny.bin")), ProblemsDelegate::kUnreadable),
             1);
    // Rows without a map draw no strip.
    for (const char* name : {"locked.bin", "slow.bin"}) {
        const QImage strip = Strip(view, RowOf(view, root + "/" + name));
        QCOMPARE(ColumnsIn(strip, ProblemsDelegate::kReadable), 0);
    }
    // The strip's tooltip lists the ranges as the report does.
    const int tiny = RowOf(view, root + "/tiny.bin");
    QCOMPARE(view.model()->index(tiny, ProblemsModel::Map).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Unreadable: 2,097,152 - 2,101,247 (4,096 bytes)\n"
                            "Readable: 4,190,208 of 4,194,304 bytes (99.90%)"));
}

void ProblemsViewTest::smallestBadRangeStillShows_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<double>("at");  // where the red column is, as a fraction of the strip
    const qint64 gib4 = qint64(4) << 30;
    QTest::newRow("2 KiB in the middle of 4 GiB") << gib4 << gib4 / 2 << qint64(2048) << 0.5;
    QTest::newRow("the first 2 KiB of 4 GiB") << gib4 << qint64(0) << qint64(2048) << 0.0;
    QTest::newRow("the last 2 KiB of 4 GiB") << gib4 << gib4 - 2048 << qint64(2048) << 1.0;
    QTest::newRow("1 byte of 1 TiB") << (qint64(1) << 40) << (qint64(1) << 38) << qint64(1) << 0.25;
}

void ProblemsViewTest::smallestBadRangeStillShows() {
    QFETCH(qint64, size);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(double, at);
    problems::ProblemsView view;
    view.resize(800, 200);
    vellum::FileOutcome outcome;
    outcome.path = "/media/disc/image.iso";
    outcome.size = size;
    outcome.status = vellum::FileStatus::Damaged;
    outcome.mapped = true;
    outcome.bad = {{start, length}};
    outcome.readable_bytes = size - length;
    view.Problems()->Add(outcome);
    view.Problems()->Flush();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage strip = Strip(view, 0);
    QCOMPARE(ColumnsIn(strip, ProblemsDelegate::kUnreadable), 1);
    const int width = strip.width() - 4;
    const int expected = 2 + std::min(width - 1, static_cast<int>(at * width));
    QCOMPARE(strip.pixelColor(expected, strip.height() / 2), ProblemsDelegate::kUnreadable);
}

void ProblemsViewTest::doubleClickShowsTheFile() {
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(RunOverFolder(form, root, true));
    // The list shows another folder now, and the tree has followed it.
    form.ShellListView->SetFolder(QDir::rootPath());
    QTRY_COMPARE(form.ShellTreeView->SelectedFolderPath(), QDir::rootPath());
    QTest::qWait(50);
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    const QRect cell =
        view.visualRect(view.model()->index(RowOf(view, root + "/tiny.bin"), ProblemsModel::Path));
    // A double click as the user makes it: a click, then the second press.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(form.ShellListView->CurrentFolder(), root);
    QTRY_COMPARE(form.ShellListView->SelectedPaths(), QStringList{root + "/tiny.bin"});
    QCOMPARE(form.ShellTreeView->SelectedFolderPath(), root);
    // And it stays so once everything queued has run.
    QTest::qWait(100);
    QCOMPARE(form.ShellListView->SelectedPaths(), QStringList{root + "/tiny.bin"});
    QCOMPARE(form.ShellListView->CurrentFolder(), root);
}

void ProblemsViewTest::readAgainReadsTheSelectedFiles() {
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(RunOverFolder(form, root, true));
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    view.sortByColumn(ProblemsModel::Path, Qt::DescendingOrder);
    // tiny.bin, then damaged.bin (Ctrl+click), as the user selects them.
    const int tiny = RowOf(view, root + "/tiny.bin");
    const int damaged = RowOf(view, root + "/damaged.bin");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(tiny, 1)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(view.model()->index(damaged, 1)).center());
    QCOMPARE(view.SelectedPaths(), (QStringList{root + "/tiny.bin", root + "/damaged.bin"}));
    const std::size_t before = fs.Reads().size();

    // The context menu, opened where the user right-clicks; its entry chosen with the keyboard.
    bool entryEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        entryEnabled = menu->actions().value(0) && menu->actions().value(0)->isEnabled();
        QTest::keyClick(menu, Qt::Key_A);
    });
    const QPoint at = view.visualRect(view.model()->index(damaged, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    QVERIFY(entryEnabled);
    QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
    QVERIFY(WaitForDone(form));

    // Exactly those files, in the view's order, with map mode still on.
    QStringList entries;
    for (const QString& line : ReportLines(form)) {
        if (line.startsWith(root + "/")) entries.push_back(line.mid(root.size() + 1));
    }
    QCOMPARE(entries, (QStringList{"tiny.bin", "damaged.bin"}));
    QVERIFY(ReportLines(form).contains(QStringLiteral("2 files in")));
    QVERIFY(ReportLines(form).contains(
        QStringLiteral("Unreadable: 2,097,152 - 2,101,247 (4,096 bytes)")));
    const auto reads = fs.Reads();
    std::set<std::string> again;
    for (std::size_t i = before; i < reads.size(); ++i) again.insert(reads[i].name);
    QCOMPARE(again, (std::set<std::string>{"damaged.bin", "tiny.bin"}));
    QCOMPARE(view.model()->rowCount(), 2);
}

void ProblemsViewTest::ctrlCCopiesTheSelectedRowsWithAHeader() {
    MOUNT_OR_SKIP(fs, kFixture);
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.resize(900, 600);
    form.show();
    QVERIFY(RunOverFolder(form, root, true));
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The path takes the width the other columns leave, not the last column.
    QHeaderView* header = view.horizontalHeader();
    QVERIFY(header->sectionSize(ProblemsModel::Path) > header->sectionSize(ProblemsModel::Slowest));
    QCOMPARE(header->length(), view.viewport()->width());

    view.sortByColumn(ProblemsModel::Path, Qt::AscendingOrder);
    const int damaged = RowOf(view, root + "/damaged.bin");
    const int locked = RowOf(view, root + "/locked.bin");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(damaged, ProblemsModel::Path)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(view.model()->index(locked, ProblemsModel::Path)).center());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);

    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);  // the header, two rows, and the end of the last line
    QCOMPARE(lines[0], QStringLiteral("Status\tPath\tSize\tReadable\tFirst error\tSlowest read"));
    // The slowest read's time is the machine's; the rest is the fixture's.
    QCOMPARE(lines[1].split(QLatin1Char('\t')).mid(0, 5),
             (QStringList{"damaged", root + "/damaged.bin", "1,048,576", "93.35%", "262,144"}));
    QCOMPARE(lines[2].split(QLatin1Char('\t')),
             (QStringList{"open failed", root + "/locked.bin", "", "", "0", ""}));
    QCOMPARE(lines[3], QString());
}

VELLUM_UI_TEST_MAIN(ProblemsViewTest)
#include "problems_view_test.moc"
