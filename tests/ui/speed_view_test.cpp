// The Speed tab: the curve drawn at a known point (grabbed from the widget), the damaged
// ranges on the axis, the tooltip naming the file; and in the window, during and after a slow
// job through the FUSE fixture, the tab beside Report and Problems and the whole job's progress.

#include "speed/speed_view.h"

#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolTip>

#include "job/speed_meter.h"
#include "job_test_support.h"
#include "main_window/job_progress.h"
#include "results/job_result.h"
#include "ui_test_support.h"

using namespace vellum::ui;
using namespace vellum::ui::test;

namespace {

constexpr std::int64_t MB = 1000000;

// Whether the column holds a pixel of the curve's blue within rows [top, bottom].
bool CurveIn(const QImage& image, int x, int top, int bottom) {
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 150 && c.red() < 120) return true;
    }
    return false;
}

bool RedIn(const QImage& image, int x, int top, int bottom) {
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 80 && c.blue() < 80) return true;
    }
    return false;
}

}  // namespace

class SpeedViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void curveIsDrawnAtItsSpeedOverItsBytes();
    void tooltipNamesTheFileAtThePoint();
    void windowShowsTheWholeJobAndKeepsTheCurve();
};

void SpeedViewTest::curveIsDrawnAtItsSpeedOverItsBytes() {
    // 40 MB at 10 MB/s, then 40 MB at 5 MB/s, a sample every 100 ms; a 1 s window.
    vellum::SpeedMeter meter(1.0);
    double t = 0;
    std::int64_t bytes = 0;
    meter.Add(0, 0, 0);
    while (bytes < 80 * MB) {
        t += 0.1;
        bytes += bytes < 40 * MB ? MB : MB / 2;
        meter.Add(t, bytes, bytes);
    }
    speed::SpeedView view;
    view.resize(400, 200);
    view.Clear(&meter);
    view.SetJobSize(80 * MB);
    view.AddDamaged(60 * MB, 64 * MB, QStringLiteral("/disc/bad.bin"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.grab().toImage();

    // A quarter in: 10 MB/s; three quarters in: 5 MB/s; and nowhere near the other.
    const int fast = view.ColumnOf(20 * MB);
    const int slow = view.ColumnOf(60 * MB);
    QVERIFY(CurveIn(image, fast, view.RowOf(10) - 2, view.RowOf(10) + 2));
    QVERIFY(!CurveIn(image, fast, view.RowOf(5) - 2, view.RowOf(5) + 2));
    QVERIFY(CurveIn(image, slow, view.RowOf(5) - 2, view.RowOf(5) + 2));
    QVERIFY(!CurveIn(image, slow, view.RowOf(10) - 2, view.RowOf(10) + 2));
    // The damaged range, on the x axis; not beside it.
    QVERIFY(RedIn(image, view.ColumnOf(62 * MB), view.RowOf(0) - 3, view.RowOf(0) + 1));
    QVERIFY(!RedIn(image, view.ColumnOf(50 * MB), view.RowOf(0) - 3, view.RowOf(0) + 1));
}

void SpeedViewTest::tooltipNamesTheFileAtThePoint() {
    vellum::SpeedMeter meter(1.0);
    meter.Add(0, 0, 0);
    meter.Add(1, 30 * MB, 30 * MB);
    speed::SpeedView view;
    view.resize(400, 200);
    view.Clear(&meter);
    view.SetJobSize(30 * MB);
    view.AddFile(0, QStringLiteral("/disc/a.bin"));
    view.AddFile(10 * MB, QStringLiteral("/disc/empty.txt"));  // no bytes: b.bin owns its place
    view.AddFile(10 * MB, QStringLiteral("/disc/b.bin"));
    view.AddFile(20 * MB, QStringLiteral("/disc/c.bin"));
    view.AddDamaged(22 * MB, 30 * MB, QStringLiteral("/disc/c.bin"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const struct {
        std::int64_t position;
        QString tip;
    } cases[] = {{5 * MB, "/disc/a.bin"},
                 {15 * MB, "/disc/b.bin"},
                 {21 * MB, "/disc/c.bin"},
                 {26 * MB, "/disc/c.bin\ndamaged"}};
    for (const auto& c : cases) {
        const QPoint at(view.ColumnOf(c.position), view.RowOf(0) - 10);
        QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &help);
        QTRY_COMPARE(QToolTip::text(), c.tip);
        QToolTip::hideText();
    }
    QCOMPARE(view.FileAt(-1), QString());
}

void SpeedViewTest::windowShowsTheWholeJobAndKeepsTheCurve() {
    // 4 KiB requests answered 20 ms late: 0.2 MB/s at most, about 4 s for the three files.
    MOUNT_OR_SKIP(fs,
                  "file d/a.bin size=300K slow_ms=20 direct_io\n"
                  "file d/b.bin size=300K slow_ms=20 direct_io\n"
                  "file d/c.bin size=200K slow_ms=20 direct_io\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("Speed"));
    QCOMPARE(form.PageControl1->widget(2), static_cast<QWidget*>(form.SpeedView1));
    form.PageControl1->setCurrentWidget(form.SpeedView1);
    QVERIFY(SelectInList(form, root, 1, {"d"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    // During the job: the job's size counted, its files and bytes of it, the elapsed time.
    QVERIFY(QTest::qWaitFor(
        [&] { return form.Label13->text().endsWith(QStringLiteral(" of 3 files")); }, 30000));
    QVERIFY(QTest::qWaitFor(
        [&] { return form.ProgressBar2->format().endsWith(QStringLiteral("/819 kB")); }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return form.Label15->text().endsWith(" MB/s"); }, 30000));
    QVERIFY(form.Label14->text().contains(QLatin1Char(':')));
    QVERIFY(WaitForDone(form));

    // After it: all of it, and the curve stays.
    QCOMPARE(form.ProgressBar2->value(), form.ProgressBar2->maximum());
    QCOMPARE(form.Label13->text(), QStringLiteral("3 of 3 files"));
    QCOMPARE(form.Label16->text(), QString());
    QCOMPARE(form.ProgressBar2->format(), QStringLiteral("%p%  819/819 kB"));
    const QString b = root + "/d/b.bin";
    bool named = false;
    for (int x = 0; x < form.SpeedView1->width(); ++x) {
        if (form.SpeedView1->FileAt(form.SpeedView1->PositionAt(x)) == b) named = true;
    }
    QVERIFY(named);
    const QImage image = form.SpeedView1->grab().toImage();
    int curve_columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (CurveIn(image, x, 0, form.SpeedView1->RowOf(0) - 1)) ++curve_columns;
    }
    QVERIFY2(curve_columns > image.width() / 2, qPrintable(QString::number(curve_columns)));

    // The result "Save Result As..." writes has the speed lines, a second apart, among the files.
    const QStringList result = QString::fromStdString(form.KeptResult->Text()).split('\n');
    int speed_lines = 0;
    for (const QString& line : result) {
        if (line.startsWith(QStringLiteral("{\"type\":\"speed\",\"t\":"))) ++speed_lines;
    }
    QVERIFY2(speed_lines >= 3, qPrintable(result.join('\n')));
    QVERIFY(result.first().contains(QStringLiteral("\"type\":\"job\"")));
}

VELLUM_UI_TEST_MAIN(SpeedViewTest)
#include "speed_view_test.moc"
