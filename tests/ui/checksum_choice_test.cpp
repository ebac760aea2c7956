// "Compare with checksums": offered when the folder holds a manifest, and its verdict in the
// report.

#include <QCheckBox>
#include <QComboBox>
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

// Each slot shows a real TForm1 on a temporary folder and waits on the window's own state with
// time limits rather than fixed sleeps.
class ChecksumChoiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offeredOnlyWhereAManifestIs();
    void chosenManifestIsTheOneCompared();
    void manifestMadeWhileTheFolderIsShownIsOffered();
};

// The manifest lists a.bin, b.bin and an appended gone.bin; b.bin is rewritten after hashing, so
// the verdict is one OK, one FAILED and one missing.
void ChecksumChoiceTest::offeredOnlyWhereAManifestIs() {
    QTemporaryDir dir;
    const QString disc = MakeFolder(dir.path() + "/disc");
    const QString plain = MakeFolder(dir.path() + "/plain");
    MakeFile(disc + "/a.bin", 1000);
    MakeFile(disc + "/b.bin", 70000);
    MakeFile(plain + "/c.bin", 10);
    QProcess md5sum;
    // Run in disc so the manifest names the files without a folder; the files are named explicitly
    // so md5sum.txt does not hash itself.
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
    // The plain folder has no manifest, so once the list shows it the checkbox must stay disabled.
    QVERIFY(QTest::qWaitFor([&] { return form.ShellListView->CurrentFolder() == plain; }, 10000));
    QVERIFY(!form.CheckBox2->isEnabled());

    form.ShellTreeView->SelectFolder(disc);
    QVERIFY(QTest::qWaitFor([&] { return form.CheckBox2->isEnabled(); }, 10000));
    // The tooltip names the manifest that was found.
    QCOMPARE(form.CheckBox2->toolTip(), QStringLiteral("md5sum.txt"));
    form.CheckBox2->setChecked(true);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const auto text = [&] { return form.Memo1->toPlainText(); };
    // The job counts as over when Button1's Tag is 0 again and the report ends with "Done."; the
    // limit is 60 s.
    QVERIFY(QTest::qWaitFor(
        [&] { return Tag(form.Button1) == 0 && text().endsWith(QStringLiteral("Done.")); }, 60000));
    // Three files are a.bin, b.bin and md5sum.txt itself; gone.bin is only listed and is not
    // counted.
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
    // Sorted because the order of the problem rows is not what is checked.
    seen.sort();
    QCOMPARE(seen,
             QStringList({"checksum failed " + disc + "/b.bin", "missing " + disc + "/gone.bin"}));
    // The tab label carries the number of problem rows.
    QCOMPARE(form.PageControl1->tabText(form.PageControl1->indexOf(form.ProblemsView1)),
             QStringLiteral("Problems (2)"));
}

namespace {

// Writes tool's digests of names (in folder) to folder/manifest.
bool WriteManifest(const QString& folder, const QString& tool, const QStringList& names,
                   const QString& manifest) {
    QProcess sum;
    sum.setWorkingDirectory(folder);
    // The output file is set before start, so the manifest receives only the tool's standard
    // output.
    sum.setStandardOutputFile(folder + "/" + manifest);
    sum.start(tool, names);
    // False when the tool runs past 10 s or exits with a nonzero code.
    return sum.waitForFinished(10000) && sum.exitCode() == 0;
}

// Returns the whole report, or an empty string when the job is not done within 60 s, so a
// following contains check fails instead of hanging.
QString RunAndReport(TForm1& form) {
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const auto text = [&] { return form.Memo1->toPlainText(); };
    if (!QTest::qWaitFor(
            [&] { return Tag(form.Button1) == 0 && text().endsWith(QStringLiteral("Done.")); },
            60000)) {
        return QString();
    }
    return text();
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i));
    return items;
}

}  // namespace

void ChecksumChoiceTest::chosenManifestIsTheOneCompared() {
    QTemporaryDir dir;
    const QString disc = MakeFolder(dir.path() + "/disc");
    MakeFile(disc + "/a.bin", 1000);
    // md5sum.txt matches the file; SHA256SUMS was made before the file changed.
    QVERIFY(WriteManifest(disc, "sha256sum", {"a.bin"}, "SHA256SUMS"));
    MakeFile(disc + "/a.bin", 999);
    QVERIFY(WriteManifest(disc, "md5sum", {"a.bin"}, "md5sum.txt"));

    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(disc);
    // Both manifests are offered, SHA256SUMS first, and the first is the initial choice.
    QTRY_COMPARE_WITH_TIMEOUT(Items(form.ComboBox1), (QStringList{"SHA256SUMS", "md5sum.txt"}),
                              10000);
    QVERIFY(form.CheckBox2->isEnabled() && form.ComboBox1->isEnabled());
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("SHA256SUMS"));
    form.CheckBox2->setChecked(true);
    const QString first = RunAndReport(form);
    // a.bin fails because SHA256SUMS holds the digest of its older content.
    QVERIFY2(first.contains("\nChecksums (SHA256SUMS): 0 OK, 1 FAILED, 1 not listed\n"),
             qPrintable(first));

    // The user picks the other one from the box.
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText("md5sum.txt"));
    // Picking in the box moves the tooltip to the chosen manifest.
    QCOMPARE(form.CheckBox2->toolTip(), QStringLiteral("md5sum.txt"));
    QString report = RunAndReport(form);
    // The other manifest is a file the chosen one does not list.
    QVERIFY2(report.contains("\nChecksums (md5sum.txt): 1 OK, 1 not listed\n"), qPrintable(report));
    // The choice holds while the folder is shown afresh.
    form.ShellListView->SetFolder(disc);
    // Showing the folder again does not reset the box to its first item.
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("md5sum.txt"));
}

void ChecksumChoiceTest::manifestMadeWhileTheFolderIsShownIsOffered() {
    QTemporaryDir dir;
    const QString disc = MakeFolder(dir.path() + "/disc");
    MakeFile(disc + "/a.bin", 1000);
    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(disc);
    QTRY_COMPARE_WITH_TIMEOUT(form.ShellListView->CurrentFolder(), disc, 10000);
    // With no manifest yet, neither the checkbox nor the box can be used.
    QVERIFY(!form.CheckBox2->isEnabled());
    QVERIFY(!form.ComboBox1->isEnabled());

    // Written while the folder is shown, so the window can learn of it only through the list's
    // view of the folder.
    QVERIFY(WriteManifest(disc, "md5sum", {"a.bin"}, "md5sum.txt"));
    // The list sees the new file, and with it the box.
    QTRY_VERIFY_WITH_TIMEOUT(form.CheckBox2->isEnabled(), 20000);
    // Only the new manifest is offered.
    QCOMPARE(Items(form.ComboBox1), QStringList{"md5sum.txt"});
    form.CheckBox2->setChecked(true);
    QVERIFY(RunAndReport(form).contains("\nChecksums (md5sum.txt): 1 OK\n"));

    // Gone again: nothing to compare with.
    QVERIFY(QFile::remove(disc + "/md5sum.txt"));
    // Removing the manifest disables the choice again.
    QTRY_VERIFY_WITH_TIMEOUT(!form.CheckBox2->isEnabled(), 20000);
    // The box is emptied along with it.
    QCOMPARE(form.ComboBox1->count(), 0);
}

VELLUM_UI_TEST_MAIN(ChecksumChoiceTest)

#include "checksum_choice_test.moc"
