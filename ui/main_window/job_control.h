#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vellum::ui {
class QtWindowThread;
class TForm1;
}  // namespace vellum::ui

namespace vellum::ui::main_window {

class JobProgress;
class ProgressDisplay;
class ReportWriter;

// READ! and ABORT! from the window's side: a job started over what is selected, the request to
// stop it, and the window made ready again when the job has ended. Holds the window thread
// the jobs hand their notifications to. The window, the writer and the display outlive this
// object; GUI thread only.
class JobControl {
public:
    JobControl(TForm1& form, ReportWriter& report, ProgressDisplay& progress);

    // READ!: starts a job over the items selected in the list, in the list's order, or over the
    // tree's folder when the list has no selection; does nothing when neither has one. The
    // window then shows the job: ABORT!, "Rescue To...", the tree and the list disabled, the
    // wait cursor, the
    // report emptied and its header written, the refresh timer running.
    void Start();

    // A job over paths (files and folders, in this order, each exactly as the file system
    // spells it: bytes that need not be UTF-8) with the options the check boxes give now, the
    // window then showing it as for READ!; does nothing for no paths. With rescue_to (absolute,
    // native, checked already: frontend::RescueRefusal) the job copies them into that folder,
    // in map mode whatever "Map damaged ranges" says.
    void Start(const std::vector<std::string>& paths, const std::string& rescue_to = {});

    // What READ! reads: the items selected in the list, in the list's order, or the tree's
    // folder when the list has no selection; empty when neither has one.
    std::vector<std::string> SelectedPaths() const;

    // Enables "Compare with checksums" when folder (the one a job would read, or hold the
    // selected items) has checksum manifests, listing them in the manifest box (the one chosen
    // before is kept while it is still there) and naming the chosen one in the box's hint.
    // Looks at the folder's names only when it is another folder than last time, or when again
    // is set (the folder shown afresh, or its entries changed).
    void OfferChecksums(const QString& folder, bool again = false);

    // The manifest box's choice changed: the job compares with that manifest.
    void ChooseManifest();

    // ABORT!: disables the button and asks the job to stop; it ends as ever, through Finish (a
    // read that hangs is not waited for: see TReadingThread::GiveUpStuckRequest). A
    // click sooner than a double-click interval after the one that started the job is the
    // second half of a double click on READ!, and is ignored.
    void Abort();

    // The end-of-thread handler: stops the refresh timer, empties the progress display, writes
    // the report's closing lines and shows the whole report, and makes the window ready for
    // the next job (READ!, "Rescue To...", the tree and the list enabled, the usual cursors).
    void Finish();

    // The window closes: a running job is asked to stop. The program then ends without waiting
    // for it.
    void Close();

    // For a window destroyed while its job runs: stops the job and serves its notifications
    // until its body has returned, since the job uses the window to the end.
    void StopAndWait();

    // Where the whole job's progress is shown; owned by the window, set once.
    void SetJobProgress(JobProgress* progress) { job_progress_ = progress; }

private:
    JobProgress* job_progress_ = nullptr;
    QString offered_folder_;
    QString manifest_path_;  // the offered folder's chosen manifest, empty when none
    TForm1& form_;
    ReportWriter& report_;
    ProgressDisplay& progress_;
    QtWindowThread* window_thread_;  // a child of the window
    QElapsedTimer start_clicked_;    // since the click that started the latest job
};

}  // namespace vellum::ui::main_window
