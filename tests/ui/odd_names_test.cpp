// Names that are not plain text, in the real main window: bytes that are not UTF-8 and control
// characters. The list shows and reads them, the problems view and the status bar show them on
// one line, and "Read Again" reads exactly the file the row names. Real files in temporary
// folders, made by their bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include "job_test_support.h"
#include "main_window/report_writer.h"
#include "problems/problems_model.h"
#include "problems/problems_view.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/status_panel.h"

using namespace vellum::ui;
using namespace vellum::ui::test;
using vellum::ui::problems::ProblemsModel;

namespace {

// A file of content at folder/name, name given by its bytes.
bool MakeFileNamed(const QString& folder, const QByteArray& name, const QByteArray& content) {
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// A link at folder/name to a target that does not exist: opening it fails, so a job gives it a
// problems row.
bool MakeDanglingLink(const QString& folder, const QByteArray& name) {
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    return ::symlink("/nonexistent/target", path.constData()) == 0;
}

// The list's row showing text in its name column, -1 when none.
int ListRow(TForm1& form, const QString& text) {
    const QAbstractItemModel* rows = form.ShellListView->currentView()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data().toString() == text) return row;
    }
    return -1;
}

void RightClickFirstRowAndReadAgain(problems::ProblemsView& view) {
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QTest::keyClick(menu, Qt::Key_A);
        }
    });
    const QPoint at = view.visualRect(view.model()->index(0, ProblemsModel::Path)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

}  // namespace

class OddNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownOnOneLineAndReadAgainByTheirBytes_data();
    void shownOnOneLineAndReadAgainByTheirBytes();
    void listShowsSelectsAndReadsNamesThatAreNotUtf8();
};

void OddNamesTest::shownOnOneLineAndReadAgainByTheirBytes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("bad-\xff-name.bin") << QString::fromUtf8("bad-\xef\xbf\xbd-name.bin");
    QTest::newRow("a line break and an escape sequence")
        << QByteArray("evil\n\033[31mred") << QStringLiteral("evil\\n\\033[31mred");
    QTest::newRow("tab, carriage return, delete")
        << QByteArray("a\tb\rc\x7f") << QStringLiteral("a\\tb\\rc\\177");
    QTest::newRow("a C1 control character")
        << QByteArray("c1-\xc2\x9b-x") << QStringLiteral("c1-\\302\\233-x");
    QTest::newRow("plain UTF-8 is left alone") << QByteArray(
                                                      "Gr\xc3\xbc\xc3\x9f"
                                                      "e.bin")
                                               << QString::fromUtf8(
                                                      "Gr\xc3\xbc\xc3\x9f"
                                                      "e.bin");
}

void OddNamesTest::shownOnOneLineAndReadAgainByTheirBytes() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString root = MakeFolder(dir.path() + "/shown");
    QVERIFY(MakeDanglingLink(root, name));

    // The status bar, as the job sets it before each file.
    {
        QPlainTextEdit memo;
        StatusPanel status;
        main_window::ReportWriter writer(&memo, &status);
        writer.ShowStatus((QFile::encodeName(root) + '/' + name).toStdString());
        QCOMPARE(status.text(), root + "/" + shown);
    }

    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(root);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));
    problems::ProblemsView& view = *form.ProblemsView1;
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.model()->index(0, ProblemsModel::Path).data().toString(), root + "/" + shown);
    QCOMPARE(view.model()->index(0, ProblemsModel::Status).data().toString(),
             QStringLiteral("open failed"));

    // Read Again reads that very file: a path rebuilt from the shown text names none.
    form.PageControl1->setCurrentWidget(&view);
    view.selectRow(0);
    QCOMPARE(view.SelectedNativePaths(), QList<QByteArray>{QFile::encodeName(root) + '/' + name});
    RightClickFirstRowAndReadAgain(view);
    QVERIFY(WaitForDone(form));
    QVERIFY2(ReportLines(form).contains(QStringLiteral("1 file in")),
             qPrintable(form.Memo1->toPlainText()));
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.model()->index(0, ProblemsModel::Path).data().toString(), root + "/" + shown);
}

void OddNamesTest::listShowsSelectsAndReadsNamesThatAreNotUtf8() {
    QTemporaryDir dir;
    const QString root = MakeFolder(dir.path() + "/shown");
    QVERIFY(MakeFileNamed(root, "ok.bin", "0123456789"));
    QVERIFY(MakeFileNamed(root, "bad-\xff-name.bin", "12345"));
    QVERIFY(::mkdir((QFile::encodeName(root) + "/dir-\xfe").constData(), 0755) == 0);
    QVERIFY(MakeFileNamed(root, "dir-\xfe/inner.bin", "1234567"));
    QVERIFY(MakeDanglingLink(root, "evil\n\033[31mred"));
    const QString replacement = QString::fromUtf8("\xef\xbf\xbd");

    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(root);
    QTRY_COMPARE_WITH_TIMEOUT(form.ShellListView->CurrentFolder(), root, 10000);
    QAbstractItemView* view = form.ShellListView->currentView();
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 4, 10000);
    const int file = ListRow(form, "bad-" + replacement + "-name.bin");
    const int folder = ListRow(form, "dir-" + replacement);
    QVERIFY(file >= 0 && folder >= 0);
    QCOMPARE(ListRow(form, "ok.bin") >= 0, true);
    // A name with control characters on one line, as the problems view shows it.
    QCOMPARE(ListRow(form, "evil\\n\\033[31mred") >= 0, true);

    // Selected as the user selects them: a click, then a Ctrl+click.
    for (const auto& [row, modifiers] :
         {std::pair{file, Qt::KeyboardModifiers{}},
          std::pair{folder, Qt::KeyboardModifiers{Qt::ControlModifier}}}) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QVERIFY(!cell.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    std::vector<std::string> selected = form.ShellListView->SelectedNativePaths();
    std::sort(selected.begin(), selected.end());
    const std::string native = QFile::encodeName(root).toStdString();
    QCOMPARE(selected,
             (std::vector<std::string>{native + "/bad-\xff-name.bin", native + "/dir-\xfe"}));

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));
    const QStringList lines = ReportLines(form);
    QVERIFY2(lines.contains(QStringLiteral("2 files in")) &&
                 lines.contains(QStringLiteral("1 folder")) &&
                 !form.Memo1->toPlainText().contains(QStringLiteral("detected")),
             qPrintable(form.Memo1->toPlainText()));
}

VELLUM_UI_TEST_MAIN(OddNamesTest)
#include "odd_names_test.moc"
