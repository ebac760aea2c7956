#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "results/file_outcome.h"

namespace vellum {

namespace rescue {
class FileCopy;
}

// The copying work of a rescue job: every good read's bytes go into the file's copy in the
// destination, at their offsets, so that the medium is read once for both the verification and
// the copy. The job calls it at a few points of its walk, as it calls the checksum stage.
//
// Per file, FileBegins tells the job what to read: the whole file, or (for a copy an earlier job
// left partial) only the ranges its mapfile does not mark finished. A copy complete already is
// skipped before it is opened. A write error (a full disk, the destination gone) stops the job:
// Failed() then says so, and the copies and mapfiles stay consistent.
//
// Job thread only; for a job given up in a request, the thread that ends the job may call
// FileEnds and the tally once the job thread is blocked for good.
class RescueStage {
public:
    // Copies of the files below paths (the job's, absolute) into dest; sep the paths' separator.
    RescueStage(std::vector<std::string> paths, std::string dest, char sep);
    ~RescueStage();
    RescueStage(const RescueStage&) = delete;
    RescueStage& operator=(const RescueStage&) = delete;

    // Before the first file: the destination and its record made. False when that fails: the
    // reason is then Failed's.
    bool JobBegins();

    // The walk enters folder (a path of the job or a folder below one): its copy is made.
    void FolderBegins(const std::string& folder);

    // Before the file at path is opened: the path of its copy when that is complete already
    // (nothing of the file is read again), else empty. The job then either leaves the file
    // alone (FileSkipped) or, to check the copy against a checksum manifest, reads the copy in
    // the file's place and ends it (FileEnds) as any other.
    std::string CompleteCopy(const std::string& path, FileServices& files);
    void FileSkipped();

    // The file at path opened with size bytes: its copy is begun. ranges: what to read of it,
    // when only that is (the unfinished ranges of a partial copy); left empty when the whole file
    // is read in order. False when no copy could be begun (then Failed()).
    bool FileBegins(const std::string& path, std::int64_t size, std::vector<ByteRange>& ranges);

    // n bytes read without an error at offset of the current file.
    void Good(std::int64_t offset, const void* data, std::int64_t n);

    // The file has ended with outcome (OpenFailed when it could not be opened): its copy is
    // finished as far as it was read, and outcome.rescue filled in.
    void FileEnds(FileOutcome& outcome);

    // A write error stopped the rescue: its message (the report's wording, without a period),
    // and the copy's path and the position where it failed.
    bool Failed() const { return !tally_.failure.empty(); }
    const std::string& FailedCopy() const { return failed_copy_; }
    std::int64_t FailedPosition() const { return failed_position_; }

    const RescueTally& Tally() const { return tally_; }

    // Where the copy of path goes; empty when path lies below none of the job's paths.
    std::string PlaceOf(const std::string& path) const;

private:
    void Fail(const std::string& message, std::int64_t position);

    std::vector<std::string> paths_;
    std::string dest_;
    char sep_;
    std::unique_ptr<rescue::FileCopy> copy_;  // of the current file; null when none
    std::string complete_copy_;               // CompleteCopy's answer for the current file
    bool earlier_ = true;  // an earlier rescue wrote into dest: its copies are looked for
    std::string failed_copy_;
    std::int64_t failed_position_ = 0;
    RescueTally tally_;
};

}  // namespace vellum
