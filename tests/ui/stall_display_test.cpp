// A read that waits for the drive, shown beside the progress from the refresh timer: the label
// appears once the request has waited two seconds and goes when it returns. The waits are the
// FUSE fixture's: a read that hangs until it is released, reads answered late.

#include <QLabel>
#include <QRegularExpression>

#include "job_test_support.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/status_panel.h"

using namespace vellum::ui;
using namespace vellum::ui::test;

namespace {

bool Stalled(const TForm1& form) {
    return form.Label12->isVisible();
}

}  // namespace

class StallDisplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hangingReadIsShownUntilItReturns();
    void stallGoesWhenTheReadReturnsAndTheJobGoesOn();
};

void StallDisplayTest::hangingReadIsShownUntilItReturns() {
    // direct_io: the job's requests reach the file system as made, so the one that hangs is the
    // one at 128K.
    MOUNT_OR_SKIP(fs, "file stuck.bin size=256K direct_io hang_at=128K\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 1, {"stuck.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Polled with the window's events served: the job waits for them at each file.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto reads = fs.Reads();
            return !reads.empty() && reads.back().offset == 128 * 1024;
        },
        30000));
    QVERIFY(!Stalled(form));  // just begun: not yet

    QVERIFY(QTest::qWaitFor([&] { return Stalled(form); }, 30000));
    static const QRegularExpression text(
        QStringLiteral("^waiting for the drive at 131,072 for (\\d+) s$"));
    const auto match = text.match(form.Label12->text());
    QVERIFY2(match.hasMatch(), qPrintable(form.Label12->text()));
    QVERIFY(match.captured(1).toInt() >= 2);
    // Beside the status text, which still names the file.
    QCOMPARE(form.StatusText(), root + "/stuck.bin");

    fs.Unmount();  // the read returns, failed
    QVERIFY(WaitForDone(form));
    QVERIFY(!Stalled(form));
}

void StallDisplayTest::stallGoesWhenTheReadReturnsAndTheJobGoesOn() {
    // late.bin's one request waits 3 s; next.bin's four wait 1.2 s each, each too short to be a
    // stall.
    MOUNT_OR_SKIP(fs,
                  "file late.bin size=1000 slow_ms=3000\n"
                  "file next.bin size=16K slow_ms=1200 direct_io\n");
    const QString root = QString::fromStdString(fs.root());
    TForm1 form;
    form.show();
    QVERIFY(SelectInList(form, root, 2, {"late.bin", "next.bin"}));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return Stalled(form); }, 30000));
    QVERIFY(form.Label12->text().startsWith(QStringLiteral("waiting for the drive at 0 for ")));

    // Once late.bin's read has returned, the label goes at the next tick of the timer, and
    // stays away while the job reads next.bin.
    QVERIFY(QTest::qWaitFor([&] { return form.StatusText() == root + "/next.bin"; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return !Stalled(form); }, 1000));
    QVERIFY(Tag(form.Button1) == 1);
    bool shownDuringNext = false;
    while (Tag(form.Button1) == 1) {
        QTest::qWait(50);
        shownDuringNext = shownDuringNext || Stalled(form);
    }
    QVERIFY(!shownDuringNext);
    QVERIFY(WaitForDone(form));
}

VELLUM_UI_TEST_MAIN(StallDisplayTest)
#include "stall_display_test.moc"
