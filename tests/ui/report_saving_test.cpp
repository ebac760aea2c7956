// Saving the report and the result from the real main window: the bytes written against what the
// window shows and against vellum-cli's own report and --json result for the same folder, the
// menu entries and Ctrl+S, and saves that fail. Read errors come from the fault-injecting FUSE
// file system. Only the save dialog is answered by the test (ReportSaving::ChooseFile); the
// dialog itself is used by hand in scripts/ui-smoke.sh.

#include "main_window/report_saving.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "Unit1.h"
#include "cli_run.h"
#include "fault_fs_mount.h"
#include "shell/shell_tree_view.h"
#include "ui_test_support.h"
#include "widgets/tag.h"

using namespace vellum::ui;
using namespace vellum::ui::test;
using vellum::test::CliProcess;
using vellum::test::FaultFsMount;

namespace {

#define MOUNT_OR_SKIP(var, config)                                           \
    FaultFsMount var(config);                                                \
    if (!var.mounted()) {                                                    \
        QSKIP(qPrintable(QStringLiteral("FUSE not available: ") +            \
                         QString::fromStdString(var.unavailable_reason()))); \
    }

// Damage of each kind the result tells apart: a read error, an open failure, a folder that
// cannot be listed, beside files that read, one with a name that is not ASCII.
constexpr const char* kDamagedTree =
    "file good.bin size=10000\n"
    "file bad.bin size=20K read_error_at=12K\n"
    "file locked.bin size=5000 open_error=EACCES\n"
    "file gr\xc3\xbc\xc3\x9f"
    "e\xe2\x98\x83.bin size=300\n"
    "file sub/empty.bin size=0\n"
    "dir shut list_error=EIO\n";

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<cannot read " + path.toUtf8() + ">";
    return file.readAll();
}

// Reads folder in the window, as picked in the tree, and waits for "Done.".
bool ReadFolder(TForm1& form, const QString& folder) {
    form.ShellTreeView->SelectFolder(folder);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
            return Tag(form.Button1) == 0 &&
                   form.Memo1->toPlainText().endsWith(QLatin1String("\nDone."));
        },
        60000);
}

// Answers the save dialog with path, noting what it was asked.
struct SaveAnswer {
    QString caption;
    QString proposed;
    int asked = 0;
};
void Answer(TForm1& form, SaveAnswer& answer, const QString& path) {
    form.Saving().ChooseFile = [&answer, path](const QString& caption, const QString& proposed,
                                               const QString&) {
        answer.caption = caption;
        answer.proposed = proposed;
        ++answer.asked;
        return path;
    };
}

// The lines of a report with the clock's lines (the header's date, the elapsed time) masked.
QList<QByteArray> ReportWithoutClock(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() > 2 && !lines[2].isEmpty()) lines[2] = "<date>";
    static const QRegularExpression elapsed(
        QStringLiteral("^Time elapsed: \\d\\d\\D+\\d\\d\\D+\\d\\d$"));
    for (QByteArray& line : lines) {
        if (elapsed.match(QString::fromUtf8(line)).hasMatch()) line = "<elapsed>";
    }
    return lines;
}

// A result with its times masked (when the job started and ended, how long each file and the
// whole job took and the speed that makes, the slowest read) and without vellum-cli's speed
// lines, every field else and the order of fields kept.
QList<QByteArray> ResultWithoutTimes(const QByteArray& text) {
    static const QList<std::pair<QRegularExpression, QString>> masks = {
        {QRegularExpression(QStringLiteral("\"(started|ended)\":\"[^\"]*\"")),
         QStringLiteral("\"\\1\":\"<time>\"")},
        {QRegularExpression(QStringLiteral("\"slowest_read\":\\{[^}]*\\}")),
         QStringLiteral("\"slowest_read\":<read>")},
        {QRegularExpression(QStringLiteral("\"seconds\":[-+.0-9eE]+")),
         QStringLiteral("\"seconds\":<seconds>")},
        {QRegularExpression(QStringLiteral("\"mb_per_s\":([-+.0-9eE]+|null)")),
         QStringLiteral("\"mb_per_s\":<speed>")},
        {QRegularExpression(QStringLiteral("^\\{\"type\":\"speed\"[^\n]*\n"),
                            QRegularExpression::MultilineOption),
         QString()},
    };
    QString masked = QString::fromUtf8(text);
    for (const auto& [pattern, replacement] : masks) masked.replace(pattern, replacement);
    return masked.toUtf8().split('\n');
}

