// vellum-gui-bench: runs READ! in a real main window (on whatever Qt platform is set, the
// benchmark uses offscreen) over the given paths, several times, and prints for each run the
// job's time from READ! to "Done.", the CPU time the process spent meanwhile (all its threads),
// and the refresh timer's rhythm during the job.
//
//   vellum-gui-bench [--cached] [--big-buffer] [--map] [--problems | --speed] [--runs N]
//                    [--warmup N] PATH...
//
// One folder is picked in the folder tree, as a user picks it; several paths are picked in the
// list (they must then share a folder). --cached reads through the page cache as it stands, as
// vellum-cli --cached does. --map ticks "Map damaged ranges"; --problems shows the Problems tab
// during the job instead of the report, so that its rows are drawn as they come; --speed the
// Speed tab, its curve drawn at every tick. Output, one
// line a run, then the medians:
//   run 1: job 0.512 s, cpu 0.498 s, ticks 5, largest gap 101.3 ms
//   median: job 0.509 s, cpu 0.495 s, largest gap 100.9 ms

#include <sys/resource.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Unit1.h"
#include "application.h"
#include "problems/problems_view.h"
#include "product.h"
#include "shell/shell_list_view.h"
#include "shell/shell_tree_view.h"
#include "speed/speed_view.h"
#include "widgets/tag.h"

using namespace vellum::ui;

namespace {

QtMessageHandler g_default = nullptr;

// Qt's offscreen platform warns about every window with size limits.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    g_default(type, context, text);
}

// Runs the event loop until done() holds, checking every millisecond or so.
void RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    if (!done()) loop.exec();
}

// User and system time of the whole process so far, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    g_default = qInstallMessageHandler(DropPlatformNoise);
    Application app(argc, argv);
    app.setApplicationDisplayName(QString::fromUtf8(vellum::product::kTitle));
    bool cached = false;
    bool big = false;
    bool map = false;
    bool problems = false;
    bool speed = false;
    int runs = 5;
    int warmup = 1;
    QStringList paths;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cached")) {
            cached = true;
        } else if (args[i] == QLatin1String("--big-buffer")) {
            big = true;
        } else if (args[i] == QLatin1String("--map")) {
            map = true;
        } else if (args[i] == QLatin1String("--problems")) {
            problems = true;
        } else if (args[i] == QLatin1String("--speed")) {
            speed = true;
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--warmup") && i + 1 < args.size()) {
            warmup = args[++i].toInt();
        } else {
            paths.push_back(QFileInfo(args[i]).absoluteFilePath());
        }
    }
    if (paths.isEmpty() || runs < 1) {
        std::fprintf(
            stderr,
            "usage: vellum-gui-bench [--cached] [--big-buffer] [--map] [--problems | --speed] "
            "[--runs N] [--warmup N] PATH...\n");
        return 2;
    }

    TForm1 form;
    form.read_mode = cached ? vellum::ReadMode::Cached : vellum::ReadMode::FromMedium;
    form.CheckBox1->setChecked(big);
    form.CheckBox3->setChecked(map);
    if (problems) form.PageControl1->setCurrentWidget(form.ProblemsView1);
    if (speed) form.PageControl1->setCurrentWidget(form.SpeedView1);
    form.show();

    // Pick what to read, and let the list finish showing its folder, as a user would wait.
    const bool oneFolder = paths.size() == 1 && QFileInfo(paths.first()).isDir();
    const QString shown = oneFolder ? paths.first() : QFileInfo(paths.first()).absolutePath();
    if (oneFolder) {
        form.ShellTreeView->SelectFolder(shown);
    } else {
        form.ShellListView->SetFolder(shown);
    }
    QFileSystemModel* model = form.ShellListView->model();
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& folder) {
        if (folder == shown) loaded = true;
    });
    QElapsedTimer limit;
    limit.start();
    RunUntil([&] {
        return (loaded && form.ShellListView->CurrentFolder() == shown) || limit.elapsed() > 60000;
    });
    QElapsedTimer settle;
    settle.start();
    RunUntil([&] { return settle.elapsed() > 200; });

    std::vector<double> jobs;
    std::vector<double> cpus;
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> ticks;
    QObject::connect(form.Timer1, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
    for (int run = 1 - warmup; run <= runs; ++run) {
        if (!oneFolder) {
            form.ShellListView->SelectPaths(paths);
            if (form.ShellListView->SelectedCount() != paths.size()) {
                std::fprintf(stderr, "vellum-gui-bench: the list does not show all of the paths\n");
                return 1;
            }
        }
        ticks.clear();
        const double cpuStart = CpuSeconds();
        const qint64 start = clock.nsecsElapsed();
        form.Button1->click();
        RunUntil([&] { return Tag(form.Button1) == 0; });
        const qint64 end = clock.nsecsElapsed();
        const double cpu = CpuSeconds() - cpuStart;
        double gap = 0;
        qint64 previous = start;
        for (qint64 tick : ticks) {
            gap = std::max(gap, (tick - previous) / 1e6);
            previous = tick;
        }
        const double seconds = (end - start) / 1e9;
        if (run < 1) continue;
        jobs.push_back(seconds);
        cpus.push_back(cpu);
        gaps.push_back(gap);
        std::printf("run %d: job %.3f s, cpu %.3f s, ticks %zu, largest gap %.1f ms\n", run,
                    seconds, cpu, ticks.size(), gap);
        std::fflush(stdout);
    }
    std::printf("median: job %.3f s, cpu %.3f s, largest gap %.1f ms\n", Median(jobs), Median(cpus),
                Median(gaps));
    std::printf("largest: job %.3f s, cpu %.3f s, largest gap %.1f ms\n",
                *std::max_element(jobs.begin(), jobs.end()),
                *std::max_element(cpus.begin(), cpus.end()),
                *std::max_element(gaps.begin(), gaps.end()));
    const QStringList report = form.Memo1->toPlainText().split(QLatin1Char('\n'));
    std::printf("report: %lld lines, last: %s\n", static_cast<long long>(report.size()),
                qPrintable(report.last()));
    std::printf("problems: %d rows\n", form.ProblemsView1->model()->rowCount());
    return 0;
}
