#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "report_text.h"
#include "results/file_outcome.h"
#include "results/report_view.h"

namespace vellum::win32 {
class Edit;
class StatusBar;
}  // namespace vellum::win32

namespace vellum::win32::main_window {

// The job's notifications as the window shows them: the status text in the status bar, report
// lines gathered and appended to Memo1 at each Flush (the refresh timer's tick and the job's
// end), and the outcomes of files and folders with a problem kept for the Problems tab. Window
// thread only.
//
// The status bar gets a job's first status at once, later ones at once too when the last was
// set kStatusInterval ago or more; one that comes sooner waits for the next Flush. A status bar
// repaints on each change, which under Wine costs a call to its server, as long as a small file
// takes to read; a person reads no more than a few paths a second anyway.
class ReportWriter final : public ReportView {
public:
    ReportWriter(Edit& report, StatusBar& status);

    void ShowStatus(const std::string& text) override;
    void FileStarted(const std::string& path, std::int64_t job_bytes) override;
    void AppendLine(const std::string& line) override;
    void FileFinished(const FileOutcome& outcome) override;
    void FolderFailed(const FolderOutcome& outcome) override;
    void ListedFileMissing(const std::string& path) override;

    // Appends the gathered lines to the report.
    void Flush();
    // Forgets a status that waits (the job has ended: the window says "Ready").
    void DiscardStatus() { status_waits_ = false; }
    // Empties the report and forgets what was gathered; the next status is a job's first.
    void Clear();

    // The problems noted since the last Clear, and since the last TakeProblems.
    struct Problem {
        bool folder = false;
        bool missing = false;  // listed in the manifest, not met
        FileOutcome file;
        FolderOutcome folder_outcome;
        std::string path;
    };
    std::vector<Problem> TakeProblems();

    // For the whole job's progress: a file begins (its path and the job's bytes before it: the
    // job reads on meanwhile), a file has ended (inside the job's notification, while it waits).
    std::function<void(const std::string& path, std::int64_t job_bytes)> OnFileStarted;
    std::function<void(const FileOutcome& outcome)> OnFileFinished;

private:
    Edit& report_;
    StatusBar& status_;
    frontend::ReportText pending_;
    std::string pending_status_;  // waiting for the next Flush
    bool status_waits_ = false;
    bool first_status_ = true;
    std::chrono::steady_clock::time_point status_set_{};
    std::vector<Problem> problems_;
};

}  // namespace vellum::win32::main_window
