/*
 * Runs the window's side of a reading job. Start disables browsing and Button2, builds JobOptions
 * from the check boxes and the chosen manifest, and creates a TReadingThread that reaches the
 * window through a Win32WindowThread. It writes the header and starts a 100 ms timer before the
 * thread runs. The thread's OnTerminate runs form's JobFinished under application::Guarded, and
 * Finish puts the controls back. Abort and Close go through JobState before terminating the
 * thread. The destructor waits for a running job while serving the window thread, while Abandon
 * leaves the job and its window thread alive. OfferChecksums and ChecksumsClicked find and choose
 * the manifest that Start reads.
 */
#include "job_control.h"

#include <algorithm>
#include <thread>

#include "Unit1.h"
#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksums/checksum_check.h"
#endif
#include "application.h"
#include "job_progress.h"
#include "progress_display.h"
#include "report_writer.h"
#include "rescue_start.h"
#include "results/job_result.h"
#include "win32_window_thread.h"

namespace vellum::win32::main_window {

JobControl::JobControl(TForm1& form, ReportWriter& report, ProgressDisplay& progress)
    : form_(form),
      report_(report),
      progress_(progress),
      window_thread_(std::make_unique<Win32WindowThread>()) {}

JobControl::~JobControl() {
    TReadingThread* job = form_.ReadingThread.get();
    // Nothing to wait for when there is no job or it has already finished.
    if (job == nullptr || job->Finished()) return;
    // A window destroyed otherwise waits for its job, which uses the window to the end.
    job->Terminate();
    // The job hands work to the window through window_thread_. Serving that queue while waiting
    // lets those hand-offs complete, so the job can reach its end instead of blocking.
    while (!job->Finished()) {
        window_thread_->ServeNow();
        std::this_thread::yield();
    }
    // Serves whatever the job queued just before it finished.
    window_thread_->ServeNow();
}

// The list's selection takes precedence; the tree's folder is used only when the list has none.
std::vector<std::string> JobControl::SelectedPaths() const {
    std::vector<std::string> selected = form_.ShellListView.SelectedPaths();
    if (!selected.empty()) return selected;
    if (form_.ShellTreeView.SelectedCount() == 0) return {};
    return {form_.ShellTreeView.SelectedFolderPath()};
}

void JobControl::Start() {
    Start(SelectedPaths());
}

void JobControl::Start(const std::vector<std::string>& paths, const std::string& rescue_to) {
    // JobState.Start is the gate: an empty path list, or a start that JobState refuses, changes
    // nothing.
    if (paths.empty() || !form_.JobState.Start()) return;
    form_.ShellListView.Enable(false);
    form_.ShellTreeView.Enable(false);
    form_.Button2.Enable(false);
    // Button1 takes the caption and Tag that JobState gives for a running job.
    form_.Button1.SetText(Wide(form_.JobState.ButtonCaption()));
    form_.Button1.Tag = form_.JobState.Tag();

    JobOptions options;
    options.paths = paths;
    options.big_buffer = form_.CheckBox1.Checked();
    options.map = form_.CheckBox3.Checked();
    // Each job gets a fresh result, which replaces the previous job's result in form and is also
    // one of the job's sinks.
    form_.KeptResult = std::make_shared<JobResult>();  // for "Save Result As..."
    options.sinks.push_back(form_.KeptResult);
    frontend::SetRescue(options, rescue_to);
#ifdef VELLUM_HAVE_CHECKSUMS
    // A manifest is compared only when the box is both enabled and checked and a manifest path was
    // chosen by OfferChecksums or ChecksumsClicked.
    if (form_.CheckBox2.Enabled() && form_.CheckBox2.Checked() && !manifest_path_.empty()) {
        ManifestLoad load = LoadManifest(manifest_path_);
        options.sums = load.check;  // one that cannot be used is left out; the report says none
    }
#endif
    form_.ReadingThread = std::make_unique<TReadingThread>(*window_thread_, report_, options);
    TForm1* form = &form_;
    form_.ReadingThread->OnTerminate = [form] {
        application::Guarded(form->Handle(), [form] { form->JobFinished(); });
    };

    // Report, problems and the Problems tab title are reset before the header is written, so the
    // new job's report starts empty.
    report_.Clear();
    form_.Problems.Clear();
    form_.PageControl1.SetTitle(1, Wide(frontend::ProblemsTabTitle(0)));
    form_.ReadingThread->WriteHeader();
    report_.Flush();
    form_.SetStatusText(L"Examining...");
    ShowBusy(true);
    // Timer1 ticks every 100 ms while the job runs; Finish kills it.
    SetTimer(form_.Handle(), TForm1::kTimer1, 100, nullptr);
    if (job_progress_) job_progress_->Start(options);
    // The thread starts last, once the header, status, busy state and progress are set up.
    form_.ReadingThread->Start();
}

void JobControl::Abort() {
    // RequestStop returning false means there is nothing to stop. Otherwise Button1's enabled
    // state follows JobState before the thread is told to terminate.
    if (!form_.JobState.RequestStop()) return;
    form_.Button1.Enable(form_.JobState.ButtonEnabled());
    application::ProcessMessages();
    if (form_.ReadingThread) form_.ReadingThread->Terminate();
}

void JobControl::Finish() {
    KillTimer(form_.Handle(), TForm1::kTimer1);
    progress_.Clear();
    // Finish requires ReadingThread to be set, which holds once Start has created it.
    TReadingThread& job = *form_.ReadingThread;
    if (job_progress_) job_progress_->Finish(job);
    // The status is discarded before the end lines are written and flushed.
    report_.DiscardStatus();
    form_.SetStatusText(L"Ready");
    job.WriteEnd();
    report_.Flush();
    form_.JobState.Finish();
    form_.Button1.SetText(Wide(form_.JobState.ButtonCaption()));
    form_.Button1.Tag = form_.JobState.Tag();
    // Button1 is re-enabled whatever Abort or Close did to it.
    form_.Button1.Enable(true);
    form_.Button2.Enable(true);
    form_.ShellListView.Enable(true);
    form_.ShellTreeView.Enable(true);
    ShowBusy(false);
}

void JobControl::Close() {
    if (!form_.JobState.RequestStop()) return;
    // Unlike Abort, Close disables Button1 regardless of JobState, because the window is closing.
    form_.Button1.Enable(false);
    application::ProcessMessages();
    if (form_.ReadingThread) form_.ReadingThread->Terminate();
}

void JobControl::Abandon() {
    TReadingThread* job = form_.ReadingThread.get();
    if (job == nullptr || job->Finished()) return;
    job->Terminate();
    job->Detach();
    // After Disconnect the window thread's queue is no longer served from the window.
    window_thread_->Disconnect();
    // The job, its window thread and its report view stay for the rest of the process; the
    // window thread's queue is never served again, so the job waits there at its next hand-off.
    (void)form_.ReadingThread.release();
    (void)window_thread_.release();
}

void JobControl::ShowBusy(bool busy) {
    // Busy is set before the cursor is moved, so the refreshed cursor reflects the new state.
    form_.Busy = busy;
    POINT point;
    GetCursorPos(&point);
    SetCursorPos(point.x, point.y);  // has the cursor shown anew where it is
}

void JobControl::OfferChecksums(const std::string& folder) {
    // Offering the same folder again keeps the manifest the user chose.
    if (folder == offered_folder_) return;
    offered_folder_ = folder;
    manifest_path_.clear();
    manifests_.clear();
#ifdef VELLUM_HAVE_CHECKSUMS
    if (!folder.empty()) {
        // Names only: nothing of the medium is read before READ!.
        const std::string prefix = folder + (folder.back() == '\\' ? "" : "\\");
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(Wide(prefix + "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
                const std::string name = Utf8(found.cFileName);
                if (IsManifestName(name)) manifests_.push_back(prefix + name);
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        // Every entry shares the same prefix, so sorting orders them by file name; the first
        // becomes the default choice.
        std::sort(manifests_.begin(), manifests_.end());
        if (!manifests_.empty()) manifest_path_ = manifests_.front();
    }
#endif
    // The box is enabled only when a manifest was found. Without VELLUM_HAVE_CHECKSUMS it
    // therefore stays disabled.
    form_.CheckBox2.Enable(!manifest_path_.empty());
}

void JobControl::ChecksumsClicked() {
    // With a single manifest there is nothing to choose, because OfferChecksums has already picked
    // it.
    if (!form_.CheckBox2.Checked() || manifests_.size() < 2) return;
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < manifests_.size(); ++i) {
        const std::string name = manifests_[i].substr(manifests_[i].find_last_of('\\') + 1);
        AppendMenuW(menu, MF_STRING | (manifests_[i] == manifest_path_ ? MF_CHECKED : 0),
                    static_cast<UINT_PTR>(i + 1), Wide(name).c_str());
    }
    const RECT box = form_.CheckBox2.Bounds();
    // The menu opens at the box's bottom-left corner, converted from the parent's client
    // coordinates to screen coordinates.
    POINT at{box.left, box.bottom};
    ClientToScreen(GetParent(form_.CheckBox2.Handle()), &at);
    const auto chosen = static_cast<std::size_t>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, 0, form_.Handle(), nullptr));
    DestroyMenu(menu);
    // A return of 0 (dismissed) leaves the current choice unchanged.
    if (chosen >= 1 && chosen <= manifests_.size()) manifest_path_ = manifests_[chosen - 1];
}

}  // namespace vellum::win32::main_window