// What the OS says when a file cannot be made at path: the reason a save there must show.
QString CannotCreateReason(const QString& path) {
    const QByteArray native = QFile::encodeName(path + QStringLiteral(".probe"));
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(native.constData());
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

QStringList Entries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        QString text = action->text().remove(QLatin1Char('&'));
        text = text.left(text.indexOf(QLatin1Char('\t')) < 0 ? text.size()
                                                             : text.indexOf(QLatin1Char('\t')));
        entries << text + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    return entries;
}

// The report's context menu as a right click on the report opens it; null when none opened.
QMenu* OpenReportMenu(TForm1& form) {
    QWidget* viewport = form.Memo1->viewport();
    const QPoint pos(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QMenu* menu = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
        2000);
    return opened ? menu : nullptr;
}

}  // namespace

class ReportSavingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuHasTheSavesAndResultWaitsForAJob();
    void ctrlSSavesTheReportUnderItsProposedName();
    void savedReportIsTheShownTextAndTheCliReport();
    void savedResultIsTheCliResult();
    void resultOfAnAbortedJobSaysSo();
    void failedSaveTellsWhyAndChangesNothing_data();
    void failedSaveTellsWhyAndChangesNothing();
};

void ReportSavingTest::menuHasTheSavesAndResultWaitsForAJob() {
    QTemporaryDir dir;
    MakeFile(dir.path() + "/shown/a.bin", 100);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QMenu* menu = OpenReportMenu(form);
    QVERIFY(menu);
    // Copy and Select All as in the control's own menu: with nothing selected, in an empty report.
    QCOMPARE(Entries(menu), (QStringList{"Copy (disabled)", "Select All (disabled)",
                                         "Save Report As...", "Save Result As... (disabled)"}));
    QCOMPARE(form.Saving().SaveReportAction()->shortcut(), QKeySequence(QKeySequence::Save));
    menu->close();

    QVERIFY(ReadFolder(form, dir.path() + "/shown"));
    menu = OpenReportMenu(form);
    QVERIFY(menu);
    QCOMPARE(Entries(menu), (QStringList{"Copy (disabled)", "Select All", "Save Report As...",
                                         "Save Result As..."}));
    menu->close();
}

void ReportSavingTest::ctrlSSavesTheReportUnderItsProposedName() {
    QTemporaryDir dir;
    MakeFile(dir.path() + "/shown/a.bin", 100);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(ReadFolder(form, dir.path() + "/shown"));
    SaveAnswer answer;
    const QString saved = dir.path() + "/saved.txt";
    Answer(form, answer, saved);
    const QDateTime before = QDateTime::currentDateTime();
    // From the folder tree: the shortcut belongs to the whole window.
    form.ShellTreeView->setFocus();
    QTest::keyClick(form.ShellTreeView, Qt::Key_S, Qt::ControlModifier);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(answer.asked, 1);
    QCOMPARE(answer.caption, QStringLiteral("Save Report As"));
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(documents).isDir()) documents = QDir::homePath();
    QVERIFY2(answer.proposed ==
                     QDir(documents).filePath(main_window::ReportSaving::ReportFileName(before)) ||
                 answer.proposed ==
                     QDir(documents).filePath(main_window::ReportSaving::ReportFileName(after)),
             qPrintable(answer.proposed));
    QVERIFY2(QRegularExpression(QStringLiteral("/Vellum report \\d{4}-\\d\\d-\\d\\d \\d{4}\\.txt$"))
                 .match(answer.proposed)
                 .hasMatch(),
             qPrintable(answer.proposed));
    QCOMPARE(ReadAll(saved), form.Saving().ReportBytes());

    answer = {};
    Answer(form, answer, dir.path() + "/saved.jsonl");
    form.Saving().SaveResultAction()->trigger();
    QCOMPARE(answer.caption, QStringLiteral("Save Result As"));
    QCOMPARE(QFileInfo(answer.proposed).path(), QFileInfo(QDir(documents).filePath("x")).path());
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Vellum result \\d{4}-\\d\\d-\\d\\d \\d{4}\\.jsonl$"))
            .match(QFileInfo(answer.proposed).fileName())
            .hasMatch(),
        qPrintable(answer.proposed));
    QVERIFY(ReadAll(dir.path() + "/saved.jsonl").startsWith("{\"type\":\"job\""));

    // Cancelling the dialog writes nothing.
    answer = {};
    Answer(form, answer, QString());
    QVERIFY(QFile::remove(saved));
    QTest::keyClick(form.Memo1, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answer.asked, 1);
    QVERIFY(!QFile::exists(saved));
}

