#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <istream>
#include <string>
#include <vector>

#include "job/job_options.h"
#include "results/file_outcome.h"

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
    const RescueTally* rescue = nullptr;         // a rescue only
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
    void WriteFile(const FileOutcome& outcome);  // after WriteJob
    void WriteFolder(const FolderOutcome& outcome);

    // The first write error's description; empty while every line was written.
    const std::string& error() const { return error_; }

    // The lines, as WriteJob, WriteFile and WriteLine write them, for a caller that keeps the text.
    static std::string JobLine(const JobOptions& options, std::uint32_t buffer_size,
                               std::time_t started);
    // map_job: the job maps damage, and every file line has the map's fields, empty (unit 0)
    // where no map was made.
    static std::string FileLine(const FileOutcome& outcome, bool map_job);
    static std::string FolderLine(const FolderOutcome& outcome);
    static std::string SummaryLine(const ResultSummary& summary);
    // The job's progress, written every second while it runs: t seconds after it began, its
    // position (TotalBytes), and the MB/s read since the line before.
    static std::string SpeedLine(double t, std::int64_t job_bytes, double mb_per_s);
    // A file the manifest lists that the job did not meet.
    static std::string MissingLine(const std::string& path);
    // One line made by the functions above (or ResultEndLines).
    void WriteLine(const std::string& line) { Write(line); }

private:
    void Write(const std::string& line);

    std::FILE* file_ = nullptr;
    std::string error_;
    bool map_job_ = false;  // as WriteJob was told
};

// What an earlier result asks to be read again.
struct FailedPathList {
    std::vector<std::string> paths;  // in the result's order, the exact bytes of each name
    bool last_line_cut = false;      // its last line ends before its newline: left out
};

// The longest line FailedPaths takes.
inline constexpr std::size_t kMaxResultLine = 1 << 20;

// The files and folders an earlier result lists with a problem: a status other than "ok" and
// "missing" (a listed file that was not there), or a checksum that failed; in its order, with
// the exact bytes of a name that is not UTF-8 ("path_hex"). Every complete line is used: a last
// line cut short (a full disk, a run killed as it wrote) is left out, and said so. Throws
// std::runtime_error, with a message that names the line, when the result cannot be read, is not
// a result file of format_version 1, or holds a line the format does not allow (one longer than
// kMaxResultLine, one that is not a JSON object, a field of the wrong type, a file without its
// path, a path_hex that is not an even number of hex digits).
FailedPathList FailedPaths(const std::string& result_path);

// The same from a stream; name is the result as the messages call it.
FailedPathList FailedPaths(std::istream& in, const std::string& name);

// "2026-12-16T14:23:05Z".
std::string Iso8601Utc(std::time_t when);

}  // namespace vellum
