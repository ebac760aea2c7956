#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/file_outcome.h"

namespace vellum {

class ChecksumCheck;

// What a job asks of its checksum stage.
struct ChecksumSettings {
    // Compare each file's digest with the manifest's entry for it; null for none.
    std::shared_ptr<ChecksumCheck> sums;
    // Make every file's digest with this algorithm, for writing a manifest; empty for none.
    std::string write_algorithm;
    // The job's top-level paths, for the listed files it did not meet.
    std::vector<std::string> paths;
};

// The checksum work of a reading job: digests made from the job's own reads, compared with a
// manifest or kept for writing one. The job calls it at a few points of its walk; this base class
// does nothing at any of them (a job without checksums, or a build without them), so the job's
// loop is the same either way.
//
// The job reads each request into the space RequestBuffer gives; the digests are made on other
// threads while it reads on. A file's verdict may therefore come after the job has moved on:
// the stage hands every file it kept to the sink's verified function in the order the files were
// read, and before anything the job reports about a later file once the job calls FlushVerdicts.
//
// Job thread only; the sink's functions are called on the job thread, from inside the stage's
// members.
class ChecksumStage {
public:
    struct Sink {
        // A file read to its end, with its checksum verdict filled in. notify: the job asked
        // for its outcome to reach the view (FileEnds' notify). failure: the crypto library's
        // message when no digest could be made (then an entry is due), else empty.
        std::function<void(FileOutcome&& outcome, bool notify, const std::string& failure)>
            verified;
        // At the job's end: the manifest's name and how the files compared with it.
        std::function<void(const std::string& manifest_name, const ChecksumTally& totals)> totals;
    };

    virtual ~ChecksumStage() = default;

    // A file at path begins; size as its file system stated it at the open.
    virtual void FileBegins(const std::string& path, std::int64_t size) {
        (void)path;
        (void)size;
    }

    // Where the next request of n bytes of the file is to be read: the stage's own space when it
    // hashes the file, else fallback (the job's buffer).
    virtual void* RequestBuffer(void* fallback, std::uint32_t n) {
        (void)n;
        return fallback;
    }

    // The request RequestBuffer gave space for brought n bytes.
    virtual void RequestDone(std::uint32_t n) { (void)n; }

    // The request under way was given up and may still write into the space RequestBuffer
    // gave: that space is never used again. The job ends after it.
    virtual void RequestAbandoned() {}

    // The file begun (or whose open failed) has ended with outcome. True when the stage keeps
    // it: its verdict then reaches the sink later, in order, and the job says nothing more of
    // it. False when the job reports it now: then outcome carries its checksum verdict already,
    // and every file read before it has reached the sink. reported: the job has an entry for it
    // (only a file without one can be kept); notify: the job would hand its outcome to the view
    // even without a checksum problem (a slow file, every outcome asked for).
    virtual bool FileEnds(FileOutcome& outcome, bool reported, bool notify) {
        (void)outcome;
        (void)reported;
        (void)notify;
        return false;
    }

    // Hands every verdict still outstanding to the sink, waiting for the digests as needed:
    // before the job reports anything else (a folder's entry, the summary).
    virtual void FlushVerdicts() {}

    // The walk is over (stopped: at the user's request): the checksum totals to the sink.
    virtual void JobEnds(bool stopped) { (void)stopped; }
};

// The stage a job with settings needs (reading in requests of buffer_size bytes): one that
// hashes when the settings ask for checksums and the build has them, else the base class.
std::unique_ptr<ChecksumStage> MakeChecksumStage(ChecksumSettings settings,
                                                 std::uint32_t buffer_size,
                                                 ChecksumStage::Sink sink);

}  // namespace vellum
