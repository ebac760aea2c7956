#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "file_outcome.h"
#include "job_options.h"

namespace vellum {

// What the result file's last line says of the whole job.
// The checksum part of the summary.
struct ResultChecksums {
    std::string manifest;
    ChecksumTally tally;
};

struct ResultSummary {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    bool bytes_overflowed = false;  // the total passed the largest value: "bytes" is null
    std::int64_t errors = 0;
    bool aborted = false;
    double seconds = 0;
    std::time_t ended = 0;
    const ResultChecksums* checksums = nullptr;  // checksum mode only
};

// The job's result as JSON Lines (format "vellum-result", version 1), one object a line, each line
// written and flushed as soon as it is made, so a run that is killed keeps every finished file.
// A write error (a full disk) is kept, not thrown: the job goes on, and the caller tells the user.
class ResultFile {
public:
    // Creates (or truncates) path. Throws std::runtime_error with the OS's reason when it cannot.
    explicit ResultFile(const std::string& path);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    void WriteJob(const JobOptions& options, std::uint32_t buffer_size, std::time_t started);
    void WriteFile(const FileOutcome& outcome);
    void WriteFolder(const FolderOutcome& outcome);
    void WriteSummary(const ResultSummary& summary);

    // The first write error's description; empty while every line was written.
    const std::string& error() const { return error_; }

    // The lines, as WriteJob ... WriteSummary write them, for a caller that keeps the text.
    static std::string JobLine(const JobOptions& options, std::uint32_t buffer_size,
                               std::time_t started);
    static std::string FileLine(const FileOutcome& outcome);
    static std::string FolderLine(const FolderOutcome& outcome);
    static std::string SummaryLine(const ResultSummary& summary);
    // The job's progress, written every second while it runs: t seconds after it began, its
    // position (TotalBytes), and the MB/s read since the line before.
    static std::string SpeedLine(double t, std::int64_t job_bytes, double mb_per_s);
    // A file the manifest lists that the job did not meet.
    static std::string MissingLine(const std::string& path);
    void WriteMissing(const std::string& path);
    // One line made by the functions above (or ResultEndLines).
    void WriteLine(const std::string& line) { Write(line); }

private:
    void Write(const std::string& line);

    std::FILE* file_ = nullptr;
    std::string error_;
};

// The paths an earlier result lists with a status other than "ok" (files and folders), in its
// order, with the exact bytes where a name is not UTF-8. Throws std::runtime_error when the file
// cannot be read or is not a result file.
std::vector<std::string> FailedPaths(const std::string& result_path);

// "2026-12-16T14:23:05Z".
std::string Iso8601Utc(std::time_t when);

}  // namespace vellum
