/*
 * Receives the reading job's notifications through the ReportView interface and holds them for the
 * window thread. Report lines accumulate in pending_ and reach the edit control only when Flush is
 * called. Status text is rate-limited through status_set_ and status_waits_, and any text held
 * back is shown by the next Flush. FileFinished, FolderFailed and ListedFileMissing each append a
 * Problem, which TakeProblems hands over and then empties.
 */
#include "report_writer.h"

#include "controls/edit.h"
#include "controls/status_bar.h"

namespace vellum::win32::main_window {

namespace {

constexpr auto kStatusInterval = std::chrono::milliseconds(20);

}  // namespace

ReportWriter::ReportWriter(Edit& report, StatusBar& status) : report_(report), status_(status) {}

void ReportWriter::FileStarted(const std::string& path, std::int64_t job_bytes) {
    ShowStatus(path);
    if (OnFileStarted) OnFileStarted(path, job_bytes);
}

void ReportWriter::ShowStatus(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    // Shows a status at once when it is the first since Clear, or when the interval has passed.
    // Example: with texts at 0, 5 and 25 ms, the first shows, the second waits, and the third
    // shows and cancels the second's wait.
    if (first_status_ || now - status_set_ >= kStatusInterval) {
        first_status_ = false;
        status_waits_ = false;
        status_set_ = now;
        status_.SetPanelText(Wide(text));
        return;
    }
    // Only the newest early text is kept; any text already waiting is overwritten.
    pending_status_ = text;
    status_waits_ = true;
}

void ReportWriter::AppendLine(const std::string& line) {
    pending_.AppendLine(line);
}

void ReportWriter::FileFinished(const FileOutcome& outcome) {
    Problem problem;
    // Only file is filled here; folder and missing keep their false defaults.
    problem.file = outcome;
    problem.path = outcome.path;
    problems_.push_back(std::move(problem));
    if (OnFileFinished) OnFileFinished(outcome);
}

void ReportWriter::FolderFailed(const FolderOutcome& outcome) {
    Problem problem;
    problem.folder = true;
    problem.folder_outcome = outcome;
    problem.path = outcome.path;
    problems_.push_back(std::move(problem));
}

void ReportWriter::ListedFileMissing(const std::string& path) {
    Problem problem;
    problem.missing = true;
    problem.path = path;
    problems_.push_back(std::move(problem));
}

void ReportWriter::Flush() {
    if (status_waits_) {
        status_waits_ = false;
        // Restarts the interval, so a status that arrives just after the flush waits again.
        status_set_ = std::chrono::steady_clock::now();
        status_.SetPanelText(Wide(pending_status_));
    }
    // When there are no lines, the edit control is not touched.
    if (pending_.Empty()) return;
    report_.Append(Wide(pending_.Take()));
}

void ReportWriter::Clear() {
    pending_.Clear();
    status_waits_ = false;
    // Resetting first_status_ lets the next job's first status show without waiting.
    first_status_ = true;
    problems_.clear();
    report_.Clear();
}

std::vector<ReportWriter::Problem> ReportWriter::TakeProblems() {
    std::vector<Problem> taken;
    // The swap hands over the list and leaves problems_ empty without copying any element.
    taken.swap(problems_);
    return taken;
}

}  // namespace vellum::win32::main_window
