// "Compare with checksums": offered when the folder holds a manifest, and its verdict in the
// report.

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "Unit1.h"
#include "problems/problems_model.h"
#include "problems/problems_view.h"
#include "shell/shell_list_view.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/tag.h"

using namespace vellum::ui;
using namespace vellum::ui::test;

using vellum::ui::problems::ProblemsModel;

class ChecksumChoiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offeredOnlyWhereAManifestIs();
};

void ChecksumChoiceTest::offeredOnlyWhereAManifestIs() {
    QTemporaryDir dir;
    const QString disc = MakeFolder(dir.path() + "/disc");
    const QString plain = MakeFolder(dir.path() + "/plain");
    MakeFile(disc + "/a.bin", 1000);
    MakeFile(disc + "/b.bin", 70000);
    MakeFile(plain + "/c.bin", 10);
    QProcess md5sum;
    md5sum.setWorkingDirectory(disc);
    md5sum.setStandardOutputFile(disc + "/md5sum.txt");
    md5sum.start(QStringLiteral("md5sum"), {"a.bin", "b.bin"});
    QVERIFY(md5sum.waitForFinished(10000));
    MakeFile(disc + "/b.bin", 69999);  // one byte short: its digest differs now
    {
        QFile manifest(disc + "/md5sum.txt");
        QVERIFY(manifest.open(QIODevice::Append));
        manifest.write("d41d8cd98f00b204e9800998ecf8427e  gone.bin\n");  // listed, not there
    }

    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(plain);
    QVERIFY(QTest::qWaitFor([&] { return form.ShellListView->CurrentFolder() == plain; }, 10000));
    QVERIFY(!form.CheckBox2->isEnabled());

    form.ShellTreeView->SelectFolder(disc);
    QVERIFY(QTest::qWaitFor([&] { return form.CheckBox2->isEnabled(); }, 10000));
    QCOMPARE(form.CheckBox2->toolTip(), QStringLiteral("md5sum.txt"));
    form.CheckBox2->setChecked(true);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const auto text = [&] { return form.Memo1->toPlainText(); };
    QVERIFY(QTest::qWaitFor(
        [&] { return Tag(form.Button1) == 0 && text().endsWith(QStringLiteral("Done.")); }, 60000));
    QVERIFY2(text().contains("\n3 files in\n1 folder\n") &&
                 text().contains("\n\nChecksums (md5sum.txt): 1 OK, 1 FAILED, 1 missing\nFAILED: " +
                                 disc + "/b.bin\nMissing: " + disc + "/gone.bin\n\nTime elapsed: "),
             qPrintable(text()));

    // The problems view has a row for each: the file that differs and the one not found.
    QAbstractItemModel* rows = form.ProblemsView1->model();
    QStringList seen;
    for (int row = 0; row < rows->rowCount(); ++row) {
        seen << rows->index(row, ProblemsModel::Status).data().toString() + " " +
                    rows->index(row, ProblemsModel::Path).data().toString();
    }
    seen.sort();
    QCOMPARE(seen,
             QStringList({"checksum failed " + disc + "/b.bin", "missing " + disc + "/gone.bin"}));
    QCOMPARE(form.PageControl1->tabText(form.PageControl1->indexOf(form.ProblemsView1)),
             QStringLiteral("Problems (2)"));
}

VELLUM_UI_TEST_MAIN(ChecksumChoiceTest)

#include "checksum_choice_test.moc"
