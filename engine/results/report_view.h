#pragma once

#include <cstdint>
#include <string>

#include "results/file_outcome.h"

namespace vellum {

// Where a job's notifications land: the window's status bar and report, or the console.
// Called on the window thread only, inside a synchronous notification.
class ReportView {
public:
    virtual ~ReportView() = default;

    // The status text: the path of the file about to be read.
    virtual void ShowStatus(const std::string& text) = 0;

    // A file is about to be read: its path, and the job's position (TotalBytes) as it begins.
    // Handed over without the job waiting for it, in order with the other calls; the job is
    // reading on meanwhile, so its fields are not to be read here. Shows the path as the status
    // text unless a view needs more.
    virtual void FileStarted(const std::string& path, std::int64_t job_bytes) {
        (void)job_bytes;
        ShowStatus(path);
    }

    // Appends one whole line to the report; an empty string is a blank line.
    virtual void AppendLine(const std::string& line) = 0;

    // A file is done: every file when the job's options ask for every outcome, otherwise each
    // one with an error entry, a slow read or a checksum that differs. Called after the file's
    // report lines (in checksum mode, for a file read to its end, once its digest is made: after
    // the next file's status).
    virtual void FileFinished(const FileOutcome& outcome) { (void)outcome; }

    // A folder could not be listed, or its listing broke off; after its report lines.
    virtual void FolderFailed(const FolderOutcome& outcome) { (void)outcome; }

    // Checksum mode: a file the manifest lists that the job did not meet (full path, as the
    // report's "Missing:" line has it); after the checksum lines, one call per file.
    virtual void ListedFileMissing(const std::string& path) { (void)path; }
};

}  // namespace vellum
