#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "results/file_outcome.h"

namespace vellum {

// What the result's first line says of a job as it begins.
struct JobStart {
    std::vector<std::string> paths;  // top-level paths, in order
    std::uint32_t buffer_size = 0;   // bytes asked for by each read
    bool read_from_medium = true;    // each file's cached pages dropped first
    bool map = false;                // damage is mapped
    std::time_t started = 0;
};

// The checksum part of the summary.
struct ResultChecksums {
    std::string manifest;
    ChecksumTally tally;
};

// What a job came to as a whole, made by the job once its walk is over.
struct ResultSummary {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    bool bytes_overflowed = false;  // the total passed the largest value: "bytes" is null
    std::int64_t errors = 0;
    bool aborted = false;
    double seconds = 0;
    std::time_t ended = 0;
    std::optional<ResultChecksums> checksums;  // checksum mode only
    std::optional<RescueTally> rescue;         // a rescue only
};

// Where a job's result goes: the streamed result file, the kept result, the manifest being
// written. The job calls each of its sinks in this order: JobBegins once, then FileDone and
// FolderFailed for every file and every folder that could not be listed, in the order the job
// met them (a file's outcome with its checksum verdict, whatever reached the report), and JobEnds
// once. Called on the job thread, or for a job given up in a request, on the window thread that
// ends it; never on two threads at once.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void JobBegins(const JobStart& job) { (void)job; }
    virtual void FileDone(const FileOutcome& outcome) = 0;
    virtual void FolderFailed(const FolderOutcome& outcome) { (void)outcome; }
    virtual void JobEnds(const ResultSummary& summary) { (void)summary; }
};

}  // namespace vellum
