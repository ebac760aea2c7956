#pragma once

#include <QString>
#include <functional>
#include <string>

#include "results/report_view.h"

class QPlainTextEdit;

namespace vellum::ui {
class StatusPanel;
}

namespace vellum::ui::problems {
class ProblemsModel;
}

namespace vellum::ui::main_window {

// The job's view of the window: the path being read goes to the status bar at once, the report's
// lines go to the report control in batches. Appending to a QPlainTextEdit costs tens of
// microseconds a call whatever the text's length, which for a report of 100,000 error entries
// would cost the job many times its reading; so the lines wait here until Flush appends them all
// in one call. The window flushes at each tick of its refresh timer during a job and when the
// job has ended. GUI thread only.
class ReportWriter final : public ReportView {
public:
    // The controls belong to the window and outlive this object.
    ReportWriter(QPlainTextEdit* report, StatusPanel* status);

    void ShowStatus(const std::string& text) override;
    void FileStarted(const std::string& path, std::int64_t job_bytes) override;
    void AppendLine(const std::string& line) override;
    void FileFinished(const FileOutcome& outcome) override;
    void FolderFailed(const FolderOutcome& outcome) override;
    void ListedFileMissing(const std::string& path) override;

    // Called with the path of each file the job begins and the job's position as it began
    // (the job reads on meanwhile), and with each file's outcome the view is handed, during the
    // job's notification (the job waits meanwhile).
    std::function<void(const std::string& path, std::int64_t job_bytes)> OnFileStarted;
    std::function<void(const FileOutcome& outcome)> OnFileFinished;

    // Where the files' and folders' problems go, flushed and emptied with the report; owned by
    // the window.
    void SetProblems(problems::ProblemsModel* problems) { problems_ = problems; }

    // Appends the lines written since the last flush (and the problems' rows) to the report
    // control, each as a paragraph of its own, exactly as appending them one by one would; the view
    // follows the end if it showed the end before.
    void Flush();

    // Empties the report control (and the problems); lines not yet flushed are dropped.
    void Clear();

private:
    QPlainTextEdit* report_;
    StatusPanel* status_;
    problems::ProblemsModel* problems_ = nullptr;
    QString pending_;  // the lines not yet appended, each followed by a paragraph separator
};

}  // namespace vellum::ui::main_window
