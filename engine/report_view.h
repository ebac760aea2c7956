#pragma once

#include <string>

#include "file_outcome.h"

namespace vellum {

// Where a job's notifications land: the window's status bar and report, or the console.
// Called on the window thread only, inside a synchronous notification.
class ReportView {
public:
    virtual ~ReportView() = default;

    // The status text: the path of the file about to be read.
    virtual void ShowStatus(const std::string& text) = 0;

    // Appends one whole line to the report; an empty string is a blank line.
    virtual void AppendLine(const std::string& line) = 0;

    // A file is done: every file when the job's options ask for every outcome, otherwise each
    // one with an error entry or a slow read. Called after the file's report lines.
    virtual void FileFinished(const FileOutcome& outcome) { (void)outcome; }

    // A folder could not be listed, or its listing broke off; after its report lines.
    virtual void FolderFailed(const FolderOutcome& outcome) { (void)outcome; }
};

}  // namespace vellum
