#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellum {

// A range of bytes in a file.
struct ByteRange {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t end() const { return start + length; }
    bool operator==(const ByteRange&) const = default;
};

enum class FileStatus {
    Ok,          // read to its end
    OpenFailed,  // could not be opened
    ReadFailed,  // reading ended early (not in map mode)
    Damaged,     // map mode: unreadable ranges found
    Recovered,   // map mode: a request failed, but then every byte was read
    Aborted,     // the job was stopped during this file
};

// How a file's content compares with its checksum manifest.
enum class ChecksumStatus {
    None,        // no checksums were asked for
    Ok,          // the digest is the listed one
    Failed,      // it differs
    Unreadable,  // the file could not be read to its end: no digest can be made
    NotListed,   // read, but the manifest does not list it
    Missing,     // listed, but not among the files read
};

struct FileChecksum {
    ChecksumStatus status = ChecksumStatus::None;
    std::string algorithm;  // "md5", "sha1", "sha256", "sha512"
    std::string expected;   // lower-case hex; empty when not listed
    std::string actual;     // lower-case hex; empty when none could be made
};

// How the files of a job compared with a manifest.
struct ChecksumTally {
    struct Problem {
        ChecksumStatus status;  // Failed or Missing
        std::string path;
    };
    std::int64_t ok = 0, failed = 0, unreadable = 0, missing = 0, not_listed = 0;
    std::vector<Problem> problems;  // in the manifest's order
};

// What a rescue made of one file: its copy, whether the copy is complete, and the mapfile beside
// a partial one.
struct FileRescue {
    bool rescued = false;  // the job copies its files: the fields below apply
    std::string copy;      // the copy's path; empty when none was made (the file did not open)
    bool complete = false;
    std::string mapfile;            // beside a partial copy; else empty
    bool completed = false;         // a partial copy that this job completed
    std::int64_t copied_bytes = 0;  // the copy's finished bytes
};

// What a rescue made of all its files, for the line after the summary.
struct RescueTally {
    std::string destination;
    std::int64_t complete = 0;           // copies complete (also those an earlier pass completed)
    std::int64_t partial = 0;            // copies left partial
    std::int64_t partial_bytes = 0;      // their finished bytes
    std::int64_t partial_size = 0;       // of their files' sizes
    std::int64_t not_copied = 0;         // files that could not be opened: no copy
    std::vector<std::string> completed;  // copies this job completed, in order
    std::string failure;                 // the write error that stopped the rescue; empty if none
};

// What became of one file, as the report, the result file and the window's problems view see it.
struct FileOutcome {
    std::string path;
    std::int64_t size = 0;
    FileStatus status = FileStatus::Ok;
    std::string message;                // OpenFailed: the report's message line, without its period
    std::int64_t error_position = 0;    // where the first failed request began
    std::int64_t readable_bytes = 0;    // bytes read without an error
    double seconds = 0;                 // time spent on the file
    std::int64_t slowest_position = 0;  // where the slowest request began
    double slowest_seconds = 0;         // how long it took
    bool slow = false;                  // slowest_seconds reached the slow threshold
    // Map mode only.
    bool mapped = false;
    std::uint32_t unit = 0;          // the size of the units the map was made in
    std::vector<ByteRange> bad;      // unreadable ranges, merged, in order
    std::vector<ByteRange> untried;  // not tried (time budget or stop), merged, in order
    // Checksums only: the comparison with the manifest, and the digest made for writing one.
    FileChecksum checksum;
    std::string written_digest;  // empty unless a manifest is being written and the file read
    // Rescue only.
    FileRescue rescue;

    std::int64_t untried_bytes() const {
        std::int64_t n = 0;
        for (const ByteRange& r : untried) n += r.length;
        return n;
    }
};

// A folder that could not be listed (or whose listing broke off).
struct FolderOutcome {
    std::string path;
    std::string message;  // the report's message line, without its period
};

// What the reading of one file came to, as the job saw it: with the damage map's findings, all
// that its status depends on.
struct FileReading {
    bool failed = false;       // it could not be opened, or its reading broke off in a failure
    std::int64_t size = 0;     // as stated when it was opened
    std::int64_t read = 0;     // bytes read in order: where the first failed request began
    bool short_read = false;   // a request failed short of the file's end
    bool map_stopped = false;  // a stop ended the mapping of its damage
    bool given_up = false;     // the job was given up inside one of its requests
};

// A file's status, and whether the report has an entry for it.
struct FileVerdict {
    FileStatus status = FileStatus::Ok;
    bool reported = false;
    bool operator==(const FileVerdict&) const = default;
};

// The verdict on a file from its reading and, where its damage was mapped, the map's findings
// (map.mapped, map.bad, map.untried). A file whose request failed is reported whatever stopped
// the job afterwards; a file whose end was never confirmed is aborted.
FileVerdict JudgeFile(const FileReading& reading, const FileOutcome& map);

// The lowercase names the result file uses: "ok", "open_failed" ...
const char* StatusName(FileStatus status);
const char* ChecksumStatusName(ChecksumStatus status);

// Adds [start, start + length) to ranges, which stay sorted and merged.
void AddRange(std::vector<ByteRange>& ranges, std::int64_t start, std::int64_t length);

}  // namespace vellum
