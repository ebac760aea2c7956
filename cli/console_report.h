#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "results/report_view.h"
#include "status_line.h"

namespace vellum::cli {

// Standard output, where the report goes. Its first failure is told once on standard error and
// the job goes on, writing its files; a reader that has gone away (a pipe into "head") is a
// request to stop (reader_gone). Used by one thread at a time: the main thread before and after
// the job, the job thread inside its notifications.
class StandardOutput {
public:
    StandardOutput(StatusLine& status, std::function<void()> reader_gone)
        : status_(status), reader_gone_(std::move(reader_gone)) {}

    void Flush();

    // Whether a write failed; whether that was because its reader went away.
    bool failed() const { return failed_; }
    bool gone() const { return gone_; }

private:
    StatusLine& status_;
    std::function<void()> reader_gone_;
    bool failed_ = false;
    bool gone_ = false;
};

// The report on the console: its lines go to standard output a line at a time, the status line
// on standard error being taken away first so the two never mix on a terminal.
class ConsoleReport final : public ReportView {
public:
    ConsoleReport(StatusLine& status, StandardOutput& out);

    void ShowStatus(const std::string& text) override { status_text_ = text; }
    void FileFinished(const FileOutcome& outcome) override;
    // On a terminal, control characters in names are shown escaped; a file or a pipe gets the
    // names' exact bytes.
    void AppendLine(const std::string& line) override;

    const std::string& status_text() const { return status_text_; }

    // The bytes of the files finished so far that the job counted without reading them (each
    // failed file reaches FileFinished). Read under the notifications' lock.
    std::int64_t skipped_bytes() const { return skipped_bytes_; }

private:
    std::int64_t skipped_bytes_ = 0;
    StatusLine& status_;
    StandardOutput& out_;
    bool stdout_is_terminal_;
    std::string status_text_;
};

}  // namespace vellum::cli
