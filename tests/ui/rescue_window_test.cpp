// Rescue from the real main window: "Rescue To..." over the selection and "Rescue Selected To..."
// in the Problems tab's menu, into a real folder, from trees on the fault-injecting FUSE file
// system. Only the folder dialog is answered by the test (RescueControl::ChooseFolder); the
// dialog itself is used by hand. The copies are compared with the fixture's byte pattern and the
// mapfiles with ddrescuelog's totals.

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <set>

#include "job_test_support.h"
#include "main_window/rescue_control.h"
#include "mapfile_oracle.h"
#include "problems/problems_model.h"
#include "problems/problems_view.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"

using namespace vellum::ui;
using namespace vellum::ui::test;
using vellum::test::FaultFsMount;
using vellum::ui::problems::ProblemsModel;

namespace {

// A disc's tree below the folder "disc", so that a second mount of it (the disc in another
// drive, healed) is copied to the same place: two intact files, one with a bad range read
// without the page cache (so that the requests are the job's own), one that cannot be opened.
constexpr const char* kDisc =
    "file disc/good.bin size=10000\n"
    "file disc/sub/two.bin size=300K\n"
    "file disc/damaged.bin size=1M direct_io bad=256K+64K\n"
    "file disc/locked.bin size=5000 open_error=EACCES\n";
constexpr const char* kHealedDisc =
    "file disc/good.bin size=10000\n"
    "file disc/sub/two.bin size=300K\n"
    "file disc/damaged.bin size=1M direct_io\n"
    "file disc/locked.bin size=5000 open_error=EACCES\n";
constexpr qint64 kBadStart = 256 * 1024;
constexpr qint64 kBadEnd = kBadStart + 64 * 1024;

// The fixture's content: the byte at offset o.
char PatternAt(qint64 o) {
    return static_cast<char>((o ^ (o >> 12)) & 0xff);
}

// How the copy at path stands against a source of size bytes: "" when it holds the fixture's
// bytes everywhere except in [hole_start, hole_end), where it holds zeros; else what differs.
QString CopyDiffers(const QString& path, qint64 size, qint64 hole_start = 0, qint64 hole_end = 0) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("no copy at ") + path;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size) return QStringLiteral("%1 bytes, not %2").arg(bytes.size()).arg(size);
    for (qint64 o = 0; o < size; ++o) {
        const char want = o >= hole_start && o < hole_end ? '\0' : PatternAt(o);
        if (bytes[o] != want) return QStringLiteral("byte %1 differs").arg(o);
    }
    return QString();
}

// Answers the folder dialog with folder, counting the questions.
struct FolderAnswer {
    QString caption;
    int asked = 0;
};
void Answer(TForm1& form, FolderAnswer& answer, const QString& folder) {
    form.Rescuing().ChooseFolder = [&answer, folder](const QString& caption, const QString&) {
        answer.caption = caption;
        ++answer.asked;
        return folder;
    };
}

// "Rescue To..." over folder as picked in the tree, and the job's end.
bool RescueFolder(TForm1& form, const QString& folder) {
    form.ShellTreeView->SelectFolder(folder);
    QTest::qWait(20);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    return WaitForDone(form);
}

QStringList RescueLines(const TForm1& form) {
    QStringList lines;
    for (const QString& line : ReportLines(form)) {
        if (line.startsWith(QLatin1String("Rescued to ")) ||
            line.startsWith(QLatin1String("Completed: "))) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The names below folder, relative to it, hidden ones too.
std::set<QString> NamesBelow(const QString& folder) {
    std::set<QString> names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) names.insert(QDir(folder).relativeFilePath(it.next()));
    return names;
}

// Opens the Problems tab's context menu over row, notes whether its entry named entry can be
// chosen, and presses key there (the entry's mnemonic, or Escape).
bool UseMenu(problems::ProblemsView& view, int row, const QString& entry, Qt::Key key,
             bool& enabled) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        shown = true;
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) enabled = action->isEnabled();
        }
        QTest::keyClick(menu, key);
    });
    const QPoint at = view.visualRect(view.model()->index(row, ProblemsModel::Path)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    return shown;
}

const QString kRescueSelected = QStringLiteral("Rescue &Selected To...");

}  // namespace

class RescueWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rescueCopiesTheTreeAndALaterPassCompletesIt();
    void refusedFolderIsNamedAndNothingIsRead_data();
    void refusedFolderIsNamedAndNothingIsRead();
    void rescueSelectedCopiesJustTheSelectedRowsFiles();
};

