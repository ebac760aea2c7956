/*
 * Copies each good read of a rescue job into its file's copy under the destination, and fills in
 * each file's rescue result and the job's tally. PlaceOf maps a source path to its copy's place:
 * it finds the job path it lies below and appends the rest to that path's PlaceFor. The job calls
 * JobBegins once, FolderBegins for each folder, and for each file either CompleteCopy then
 * FileSkipped or FileEnds, or FileBegins, Good for each read, then FileEnds. copy_ and
 * complete_copy_ carry the current file's state between those calls, and the first failure, kept
 * in tally_.failure, turns later begins and writes into no-ops.
 */
#include "rescue/rescue_stage.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/copy_target.h"
#include "platform/local_time.h"
#include "platform/output_file.h"
#include "product.h"
#include "rescue/file_copy.h"
#include "rescue/mapfile.h"
#include "rescue/rescue_destination.h"

namespace vellum {

namespace {

// The heading comments of a mapfile, as ddrescue writes its own: who made it, from what, when.
std::vector<std::string> MapfileComments(const std::string& source) {
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    const std::tm utc = UtcTime(now);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return {std::string("Mapfile. Created by ") + product::kName + " version " + product::kVersion,
            "Source: " + source, std::string("Current time: ") + when};
}

}  // namespace

RescueStage::RescueStage(std::vector<std::string> paths, std::string dest, char sep)
    : paths_(std::move(paths)), dest_(std::move(dest)), sep_(sep) {
    // Set here so that the tally names the destination even when JobBegins fails.
    tally_.destination = dest_;
}

RescueStage::~RescueStage() = default;

bool RescueStage::JobBegins() {
    std::string error;
    // On success earlier_ tells CompleteCopy and FileBegins whether to look for copies already in
    // dest; on failure dest itself is the failed copy and the error makes Failed() true.
    if (rescue::PrepareDestination(dest_, paths_, sep_, error, &earlier_)) return true;
    failed_copy_ = dest_;
    tally_.failure = error;
    return false;
}

// The first job path that equals path or contains it wins. For example, with paths_
// {"/data/photos"} and dest "/backup", "/data/photos/2020/a.jpg" gives prefix "/data/photos/",
// rest "2020/a.jpg", and so "/backup/photos/2020/a.jpg".
std::string RescueStage::PlaceOf(const std::string& path) const {
    for (const std::string& top : paths_) {
        const std::string place = rescue::PlaceFor(top, dest_, sep_);
        if (path == top) return place;
        std::string prefix = top;
        // The trailing separator keeps "/data/photosX" from counting as below "/data/photos"; a
        // root such as "/" already ends in one.
        if (prefix.empty() || prefix.back() != sep_) prefix += sep_;
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
            const std::string rest = path.substr(prefix.size());
            // A place that ends in the separator (a root's place is dest itself, as "D:\") gets
            // none added.
            return place.empty() || place.back() == sep_ ? place + rest : place + sep_ + rest;
        }
    }
    return {};
}

void RescueStage::Fail(const std::string& message, std::int64_t position) {
    // Only the first failure is kept; the position is where that write began.
    if (Failed()) return;
    tally_.failure = message;
    failed_copy_ = copy_ ? copy_->Place() : dest_;
    failed_position_ = position;
}

void RescueStage::FolderBegins(const std::string& folder) {
    if (Failed()) return;
    const std::string place = PlaceOf(folder);
    // Folders below none of the job's paths, and a root whose place is dest itself, are not made
    // here: PrepareDestination made dest.
    if (place.empty() || place == dest_) return;
    // The owner keeps the right to write into it, for the passes that complete its files.
    const copy_target::Entry source = copy_target::Look(folder, true);
    // Without a readable source folder the copy gets 0755.
    if (copy_target::MakeFolder(place, (source.exists ? source.mode : 0755) | 0700) != 0) {
        failed_copy_ = place;
        tally_.failure = "Cannot create folder \"" + place + "\". " + output_file::ErrorText(errno);
    }
}

std::string RescueStage::CompleteCopy(const std::string& path, FileServices& files) {
    // Cleared first so that an earlier file's answer never carries over to this one.
    complete_copy_.clear();
    // Without an earlier rescue's record dest holds no copies yet, so nothing can be complete.
    if (Failed() || !earlier_) return {};
    const std::string place = PlaceOf(path);
    if (place.empty()) return {};
    const std::int64_t size = files.FileSizeOf(path);
    // A size the file services cannot tell (negative) means the file is read as usual.
    if (size < 0 || rescue::StateOf(place, size) != rescue::CopyState::Complete) return {};
    complete_copy_ = place;
    return place;
}

