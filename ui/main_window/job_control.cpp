/*
 * Starts, aborts and finishes reading jobs for the main window, and offers the current folder's
 * checksum manifests. Start collects the selection and the check boxes into JobOptions, replaces
 * ReadingThread and KeptResult, writes the report header, then starts Timer1 and the thread; the
 * thread's OnTerminate calls the form's JobFinished. Button1's tag is 1 from Start to Finish,
 * which undoes Start's control changes and writes the report's end. Abort, Close and StopAndWait
 * ask the thread to terminate; StopAndWait also keeps serving the window thread until the job has
 * finished.
 */
#include "job_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "Unit1.h"
#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksums/checksum_check.h"
#endif
#include "application.h"
#include "job_progress.h"
#include "progress_display.h"
#include "qt_window_thread.h"
#include "report_writer.h"
#include "rescue_start.h"
#include "results/job_result.h"
#include "shell/shell_list_view.h"
#include "shell/shell_tree_view.h"
#include "widgets/tag.h"

namespace vellum::ui::main_window {

namespace {

// The path with native separators, in the file system's encoding, as the job takes it.
std::string NativePath(const QString& path) {
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

// The wait cursor over the window and the report while a job runs, the usual ones otherwise.
void ShowBusy(TForm1& form, bool busy) {
    if (busy) {
        form.Memo1->setCursor(Qt::WaitCursor);
        // The text edit's viewport has a cursor of its own, so it is set apart from the edit, and
        // on restore it gets the I-beam back explicitly.
        form.Memo1->viewport()->setCursor(Qt::WaitCursor);
        form.setCursor(Qt::WaitCursor);
    } else {
        form.unsetCursor();
        form.Memo1->unsetCursor();
        form.Memo1->viewport()->setCursor(Qt::IBeamCursor);
    }
}

}  // namespace

JobControl::JobControl(TForm1& form, ReportWriter& report, ProgressDisplay& progress)
    : form_(form),
      report_(report),
      progress_(progress),
      window_thread_(new QtWindowThread(&form)) {}

// The list's selection first, else the tree's selected folder, else nothing, in which case Start
// does not start a job.
std::vector<std::string> JobControl::SelectedPaths() const {
    std::vector<std::string> selected = form_.ShellListView->SelectedNativePaths();
    if (!selected.empty()) return selected;
    if (form_.ShellTreeView->SelectedCount() == 0) return {};
    return {form_.ShellTreeView->SelectedNativeFolderPath()};
}

void JobControl::Start() {
    Start(SelectedPaths());
}

void JobControl::Start(const std::vector<std::string>& paths, const std::string& rescue_to) {
    if (paths.empty()) return;
    // Noted so that Abort can ignore the second click of a double click on READ!.
    start_clicked_.start();
    form_.ShellListView->setEnabled(false);
    form_.ShellTreeView->setEnabled(false);
    form_.Button2->setEnabled(false);
    form_.Button1->setText(QStringLiteral("ABORT!"));
    SetTag(form_.Button1, 1);

    JobOptions options;
    options.paths = paths;
    options.big_buffer = form_.CheckBox1->isChecked();
    options.map = form_.CheckBox3->isChecked();
    options.read_mode = form_.read_mode;
    // A fresh result for each job; the form's hold on the previous one is dropped here.
    form_.KeptResult = std::make_shared<JobResult>();  // for "Save Result As..."
    options.sinks.push_back(form_.KeptResult);
    frontend::SetRescue(options, rescue_to);
#ifdef VELLUM_HAVE_CHECKSUMS
    // Only when the box is enabled and checked and a manifest has been chosen.
    if (form_.CheckBox2->isEnabled() && form_.CheckBox2->isChecked() && !manifest_path_.isEmpty()) {
        ManifestLoad load = LoadManifest(NativePath(manifest_path_));
        options.sums = load.check;  // one that cannot be used is left out; the report says none
    }
#endif
    JobThread::Release(form_.ReadingThread);  // the last job, which may still be stuck in a read
    form_.ReadingThread = std::make_unique<TReadingThread>(*window_thread_, report_, options);
    TForm1* form = &form_;
    // Guarded, so a failure in JobFinished is shown in a message box instead of unwinding into the
    // caller.
    form_.ReadingThread->OnTerminate = [form] { Guarded([form] { form->JobFinished(); }); };

    // The report is cleared and the header written and flushed before the thread starts, so the
    // header comes before anything the job reports.
    report_.Clear();
    form_.ReadingThread->WriteHeader();
    report_.Flush();
    form_.SetStatusText(QStringLiteral("Examining..."));
    ShowBusy(form_, true);
    form_.Timer1->start();
    // job_progress_ may be unset; then there is simply no progress tracking.
    if (job_progress_) job_progress_->Start(options);
    form_.ReadingThread->Start();
}

void JobControl::OfferChecksums(const QString& folder, bool again) {
    // For the same folder nothing is listed again unless again is set. Then the chosen manifest is
    // kept by its file name; a new folder starts with no choice.
    if (folder == offered_folder_ && !again) return;
    const QString chosen =
        folder == offered_folder_ ? QFileInfo(manifest_path_).fileName() : QString();
    offered_folder_ = folder;
    QStringList manifests;
#ifdef VELLUM_HAVE_CHECKSUMS
    if (!folder.isEmpty()) {
        // Names only: nothing of the medium is read before READ!.
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            if (IsManifestName(QFile::encodeName(name).toStdString())) manifests.push_back(name);
        }
    }
#endif
    QComboBox* box = form_.ComboBox1;
    {
        // Filling the box is no choice of the user's.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(manifests);
        // indexOf gives -1 when the name is missing, so the first manifest is chosen. With an
        // empty list the box stays empty, and ChooseManifest clears the path.
        box->setCurrentIndex(std::max(0, static_cast<int>(manifests.indexOf(chosen))));
    }
    box->setEnabled(!manifests.isEmpty());
    form_.CheckBox2->setEnabled(!manifests.isEmpty());
    // Run by hand because the blocker kept the box's signals from calling it.
    ChooseManifest();
}

void JobControl::ChooseManifest() {
    const QString name = form_.ComboBox1->currentText();
    // An empty name gives an empty path, which Start takes as nothing to compare.
    manifest_path_ = name.isEmpty() ? QString() : QDir(offered_folder_).filePath(name);
    form_.CheckBox2->setToolTip(name);
    form_.ComboBox1->setToolTip(name);
}

void JobControl::Abort() {
    // A second click within the double-click interval of READ! is ignored.
    if (start_clicked_.isValid() && start_clicked_.elapsed() < QApplication::doubleClickInterval())
        return;
    form_.Button1->setEnabled(false);
    // Lets the disabled button show before Terminate is called.
    QCoreApplication::processEvents();
    if (form_.ReadingThread) form_.ReadingThread->Terminate();
}

void JobControl::Finish() {
    form_.Timer1->stop();
    progress_.Clear();
    // Needs a job: Finish dereferences ReadingThread without a check.
    TReadingThread& job = *form_.ReadingThread;
    if (job_progress_) job_progress_->Finish(job);
    form_.SetStatusText(QStringLiteral("Ready"));
    job.WriteEnd();
    report_.Flush();
    form_.Button1->setText(QStringLiteral("READ!"));
    SetTag(form_.Button1, 0);
    form_.Button1->setEnabled(true);
    form_.Button2->setEnabled(true);
    form_.ShellListView->setEnabled(true);
    form_.ShellTreeView->setEnabled(true);
    ShowBusy(form_, false);
}

void JobControl::Close() {
    // Acts only while a job runs, which tag 1 marks.
    if (Tag(form_.Button1) != 1) return;
    form_.Button1->setEnabled(false);
    QCoreApplication::processEvents();
    if (form_.ReadingThread) form_.ReadingThread->Terminate();
}

void JobControl::StopAndWait() {
    TReadingThread* job = form_.ReadingThread.get();
    // Nothing to wait for when there is no job, or when the job has finished or been abandoned.
    if (!job || job->Finished() || job->Abandoned()) return;
    job->Terminate();
    while (!job->Finished()) {
        // Requests the job makes of the window keep being served while the GUI thread waits here.
        window_thread_->ServeNow();
        std::this_thread::yield();
    }
}

}  // namespace vellum::ui::main_window
