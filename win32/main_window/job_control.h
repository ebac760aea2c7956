#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vellum::win32 {
class TForm1;
class Win32WindowThread;
}  // namespace vellum::win32

namespace vellum::win32::main_window {

class JobProgress;
class ProgressDisplay;
class ReportWriter;

// Starting, stopping and ending jobs: what READ!, ABORT!, the job's end and closing the window
// do to the window's state. Window thread only.
class JobControl {
public:
    JobControl(TForm1& form, ReportWriter& report, ProgressDisplay& progress);
    ~JobControl();

    // READ! while idle: a job over the list's selected items, or the tree's folder when the list
    // has none; nothing at all when neither has a selection.
    void Start();
    // A job over paths (full paths, UTF-8). With rescue_to (absolute, checked already:
    // frontend::RescueRefusal) the job copies them into that folder, in map mode whatever "Map
    // damaged ranges" says.
    void Start(const std::vector<std::string>& paths, const std::string& rescue_to = {});
    // What READ! reads: the list's selected items, or the tree's folder when the list has none;
    // empty when neither has a selection.
    std::vector<std::string> SelectedPaths() const;
    // ABORT!: the button is disabled at once and the job asked to stop; JobFinished does the rest.
    void Abort();
    // The job's end-of-thread handler: the closing lines, and the window idle again.
    void Finish();
    // The window closes: a running job is asked to stop and not waited for.
    void Close();
    // For a window destroyed with its job still running: lets the job run on by itself, the
    // objects it uses kept until the process ends.
    void Abandon();

    // The folder the list shows (empty for none): "Compare with checksums" is offered when it
    // holds a manifest.
    void OfferChecksums(const std::string& folder);
    const std::string& ManifestPath() const { return manifest_path_; }
    // The whole job's progress, started and finished with each job (none: not shown).
    void SetJobProgress(JobProgress* progress) { job_progress_ = progress; }

    // "Compare with checksums" was clicked: when it is now checked and the folder holds more
    // than one manifest, a menu of them beside the box chooses the one to compare with.
    void ChecksumsClicked();

private:
    void ShowBusy(bool busy);

    TForm1& form_;
    ReportWriter& report_;
    ProgressDisplay& progress_;
    JobProgress* job_progress_ = nullptr;
    std::unique_ptr<Win32WindowThread> window_thread_;
    std::string offered_folder_ = "\x01";  // no folder offered yet
    std::string manifest_path_;
    std::vector<std::string> manifests_;  // the offered folder's manifests, by name
};

}  // namespace vellum::win32::main_window