void RescueStage::FileSkipped() {
    complete_copy_.clear();
    // A skipped complete copy is counted here, since FileEnds does not run for it.
    ++tally_.complete;
}

bool RescueStage::FileBegins(const std::string& path, std::int64_t size,
                             std::vector<ByteRange>& ranges) {
    // Both are reset before any early return, so a refusal leaves no stale ranges and no previous
    // file's copy.
    ranges.clear();
    copy_.reset();
    if (Failed()) return false;
    const std::string place = PlaceOf(path);
    if (place.empty()) return false;
    const copy_target::Entry source = copy_target::Look(path, true);
    auto copy = std::make_unique<rescue::FileCopy>();
    std::string error;
    if (!copy->Begin(place, size, source.mtime_ns, source.exists ? source.mode : 0644,
                     MapfileComments(path), error, !earlier_)) {
        Fail(error, 0);
        return false;
    }
    // A fresh copy leaves ranges empty: the whole file is then read in order.
    if (copy->Continuing()) {
        for (const rescue::MapBlock& b : copy->Map().Unfinished())
            ranges.push_back({b.pos, b.size});
    }
    copy_ = std::move(copy);
    return true;
}

void RescueStage::Good(std::int64_t offset, const void* data, std::int64_t n) {
    // Reads after a failure, reads with no copy open, and empty reads are dropped.
    if (!copy_ || Failed() || n <= 0) return;
    std::string error;
    if (!copy_->Write(offset, data, static_cast<std::size_t>(n), error)) Fail(error, offset);
}

void RescueStage::FileEnds(FileOutcome& outcome) {
    FileRescue& r = outcome.rescue;
    r.rescued = true;
    if (!complete_copy_.empty()) {
        // A complete copy, read for its digest in the file's place.
        r.copy = complete_copy_;
        r.complete = true;
        r.copied_bytes = outcome.size;
        ++tally_.complete;
        complete_copy_.clear();
        return;
    }
    // A file that did not open or whose copy could not begin: an earlier partial copy counts
    // partial only when a regular file sits at its place and its mapfile loads with result 1; else
    // the file counts as not copied.
    if (!copy_) {
        // Not opened (or no copy could be begun): what an earlier pass left stays as it was.
        const std::string place = PlaceOf(outcome.path);
        rescue::RescueMap map;
        std::string error;
        if (!place.empty() && copy_target::Look(place, false).regular &&
            rescue::LoadMapfile(rescue::MapfileFor(place), map, error) == 1) {
            r.copy = place;
            r.mapfile = rescue::MapfileFor(place);
            r.copied_bytes = map.BytesWith(rescue::kFinished);
            ++tally_.partial;
            tally_.partial_bytes += r.copied_bytes;
            tally_.partial_size += map.Size();
        } else {
            ++tally_.not_copied;
        }
        return;
    }
    // The bad ranges found; bytes a copy holds already stay finished.
    for (const ByteRange& bad : outcome.bad) {
        for (const rescue::MapBlock& b : copy_->Map().Unfinished()) {
            const std::int64_t lo = std::max(b.pos, bad.start);
            const std::int64_t hi = std::min(b.pos + b.size, bad.end());
            if (lo < hi) copy_->MarkBad(lo, hi - lo);
        }
    }
    const bool continuing = copy_->Continuing();
    std::string error;
    // A failed Finish still fills in the result from the copy's map; the failure position is the
    // file's size.
    if (!copy_->Finish(error)) Fail(error, outcome.size);
    r.copy = copy_->Place();
    r.complete = copy_->Complete();
    r.copied_bytes = copy_->Map().BytesWith(rescue::kFinished);
    if (r.complete) {
        ++tally_.complete;
        // Only a copy that continued an earlier one is listed as completed by this job.
        if (continuing) {
            r.completed = true;
            tally_.completed.push_back(r.copy);
        }
    } else {
        r.mapfile = rescue::MapfileFor(r.copy);
        ++tally_.partial;
        tally_.partial_bytes += r.copied_bytes;
        tally_.partial_size += copy_->Map().Size();
    }
    // Released so that the next file begins with no copy.
    copy_.reset();
}

}  // namespace vellum