void RescueWindowTest::rescueCopiesTheTreeAndALaterPassCompletesIt() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dest = scratch.filePath(QStringLiteral("rescued"));  // made by the rescue
    const QString copy = dest + QStringLiteral("/disc");
    TForm1 form;
    form.show();
    FolderAnswer answer;
    Answer(form, answer, dest);
    QVERIFY(!form.CheckBox3->isChecked());  // a rescue maps all the same

    {
        MOUNT_OR_SKIP(fs, kDisc);
        QVERIFY(RescueFolder(form, QString::fromStdString(fs.Path("disc"))));
        QCOMPARE(answer.asked, 1);
        QCOMPARE(answer.caption, QStringLiteral("Rescue To"));
    }
    QCOMPARE(RescueLines(form),
             QStringList{QStringLiteral("Rescued to %1: 2 files complete, 1 partial (983,040 of "
                                        "1,048,576 bytes), 1 not copied")
                             .arg(dest)});
    QVERIFY(
        ReportLines(form).contains(QStringLiteral("Unreadable: 262,144 - 327,679 (65,536 bytes)")));
    // The Problems rows as a map job's: the damaged file mapped, the locked one not opened.
    ProblemsModel& rows = *form.ProblemsView1->Problems();
    QCOMPARE(rows.rowCount(), 2);
    std::set<QString> kinds;
    for (int row = 0; row < rows.rowCount(); ++row) {
        kinds.insert(ProblemsModel::KindText(rows.RowAt(row).kind));
    }
    QCOMPARE(kinds, (std::set<QString>{"damaged", "open failed"}));

    QCOMPARE(CopyDiffers(copy + "/good.bin", 10000), QString());
    QCOMPARE(CopyDiffers(copy + "/sub/two.bin", 300 * 1024), QString());
    QCOMPARE(CopyDiffers(copy + "/damaged.bin", 1024 * 1024, kBadStart, kBadEnd), QString());
    QCOMPARE(
        NamesBelow(dest),
        (std::set<QString>{".vellum-rescue", "disc", "disc/good.bin", "disc/sub",
                           "disc/sub/two.bin", "disc/damaged.bin", "disc/damaged.bin.vellum-map"}));
    const vellum::test::MapfileTotals totals =
        vellum::test::DdrescuelogTotals((copy + "/damaged.bin.vellum-map").toStdString());
    if (totals.status != 127) {
        QCOMPARE(totals.status, 0);
        QCOMPARE(totals.bad, vellum::test::DdrescueFigure(64 * 1024));
    }

    // The same disc, healed, in another drive: the second rescue into the folder reads only the
    // range the mapfile lacks and completes the copy.
    MOUNT_OR_SKIP(healed, kHealedDisc);
    QVERIFY(RescueFolder(form, QString::fromStdString(healed.Path("disc"))));
    QCOMPARE(answer.asked, 2);
    QCOMPARE(RescueLines(form),
             (QStringList{QStringLiteral("Rescued to %1: 3 files complete, 1 not copied").arg(dest),
                          QStringLiteral("Completed: %1/damaged.bin").arg(copy)}));
    std::set<std::string> read;
    for (const auto& request : healed.Reads()) {
        read.insert(request.name);
        if (request.name == "disc/damaged.bin") {
            QVERIFY2(
                request.offset >= kBadStart && request.end() <= kBadEnd,
                qPrintable(QStringLiteral("read %1+%2").arg(request.offset).arg(request.size)));
        }
    }
    QCOMPARE(read, std::set<std::string>{"disc/damaged.bin"});
    QCOMPARE(CopyDiffers(copy + "/damaged.bin", 1024 * 1024), QString());
    QVERIFY(!QFileInfo::exists(copy + "/damaged.bin.vellum-map"));
}

void RescueWindowTest::refusedFolderIsNamedAndNothingIsRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not empty") << "not empty"
                               << "it is not empty, and no earlier rescue wrote it";
    QTest::newRow("a file") << "file"
                            << "it is a file, not a folder";
    QTest::newRow("inside the selection") << "inside"
                                          << "it lies inside \"%1\"";
}