void ReportSavingTest::savedReportIsTheShownTextAndTheCliReport() {
    // An open failure names the file in the report: a link to nowhere whose name holds letters
    // beyond ASCII and a no-break space, which the shown text must not turn into a plain one.
    QTemporaryDir dir;
    const QString root = dir.path() + "/shown";
    MakeFile(root + "/plain.bin", 5000);
    const QString name = QString::fromUtf8(
        "Gr\xc3\xbc\xc3\x9f"
        "e\xc2\xa0\xe2\x98\x83.bin");
    QVERIFY(QFile::link(dir.path() + "/missing", root + "/" + name));
    TForm1 form;
    form.show();
    QVERIFY(ReadFolder(form, root));
    SaveAnswer answer;
    Answer(form, answer, dir.path() + "/report.txt");
    form.Saving().SaveReportAction()->trigger();
    const QByteArray saved = ReadAll(dir.path() + "/report.txt");

    QVERIFY(saved.contains((root + "/" + name).toUtf8()));
    QVERIFY(!saved.contains('\r'));
    QVERIFY(saved.endsWith("Done.\n"));
    // Line by line the report as shown (the shown text turns the no-break space into a space).
    QString shown = form.Memo1->toPlainText() + "\n";
    QCOMPARE(QString::fromUtf8(saved).replace(QChar::Nbsp, QLatin1Char(' ')), shown);
    // Byte for byte vellum-cli's report of the same folder, its clock aside.
    CliProcess cli({root.toStdString()}, {.lc_all = "C.UTF-8"});
    QCOMPARE(cli.Wait(), 1);
    QCOMPARE(ReportWithoutClock(saved), ReportWithoutClock(QByteArray::fromStdString(cli.Out())));
}

void ReportSavingTest::savedResultIsTheCliResult() {
    MOUNT_OR_SKIP(fs, kDamagedTree);
    const QString root = QString::fromStdString(fs.root());
    QTemporaryDir dir;
    TForm1 form;
    form.show();
    QVERIFY(ReadFolder(form, root));
    SaveAnswer answer;
    Answer(form, answer, dir.path() + "/result.jsonl");
    form.Saving().SaveResultAction()->trigger();
    const QByteArray saved = ReadAll(dir.path() + "/result.jsonl");

    const std::string cliResult = (dir.path() + "/cli.jsonl").toStdString();
    CliProcess cli({"--json", cliResult, root.toStdString()});
    QCOMPARE(cli.Wait(), 1);
    const QByteArray expected = ReadAll(QString::fromStdString(cliResult));
    QCOMPARE(ResultWithoutTimes(saved), ResultWithoutTimes(expected));
    // Not a trivial agreement: every kind of damage is in it.
    for (const char* part :
         {"\"status\":\"read_failed\"", "\"status\":\"open_failed\"", "\"status\":\"list_failed\"",
          "gr\xc3\xbc\xc3\x9f"
          "e\xe2\x98\x83",
          "\"aborted\":false"}) {
        QVERIFY2(saved.contains(part), part);
    }
}

