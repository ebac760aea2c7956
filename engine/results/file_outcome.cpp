/*
 * Names the file and checksum statuses for the result file, decides a file's status from its
 * reading and its damage map, and keeps lists of byte ranges sorted and merged.
 */
#include "results/file_outcome.h"

#include <algorithm>

namespace vellum {

const char* StatusName(FileStatus status) {
    switch (status) {
        case FileStatus::Ok:
            return "ok";
        case FileStatus::OpenFailed:
            return "open_failed";
        case FileStatus::ReadFailed:
            return "read_failed";
        case FileStatus::Damaged:
            return "damaged";
        case FileStatus::Recovered:
            return "recovered";
        case FileStatus::Aborted:
            return "aborted";
    }
    // Reached only for a value outside the enumerators.
    return "ok";
}

const char* ChecksumStatusName(ChecksumStatus status) {
    switch (status) {
        case ChecksumStatus::None:
            return "none";
        case ChecksumStatus::Ok:
            return "ok";
        case ChecksumStatus::Failed:
            return "failed";
        case ChecksumStatus::Unreadable:
            return "unreadable";
        case ChecksumStatus::NotListed:
            return "not_listed";
        case ChecksumStatus::Missing:
            return "missing";
    }
    return "none";
}

// The checks run in order: an open failure first, then the map's findings, then a short read, then
// an unconfirmed end. For example, a mapped file with no bad and no untried ranges is Recovered
// and reported.
FileVerdict JudgeFile(const FileReading& reading, const FileOutcome& map) {
    if (reading.failed) return {FileStatus::OpenFailed, true};
    if (map.mapped) {
        if (!map.bad.empty()) return {FileStatus::Damaged, true};
        if (map.untried.empty()) return {FileStatus::Recovered, true};
        // Untried for lack of time: counted as damaged; for a stop: nothing bad found yet.
        return {reading.map_stopped ? FileStatus::ReadFailed : FileStatus::Damaged, true};
    }
    if (reading.short_read) return {FileStatus::ReadFailed, true};
    // Stopped before its end with no failed request: aborted, with no report entry.
    if (reading.read < reading.size || reading.given_up) return {FileStatus::Aborted, false};
    return {FileStatus::Ok, false};
}

void AddRange(std::vector<ByteRange>& ranges, std::int64_t start, std::int64_t length) {
    if (length <= 0) return;
    ByteRange added{start, length};
    // The first range that ends at or after the new one's start may touch it.
    auto it = std::lower_bound(ranges.begin(), ranges.end(), start,
                               [](const ByteRange& r, std::int64_t s) { return r.end() < s; });
    auto last = it;
    // Merges every range that starts at or before the new end: with {[0,10), [20,30)}, adding 8
    // with length 14 (to 22) absorbs both and leaves [0,30).
    while (last != ranges.end() && last->start <= added.end()) {
        const std::int64_t end = std::max(added.end(), last->end());
        added.start = std::min(added.start, last->start);
        added.length = end - added.start;
        ++last;
    }
    it = ranges.erase(it, last);
    ranges.insert(it, added);
}

}  // namespace vellum
