// Closing the main window while a job runs ends the program at once, cleanly: exit status 0,
// nothing printed, no wait for the job, even while the job's read hangs in the file system or
// the job waits on a notification no event loop will serve any more.
//
// The program under test is this test binary run as a child with --child: a real TForm1 that
// reads what it is told to, closes its window when it reads "close" on standard input, and ends
// the way vellum's main does.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QProcess>
#include <QSocketNotifier>
#include <cstdio>

#include "Unit1.h"
#include "fault_fs_mount.h"
#include "program.h"
#include "shell/shell_list_view.h"
#include "ui_test_support.h"

using namespace vellum::ui;
using vellum::test::FaultFsMount;

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// Qt's offscreen platform warns about every window with size limits; nothing else is dropped.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    g_defaultHandler(type, context, text);
}

// --child FOLDER NAME...: selects NAME... of FOLDER in the list and presses READ!.
int RunChild(int argc, char** argv) {
    g_defaultHandler = qInstallMessageHandler(DropPlatformNoise);
    Application app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("Vellum 3.0"));
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QStringList paths;
    for (int i = 3; i < argc; ++i) paths.push_back(folder + '/' + QString::fromLocal8Bit(argv[i]));

    Program program;
    program.Form1 = std::make_unique<TForm1>();
    TForm1& form = *program.Form1;
    form.show();
    form.ShellListView->SetFolder(folder);
    QFileSystemModel* model = form.ShellListView->model();
    if (!QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == paths.size(); },
                         20000)) {
        return 3;
    }
    QTest::qWait(20);
    form.ShellListView->SelectPaths(paths);
    form.Button1Click();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = read(STDIN_FILENO, line, sizeof line);
        if (n > 0 && QByteArray(line, static_cast<int>(n)).startsWith("close")) form.close();
    });
    return Finish(program, app.exec());
}

// The state letter of a thread in /proc (R, S, D, Z ...), or 0 when it is gone.
char ThreadState(qint64 pid, qint64 tid) {
    QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren >= 0 && paren + 2 < text.size() ? text[paren + 2] : 0;
}

// The threads of pid that have not yet ended, each with its state.
QList<char> LiveThreads(qint64 pid) {
    QList<char> states;
    const QStringList tids =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tids) {
        const char state = ThreadState(pid, tid.toLongLong());
        if (state != 0 && state != 'Z' && state != 'X') states.push_back(state);
    }
    return states;
}

}  // namespace

class CloseDuringJobTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingEndsTheProgramAtOnce_data();
    void closingEndsTheProgramAtOnce();
};

void CloseDuringJobTest::closingEndsTheProgramAtOnce_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("readHangs");
    // A read that never returns: the kernel keeps the job's thread in it until the file system
    // answers, and only that thread may outlive the window.
    QTest::newRow("a read that hangs") << "file hang.bin size=1M hang_at=0\n"
                                       << QStringList{"hang.bin"} << true;
    // Slow reads: once the window is gone the job ends its read and then waits for a
    // notification that no event loop will ever run.
    QTest::newRow("slow files, the job then waiting on a notification")
        << "file 1.bin size=64M slow_ms=300\nfile 2.bin size=64M slow_ms=300\n"
        << QStringList{"1.bin", "2.bin"} << false;
}

void CloseDuringJobTest::closingEndsTheProgramAtOnce() {
    QFETCH(QString, config);
    QFETCH(QStringList, names);
    QFETCH(bool, readHangs);
    FaultFsMount fs(config.toStdString());
    if (!fs.mounted()) {
        QSKIP(qPrintable("FUSE not available: " + QString::fromStdString(fs.unavailable_reason())));
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{"--child", QString::fromStdString(fs.root())} + names);
    QVERIFY(child.waitForStarted());
    const std::string first = names.first().toStdString();
    QVERIFY(fs.WaitForRead([&](const auto& read) { return read.name == first; },
                           std::chrono::seconds(30)));
    QTest::qWait(100);
    QCOMPARE(child.state(), QProcess::Running);

    QElapsedTimer sinceClose;
    sinceClose.start();
    child.write("close\n");
    const qint64 pid = child.processId();
    if (readHangs) {
        // Within 2 seconds every thread has ended but the one the kernel holds in the read.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<char> live = LiveThreads(pid);
                return live.isEmpty() || (live.size() == 1 && live.first() == 'D');
            },
            2000));
        QVERIFY(sinceClose.elapsed() <= 2000);
        // Once the file system answers (here: with an error, as it goes), the process is gone.
        fs.Unmount();
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(10000));
    } else {
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(2000));
        QVERIFY(sinceClose.elapsed() <= 2000);
    }
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAll()), QString());
}

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    Application app(argc, argv);
    CloseDuringJobTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "close_during_job_test.moc"