void ReportSavingTest::resultOfAnAbortedJobSaysSo() {
    MOUNT_OR_SKIP(fs,
                  "file a.bin size=4K\n"
                  "file b-slow.bin size=1M slow_ms=40 direct_io\n");
    const QString root = QString::fromStdString(fs.root());
    QTemporaryDir dir;
    TForm1 form;
    form.show();
    form.ShellTreeView->SelectFolder(root);
    QTest::qWait(20);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    // Polled with the event loop running: the job hands each file's path to the window.
    QVERIFY(QTest::qWaitFor([&] { return !fs.Reads("b-slow.bin").empty(); }, 20000));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return Tag(form.Button1) == 0; }, 60000));
    QVERIFY(form.Saving().SaveResultAction()->isEnabled());
    SaveAnswer answer;
    Answer(form, answer, dir.path() + "/result.jsonl");
    form.Saving().SaveResultAction()->trigger();
    const QList<QByteArray> lines = ReadAll(dir.path() + "/result.jsonl").split('\n');
    QCOMPARE(lines.size(), 5);  // job, two files, summary, and the last line's end
    QVERIFY2(lines[2].contains("b-slow.bin") && lines[2].contains("\"status\":\"aborted\""),
             lines[2].constData());
    QVERIFY2(lines[3].startsWith("{\"type\":\"summary\"") && lines[3].contains("\"aborted\":true"),
             lines[3].constData());
    QVERIFY(lines[4].isEmpty());
}

void ReportSavingTest::failedSaveTellsWhyAndChangesNothing_data() {
    QTest::addColumn<QString>("where");  // "mount": on the read-only FUSE mount; else below dir
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");  // save the result, else the report
    QTest::newRow("report, new file on a read-only mount") << "mount"
                                                           << "new.txt" << false;
    QTest::newRow("report, over a file on a read-only mount") << "mount"
                                                              << "good.bin" << false;
    QTest::newRow("result, over a file on a read-only mount") << "mount"
                                                              << "good.bin" << true;
    QTest::newRow("result, in a folder that is a file") << "dir"
                                                        << "plain.txt/r.jsonl" << true;
    QTest::newRow("report, in /proc") << "proc"
                                      << "vellum-report.txt" << false;
}

void ReportSavingTest::failedSaveTellsWhyAndChangesNothing() {
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(bool, result);
    MOUNT_OR_SKIP(fs, kDamagedTree);
    const QString root = QString::fromStdString(fs.root());
    QTemporaryDir dir;
    MakeFile(dir.path() + "/plain.txt", 10);
    const QString target = (where == "mount"  ? root
                            : where == "proc" ? QStringLiteral("/proc")
                                              : dir.path()) +
                           "/" + name;
    const QString reason = CannotCreateReason(QFileInfo(target).path() + "/x");
    QVERIFY2(!reason.isEmpty(), "the target folder takes new files");
    const QByteArray before = QFile::exists(target) ? ReadAll(target) : QByteArray();

    TForm1 form;
    form.show();
    QVERIFY(ReadFolder(form, root));
    const QString report = form.Memo1->toPlainText();
    SaveAnswer answer;
    Answer(form, answer, dir.path() + "/first.jsonl");
    form.Saving().SaveResultAction()->trigger();
    const QByteArray firstResult = ReadAll(dir.path() + "/first.jsonl");

    Answer(form, answer, target);
    {
        MessageBoxWatcher boxes;
        (result ? form.Saving().SaveResultAction() : form.Saving().SaveReportAction())->trigger();
        QCOMPARE(boxes.shown.count, 1);
        QCOMPARE(boxes.shown.caption, QStringLiteral("Vellum 3.0"));
        QVERIFY2(boxes.shown.text.startsWith("Cannot save \"" + target + "\". "),
                 qPrintable(boxes.shown.text));
        QVERIFY2(boxes.shown.text.contains(reason), qPrintable(boxes.shown.text + " / " + reason));
    }
    // The file as it was, the report and the result as they were, the entries still offered.
    QCOMPARE(QFile::exists(target) ? ReadAll(target) : QByteArray(), before);
    QCOMPARE(form.Memo1->toPlainText(), report);
    QVERIFY(form.Saving().SaveReportAction()->isEnabled());
    QVERIFY(form.Saving().SaveResultAction()->isEnabled());
    Answer(form, answer, dir.path() + "/again.jsonl");
    form.Saving().SaveResultAction()->trigger();
    QCOMPARE(ReadAll(dir.path() + "/again.jsonl"), firstResult);
}

VELLUM_UI_TEST_MAIN(ReportSavingTest)
#include "report_saving_test.moc"
