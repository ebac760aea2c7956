// Checking a part of a folder against its manifest in the window: only the files selected are
// checked, and the other listed files are not called missing.

#include <QCheckBox>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Unit1.h"
#include "shell/shell_list_view.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/tag.h"

using namespace vellum::ui;
using namespace vellum::ui::test;

class ChecksumPartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneSelectedFileIsCheckedAlone();
};

// Four 1000-byte files are all listed in SHA256SUMS, but only a.bin is selected.
void ChecksumPartTest::oneSelectedFileIsCheckedAlone() {
    QTemporaryDir dir;
    const QString disc = MakeFolder(dir.path() + "/disc");
    const QStringList names = {"a.bin", "b.bin", "c.bin", "d.bin"};
    for (const QString& name : names) MakeFile(disc + "/" + name, 1000);
    QProcess sha256sum;
    sha256sum.setWorkingDirectory(disc);
    sha256sum.setStandardOutputFile(disc + "/SHA256SUMS");
    sha256sum.start(QStringLiteral("sha256sum"), names);
    QVERIFY(sha256sum.waitForFinished(10000));

    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(disc);
    QVERIFY(QTest::qWaitFor([&] { return form.CheckBox2->isEnabled(); }, 10000));
    QFileSystemModel* model = form.ShellListView->model();
    // Five rows are the four files plus SHA256SUMS; waiting for them lets the selection find
    // a.bin.
    QVERIFY(QTest::qWaitFor([&] { return model->rowCount(model->index(disc)) == 5; }, 10000));
    form.ShellListView->SelectPaths({disc + "/a.bin"});
    // Exactly one entry must be selected, or the counts below would cover more.
    QCOMPARE(form.ShellListView->SelectedCount(), 1);
    form.CheckBox2->setChecked(true);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const auto text = [&] { return form.Memo1->toPlainText(); };
    QVERIFY(QTest::qWaitFor(
        [&] { return Tag(form.Button1) == 0 && text().endsWith(QStringLiteral("Done.")); }, 60000));
    // The counts cover only a.bin (1 file, 0 folders, 1,000 bytes), and the checksum line ends
    // after 1 OK, with no count of missing files.
    QVERIFY2(text().contains("\n1 file in\n0 folder\n1,000 bytes\n\n"
                             "Checksums (SHA256SUMS): 1 OK\n\nTime elapsed: "),
             qPrintable(text()));
}

VELLUM_UI_TEST_MAIN(ChecksumPartTest)

#include "checksum_part_test.moc"
