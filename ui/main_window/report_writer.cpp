#include "report_writer.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "problems/problems_model.h"
#include "visible_text.h"
#include "widgets/status_panel.h"

namespace vellum::ui::main_window {

ReportWriter::ReportWriter(QPlainTextEdit* report, StatusPanel* status)
    : report_(report), status_(status) {}

void ReportWriter::ShowStatus(const std::string& text) {
    // A path on the one line of the status bar: its control characters shown, not obeyed.
    status_->setText(VisibleText(text));
}

void ReportWriter::FileStarted(const std::string& path, std::int64_t job_bytes) {
    ShowStatus(path);
    if (OnFileStarted) OnFileStarted(path, job_bytes);
}

void ReportWriter::AppendLine(const std::string& line) {
    // The Unicode paragraph separator, not '\n': a line ending in '\r' (a file name may) would
    // run together with a '\n' after it into one line break, where two appends make two.
    pending_ += QString::fromStdString(line);
    pending_ += QChar::ParagraphSeparator;
}

void ReportWriter::ListedFileMissing(const std::string& path) {
    if (problems_) problems_->AddMissing(path);
}

void ReportWriter::FileFinished(const FileOutcome& outcome) {
    if (problems_) problems_->Add(outcome);
    if (OnFileFinished) OnFileFinished(outcome);
}

void ReportWriter::FolderFailed(const FolderOutcome& outcome) {
    if (problems_) problems_->Add(outcome);
}

void ReportWriter::Flush() {
    if (problems_) problems_->Flush();
    if (report_->document()->isEmpty()) {
        // Appended one by one, blank lines leave an empty report empty.
        qsizetype blank = 0;
        while (blank < pending_.size() && pending_[blank] == QChar::ParagraphSeparator) ++blank;
        pending_.remove(0, blank);
    }
    if (pending_.isEmpty()) return;
    pending_.chop(1);
    report_->appendPlainText(pending_);
    pending_.clear();
}

void ReportWriter::Clear() {
    if (problems_) problems_->Clear();
    pending_.clear();
    report_->clear();
}

}  // namespace vellum::ui::main_window
