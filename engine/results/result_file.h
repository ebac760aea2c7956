#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

#include "results/file_outcome.h"
#include "results/result_sink.h"

namespace vellum {

// The job's result as JSON Lines (format "vellum-result", version 1), one object a line, each line
// written and flushed as soon as it is made, so a run that is killed keeps every finished file.
// A write error (a full disk) is kept, not thrown: the job goes on, and the caller tells the user.
//
// As a job's sink it writes the job's lines on the job's thread; a front end's timer may add its
// speed lines (WriteLine) from its own at the same time: each line is written whole.
class ResultFile final : public ResultSink {
public:
    // Creates (or truncates) path. Throws std::runtime_error with the OS's reason when it cannot.
    explicit ResultFile(const std::string& path);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    void JobBegins(const JobStart& job) override;
    void FileDone(const FileOutcome& outcome) override;  // after JobBegins
    void FolderFailed(const FolderOutcome& outcome) override;
    // The files the checksum manifest lists that the job did not meet, then the summary.
    void JobEnds(const ResultSummary& summary) override;

    // The first write error's description; empty while every line was written.
    std::string error() const;

    // The lines, as the sink's calls and WriteLine write them, for a caller that keeps the text.
    static std::string JobLine(const JobStart& job);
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
    // The result's last lines: a MissingLine for each file the manifest lists that the job did
    // not meet (checksum mode), then the summary.
    static std::vector<std::string> EndLines(const ResultSummary& summary);
    // One line made by the functions above.
    void WriteLine(const std::string& line);

private:
    void Write(const std::string& line);  // under mutex_

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool map_job_ = false;  // as JobBegins was told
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