void RescueWindowTest::refusedFolderIsNamedAndNothingIsRead() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    MOUNT_OR_SKIP(fs, kDisc);
    const QString disc = QString::fromStdString(fs.Path("disc"));
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString dest = scratch.filePath(QStringLiteral("dest"));
    if (kind == QLatin1String("not empty")) MakeFile(dest + "/mine.txt", 10);
    if (kind == QLatin1String("file")) MakeFile(dest, 10);
    if (kind == QLatin1String("inside")) dest = disc + QStringLiteral("/sub");
    const std::set<QString> before = NamesBelow(scratch.path());

    TForm1 form;
    form.show();
    FolderAnswer answer;
    Answer(form, answer, dest);
    MessageBoxWatcher boxes;
    form.ShellTreeView->SelectFolder(disc);
    QTest::qWait(20);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTRY_COMPARE(boxes.shown.count, 1);

    QCOMPARE(boxes.shown.caption, QStringLiteral("Vellum 3.0"));
    if (reason.contains(QLatin1String("%1"))) reason = reason.arg(disc);
    QCOMPARE(boxes.shown.text, QStringLiteral("Cannot rescue to \"%1\": %2.").arg(dest, reason));
    QCOMPARE(Tag(form.Button1), 0);
    QCOMPARE(form.Button1->text(), QStringLiteral("READ!"));
    QVERIFY(form.Memo1->toPlainText().isEmpty());
    QVERIFY(form.Button2->isEnabled());
    QVERIFY(fs.Reads().empty());
    QCOMPARE(NamesBelow(scratch.path()), before);
}

void RescueWindowTest::rescueSelectedCopiesJustTheSelectedRowsFiles() {
    MOUNT_OR_SKIP(fs,
                  "file damaged.bin size=1M direct_io bad=256K+64K\n"
                  "file other.bin size=64K direct_io bad=8K+4K\n"
                  "file locked.bin size=5000 open_error=EACCES\n"
                  "file clean.bin size=10000\n"
                  "dir shut list_error=EIO\n");
    const QString root = QString::fromStdString(fs.root());
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dest = scratch.filePath(QStringLiteral("rescued"));
    TForm1 form;
    form.show();
    FolderAnswer answer;
    Answer(form, answer, dest);

    // A map job over the whole tree, then the rescue of two of its rows: a damaged file and the
    // folder that could not be listed, which has no file to copy.
    form.CheckBox3->setChecked(true);
    form.ShellTreeView->SelectFolder(root);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(WaitForDone(form));
    problems::ProblemsView& view = *form.ProblemsView1;
    form.PageControl1->setCurrentWidget(&view);
    QCOMPARE(view.model()->rowCount(), 4);
    view.sortByColumn(ProblemsModel::Path, Qt::AscendingOrder);
    const auto rowOf = [&](const QString& path) {
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            if (view.model()->index(row, ProblemsModel::Path).data() == path) return row;
        }
        return -1;
    };
    const int damaged = rowOf(root + "/damaged.bin");
    const int shut = rowOf(root + "/shut");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(damaged, ProblemsModel::Path)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view.visualRect(view.model()->index(shut, ProblemsModel::Path)).center());
    QCOMPARE(view.SelectedPaths().size(), 2);
    const std::size_t before = fs.Reads().size();

    bool enabled = false;
    QVERIFY(UseMenu(view, damaged, kRescueSelected, Qt::Key_S, enabled));
    QVERIFY(enabled);
    QCOMPARE(answer.asked, 1);
    QCOMPARE(form.Button1->text(), QStringLiteral("ABORT!"));
    QVERIFY(!form.Button2->isEnabled());
    QVERIFY(WaitForDone(form));
    QVERIFY(form.Button2->isEnabled());

    QCOMPARE(RescueLines(form),
             QStringList{
                 QStringLiteral("Rescued to %1: 0 file complete, 1 partial (983,040 of 1,048,576 "
                                "bytes)")
                     .arg(dest)});
    QCOMPARE(NamesBelow(dest),
             (std::set<QString>{".vellum-rescue", "damaged.bin", "damaged.bin.vellum-map"}));
    QCOMPARE(CopyDiffers(dest + "/damaged.bin", 1024 * 1024, kBadStart, kBadEnd), QString());
    std::set<std::string> again;
    const auto reads = fs.Reads();
    for (std::size_t i = before; i < reads.size(); ++i) again.insert(reads[i].name);
    QCOMPARE(again, std::set<std::string>{"damaged.bin"});
    // The new job's rows: the one file's.
    QCOMPARE(view.model()->rowCount(), 1);

    // While a job runs the entry is there but cannot be chosen.
    view.selectRow(0);
    QTest::mouseClick(form.Button1, Qt::LeftButton);  // a job over the tree again
    QCOMPARE(Tag(form.Button1), 1);
    enabled = true;
    QVERIFY(UseMenu(view, 0, kRescueSelected, Qt::Key_Escape, enabled));
    QVERIFY(!enabled);
    QVERIFY(WaitForDone(form));
    QCOMPARE(answer.asked, 1);
}

VELLUM_UI_TEST_MAIN(RescueWindowTest)
#include "rescue_window_test.moc"
