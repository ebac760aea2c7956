#include "reading_thread.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>

#include "coarse_clock.h"
#include "damage_map.h"
#include "job_result.h"
#include "read_buffers.h"
#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksum_check.h"
#include "hash_pipeline.h"
#else
namespace vellum {

// Never made in a build without checksums; complete, so that the job's destructor compiles.
class HashPipeline {};
}  // namespace vellum
#endif
#include "report.h"

namespace vellum {

#ifdef VELLUM_HAVE_CHECKSUMS
namespace {

// A file whose reading took less than this (from a cache, or a small file on a fast medium) is
// hashed to its end by the job itself: handing its last bytes to the hashing thread and taking
// the digest back costs two wake-ups, tens of microseconds each on a virtual machine, for an
// overlap with the next file's reading that is shorter still.
constexpr auto kOverlapAfter = std::chrono::microseconds(200);

}  // namespace
#endif

TReadingThread::TReadingThread(WindowThread& window, ReportView& view, const JobOptions& options,
                               FileServices& files)
    : JobThread(window), options_(options), view_(view), files_(files) {
    Paths = std::make_unique<std::vector<std::string>>(options.paths);
    FileSize.store(0, std::memory_order_relaxed);
    if (options.big_buffer) {
        Buffer = BigBuffer;
        BufferSize = kBigBufferSize;
    } else {
        Buffer = SmallBuffer;
        BufferSize = kSmallBufferSize;
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    if (options_.sums || !options_.write_algorithm.empty()) {
        // One slot is hashed while the next is read into: two slots of a 2 MiB request, or three
        // of 512 KiB, each batching 128 requests of 4 KiB, keep the memory small.
        hasher_ = BufferSize == kBigBufferSize ? std::make_unique<HashPipeline>(kBigBufferSize, 2)
                                               : std::make_unique<HashPipeline>(512 * 1024, 3);
    }
#endif
}

TReadingThread::~TReadingThread() = default;

bool TReadingThread::Skipped(const std::string& path) const {
    const char separator = files_.Separator();
    const std::string_view name = std::string_view(path).substr(path.rfind(separator) + 1);
    for (const std::string& skip : options_.skip) {
        if (skip == path) return true;
        // The same file reached by another spelling (a linked folder given, "..", a second hard
        // link of that name): only a name that matches is looked up, not every file of the walk.
        const std::string_view skip_name = std::string_view(skip).substr(skip.rfind(separator) + 1);
        if (name != skip_name) continue;
        std::error_code error;
        const auto as_path = [](const std::string& text) {
            return std::filesystem::path(std::u8string(text.begin(), text.end()));
        };
        if (std::filesystem::equivalent(as_path(path), as_path(skip), error)) return true;
    }
    return false;
}

void TReadingThread::Execute() {
    FileCount = 0;
    FolderCount = 0;
    TotalBytes.store(0, std::memory_order_relaxed);
    TotalOverflow.store(false, std::memory_order_relaxed);
    StartTime = std::chrono::steady_clock::now();
    ErrorCount = 0;
    if (options_.result) options_.result->Begin(options_, BufferSize, std::time(nullptr));
    try {
        ProcessPaths();
    } catch (const RequestCancelled&) {
        EndStoppedInRequest(CoarseNowNs());
        return;
    }
    EndJob();
}

void TReadingThread::EndJob() {
    if (options_.sums) ReportChecksums();
    if (Terminated()) ReportAborted();
    if (options_.result) options_.result->End(*this);
}

void TReadingThread::EndStoppedInRequest(std::int64_t now_ns) {
    // The request never finished: its file was being read at FilePos, or, while its damage was
    // mapped, had failed at the position the outcome keeps.
    const std::int64_t began = ReadStartedNs.load(std::memory_order_relaxed);
    if (began != 0) {
        const double seconds = static_cast<double>(now_ns - began) / 1e9;
        if (seconds > outcome_.slowest_seconds) {
            outcome_.slowest_seconds = seconds;
            outcome_.slowest_position = ReadPosition.load(std::memory_order_relaxed);
        }
        ReadStartedNs.store(0, std::memory_order_relaxed);
    }
    const std::int64_t size = FileSize.load(std::memory_order_relaxed);
    bool map_stopped = false;
    std::int64_t pos = FilePos.load(std::memory_order_relaxed);
    if (map_) {
        map_->Abandon(outcome_);
        map_.reset();
        pos = outcome_.error_position;
        map_stopped = true;
    }
    EndFile(pos, size, false, map_stopped, map_stopped, true);
    FinishPending();
    ReportSummary();
    EndJob();
}

bool TReadingThread::GiveUpStuckRequest(std::int64_t now_ns) {
    if (!Terminated() || Finished() || Abandoned()) return false;
    if (stop_seen_ns_ == 0) stop_seen_ns_ = now_ns;
    if (now_ns - stop_seen_ns_ < kGiveUpAfterNs) return false;
    if (!cancel_sent_) {
        cancel_sent_ = true;
        // Cancelled, the request returns by itself, and the job thread ends the job.
        if (CancelRequest()) return false;
    }
    if (!AbandonRequest()) return false;
    EndStoppedInRequest(now_ns);
    PostTerminate();
    return true;
}

void TReadingThread::ProcessPaths() {
    const std::size_t count = Paths ? Paths->size() : 0;
    for (std::size_t i = 0; !Terminated() && i < count; ++i) {
        const std::string& path = (*Paths)[i];
        if (files_.FileExists(path)) {
            VerifyFile(path);
        } else if (files_.FolderExists(path)) {
            ScanFolder(path);
        }
        // Anything else (vanished, not a file-system object, a special file) is skipped.
    }
    FinishPending();
    ReportSummary();
}

void TReadingThread::ScanFolder(std::string folder) {
    ++FolderCount;
    const char separator = files_.Separator();
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != separator) prefix += separator;

    ListingStart start = files_.ListFolder(folder);
    if (!start.listing) {
        if (!start.not_storage) ReportListingError(folder, start.error);
        return;
    }
    FolderListing& listing = *start.listing;
    FolderEntry entry;
    bool more = listing.Next(entry);
    while (more) {
        switch (entry.kind) {
            case EntryKind::Folder:
                ScanFolder(prefix + entry.name);
                break;
            case EntryKind::File:
            case EntryKind::DanglingLink: {
                std::string path = prefix + entry.name;
                if (options_.skip.empty() || !Skipped(path)) VerifyFile(path);
                break;
            }
            case EntryKind::FolderLink:
            case EntryKind::Other:
                break;
        }
        if (Terminated()) break;
        more = listing.Next(entry);
    }
    if (!more && !listing.Error().empty()) ReportListingError(folder, listing.Error());
}

void TReadingThread::VerifyFile(const std::string& path) {
    ErrorText.clear();
    CurrentPath = path;
    FileSize.store(0, std::memory_order_relaxed);
    FilePos.store(0, std::memory_order_relaxed);
    ShowCurrentPath();

    outcome_ = FileOutcome{};
    outcome_.path = path;
    map_.reset();
    file_started_ns_ = CoarseNowNs();
#ifdef VELLUM_HAVE_CHECKSUMS
    // Checksum mode only: how long the file took to read, finely, to tell whether hashing its
    // end beside the next file's reading pays.
    const auto read_started =
        hasher_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
#endif
    // pos mirrors FilePos, which only this thread writes; the window reads the atomic.
    std::int64_t pos = 0;
    std::int64_t size = 0;
    bool failed = true;
    bool short_read = false;  // a request came back short of the file's end: it failed
    bool map_stopped = false;
    try {
        const std::unique_ptr<OpenFile> file = files_.OpenForReading(path, options_.read_mode);
        size = file->Size();
        FileSize.store(size, std::memory_order_relaxed);
        std::uint32_t n = 0;
        if (hasher_) {
            pos = ReadHashed(*file, path, n);
        } else {
            bool told = false;
            ExpectNearEnd(size - pos, told);
            n = TimedRead(*file, pos);
            pos += n;
            FilePos.store(pos, std::memory_order_relaxed);
            AddToTotal(n);
            while (n == BufferSize && !Terminated()) {
                ExpectNearEnd(size - pos, told);
                n = TimedRead(*file, pos);
                AddToTotal(n);
                pos += n;
                FilePos.store(pos, std::memory_order_relaxed);
            }
        }
        failed = false;
        // A loop that ended on a stop poll ended on a full request.
        short_read = n < BufferSize && pos < size;
        if (options_.map && short_read) {
            outcome_.error_position = pos;
            // Mapping gives up at once when the stop came with the failed request: the rest of
            // the file is then not tried, and the entry says so.
            map_ = std::make_unique<DamageMap>(
                *file, BigBuffer, BufferSize, size, options_.map_seconds,
                DamageMap::Hooks{
                    [this] { return Terminated(); },
                    [this, &file](void* buffer, std::uint32_t length, std::int64_t offset) {
                        return TimedReadAt(*file, buffer, length, offset);
                    },
                    [this](std::int64_t at) { FilePos.store(at, std::memory_order_relaxed); },
                    [] { return CoarseNowNs(); }});
            map_stopped = map_->Run(pos, outcome_);
            map_.reset();
        }
    } catch (const std::exception& e) {
        ErrorText = e.what();
        failed = true;
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    if (hasher_ && !failed && outcome_.status == FileStatus::Ok && !short_read && pos >= size &&
        std::chrono::steady_clock::now() - read_started >= kOverlapAfter) {
        // Read to its end, slowly enough that hashing its last bytes while the next file is
        // read gains more than the two threads' hand-over costs.
        pending_overlap_ = true;
    }
#endif
    EndFile(pos, size, failed, short_read, map_stopped, false);
}

void TReadingThread::EndFile(std::int64_t pos, std::int64_t size, bool failed, bool short_read,
                             bool map_stopped, bool given_up) {
    // Over the whole file the total grows by its size, read to the end or not.
    AddToTotal(size - pos);
    outcome_.size = size;
    outcome_.seconds = static_cast<double>(CoarseNowNs() - file_started_ns_) / 1e9;
    outcome_.slow = outcome_.slowest_seconds >= options_.slow_seconds;
    // A file whose request failed is reported, whatever stopped the job afterwards.
    bool reported = false;
    if (failed) {
        outcome_.status = FileStatus::OpenFailed;
        outcome_.message = ErrorText;
        reported = true;
    } else if (outcome_.mapped) {
        FilePos.store(outcome_.error_position, std::memory_order_relaxed);
        if (!outcome_.bad.empty()) {
            outcome_.status = FileStatus::Damaged;
        } else if (outcome_.untried.empty()) {
            outcome_.status = FileStatus::Recovered;
        } else {
            // Untried for lack of time: counted as damaged; for a stop: nothing bad found yet.
            outcome_.status = map_stopped ? FileStatus::ReadFailed : FileStatus::Damaged;
        }
        reported = true;
    } else {
        outcome_.readable_bytes = pos;
        if (short_read) {
            outcome_.status = FileStatus::ReadFailed;
            outcome_.error_position = pos;
            reported = true;
        } else if (pos < size || given_up) {
            outcome_.status = FileStatus::Aborted;  // its end was never confirmed
        }
    }
    FileSize.store(0, std::memory_order_relaxed);
#ifdef VELLUM_HAVE_CHECKSUMS
    if (hasher_) {
        // The file before this one was hashed while this one was read; its verdict first.
        FinishPending();
        if (pending_overlap_) {
            pending_overlap_ = false;
            hasher_->EndLater();
            pending_.active = true;
            pending_.notify = outcome_.slow || options_.every_outcome;  // a failed digest: below
            pending_.outcome = std::move(outcome_);
            pending_.algorithms = hash_algorithms_;
            ++FileCount;
            return;
        }
        // Read fast (from a cache), or not to its end: the digest is finished here. Not for a
        // request given up: the read left behind may still write into the hashing ring.
        digests_.clear();
        if (!given_up) {
            try {
                digests_ = hasher_->End();
            } catch (const std::exception&) {
                digests_.clear();
            }
        }
        CompareChecksum(outcome_, hash_algorithms_, digests_);
    }
#endif
    // A digest that differs reaches the view like a slow read, however fast the file was read.
    if (reported || outcome_.slow || options_.every_outcome ||
        outcome_.checksum.status == ChecksumStatus::Failed) {
        ReportFile(reported);
    }
    // Kept here, not handed to the window: a hand-off per file would cost a job of many small
    // files a good part of its time.
    // The outcome is not needed here after this: the next file starts from a fresh one.
    if (options_.result) options_.result->AddFile(std::move(outcome_));
    ++FileCount;
}

void TReadingThread::FinishPending() {
#ifdef VELLUM_HAVE_CHECKSUMS
    if (!pending_.active) return;
    pending_.active = false;
    FileOutcome& outcome = pending_.outcome;
    std::vector<std::string> digests;
    std::string failure;
    try {
        digests = hasher_->Collect();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // The crypto library failed on the file's bytes: an entry, as for a file that failed.
        outcome.status = FileStatus::OpenFailed;
        outcome.message = failure;
        Synchronize([this, &outcome, &failure] {
            ++ErrorCount;
            WriteLines(report::ErrorEntry(ErrorCount, outcome.path, outcome.size, failure));
            view_.FileFinished(outcome);
        });
    } else {
        CompareChecksum(outcome, pending_.algorithms, digests);
        if (pending_.notify || outcome.checksum.status == ChecksumStatus::Failed) {
            Synchronize([this, &outcome] { view_.FileFinished(outcome); });
        }
    }
    if (options_.result) options_.result->AddFile(std::move(outcome));
#endif
}

std::int64_t TReadingThread::ReadHashed(OpenFile& file, const std::string& path,
                                        std::uint32_t& last) {
    digests_.clear();
#ifdef VELLUM_HAVE_CHECKSUMS
    // The same reads as without checksums, into the hashing ring instead of the job's buffer.
    hash_algorithms_.clear();
    if (options_.sums) hash_algorithms_ = options_.sums->Algorithms(path);
    if (const auto write = ParseDigestAlgorithm(options_.write_algorithm)) {
        if (std::find(hash_algorithms_.begin(), hash_algorithms_.end(), *write) ==
            hash_algorithms_.end()) {
            hash_algorithms_.push_back(*write);
        }
    }
    hasher_->Begin(hash_algorithms_);
    std::int64_t pos = 0;
    std::uint32_t n = 0;
    const std::int64_t size = file.Size();
    bool told = false;
    do {
        ExpectNearEnd(size - pos, told);
        std::byte* space = hasher_->Acquire(BufferSize);
        const std::int64_t started = BeginRequest(pos);
        n = file.Read(space, BufferSize);
        NoteRequest(pos, started);
        hasher_->Submit(n);
        AddToTotal(n);
        pos += n;
        FilePos.store(pos, std::memory_order_relaxed);
    } while (n == BufferSize && !Terminated());
    last = n;
    return pos;
#else
    (void)file;
    (void)path;
    last = 0;
    return 0;
#endif
}

void TReadingThread::CompareChecksum(FileOutcome& outcome,
                                     const std::vector<DigestAlgorithm>& algorithms,
                                     const std::vector<std::string>& digests) {
#ifdef VELLUM_HAVE_CHECKSUMS
    const bool whole = outcome.status == FileStatus::Ok;
    const auto digest_of = [&](DigestAlgorithm algorithm) -> std::string {
        for (std::size_t i = 0; i < algorithms.size() && i < digests.size(); ++i) {
            if (algorithms[i] == algorithm) return digests[i];
        }
        return {};
    };
    if (const auto write = ParseDigestAlgorithm(options_.write_algorithm); write && whole) {
        outcome.written_digest = digest_of(*write);
    }
    if (options_.sums) {
        outcome.checksum = options_.sums->Compare(outcome.path, outcome.status, digest_of);
    }
#else
    (void)outcome;
    (void)algorithms;
    (void)digests;
#endif
}

void TReadingThread::ReportChecksums() {
#ifdef VELLUM_HAVE_CHECKSUMS
    Synchronize([this] {
        const ChecksumTally totals = options_.sums->Totals(Terminated(), options_.paths);
        WriteLines(report::ChecksumLines(options_.sums->manifest_name(), totals));
        for (const auto& problem : totals.problems) {
            if (problem.status == ChecksumStatus::Missing) view_.ListedFileMissing(problem.path);
        }
    });
#endif
}

std::int64_t TReadingThread::BeginRequest(std::int64_t position) {
    const std::int64_t started = CoarseNowNs();
    ReadPosition.store(position, std::memory_order_relaxed);
    ReadStartedNs.store(started, std::memory_order_relaxed);
    EnterRequest();
    return started;
}

std::uint32_t TReadingThread::TimedRead(OpenFile& file, std::int64_t position) {
    const std::int64_t started = BeginRequest(position);
    const std::uint32_t n = file.Read(Buffer, BufferSize);
    NoteRequest(position, started);
    return n;
}

std::int64_t TReadingThread::TimedReadAt(OpenFile& file, void* buffer, std::uint32_t n,
                                         std::int64_t offset) {
    const std::int64_t started = BeginRequest(offset);
    const std::int64_t got = file.ReadAt(buffer, n, offset);
    NoteRequest(offset, started);
    return got;
}

void TReadingThread::NoteRequest(std::int64_t position, std::int64_t started_ns) {
    // First: a request the window thread has given up on leaves the job's fields alone.
    LeaveRequest();
    ReadStartedNs.store(0, std::memory_order_relaxed);
    const double seconds = static_cast<double>(CoarseNowNs() - started_ns) / 1e9;
    if (seconds > outcome_.slowest_seconds) {
        outcome_.slowest_seconds = seconds;
        outcome_.slowest_position = position;
    }
}

void TReadingThread::ReportListingError(const std::string& folder, const std::string& os_error) {
    FinishPending();
    CurrentPath = folder;
    FilePos.store(0, std::memory_order_relaxed);
    ErrorText = "Cannot list folder \"" + folder + "\". " + os_error;
    ReportError();
    Synchronize([this, &folder] { view_.FolderFailed({folder, ErrorText}); });
    if (options_.result) options_.result->AddFolder({folder, ErrorText});
}

void TReadingThread::AddToTotal(std::int64_t n) {
    // Two's-complement arithmetic that wraps, so a negative n yields a limit no total stays under.
    const auto limit = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
        static_cast<std::uint64_t>(n));
    const std::int64_t total = TotalBytes.load(std::memory_order_relaxed);
    const bool overflow = total > limit;
    TotalOverflow.store(overflow, std::memory_order_relaxed);
    if (!overflow) TotalBytes.store(total + n, std::memory_order_relaxed);
}

void TReadingThread::WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) view_.AppendLine(line);
}

void TReadingThread::WriteHeader() {
    WriteLines(report::Header(report::LocalDateTimeText(std::time(nullptr))));
}

void TReadingThread::WriteElapsed() {
    view_.AppendLine(report::ElapsedLine(std::chrono::steady_clock::now() - StartTime,
                                         report::LocaleTimeSeparator()));
}

void TReadingThread::WriteDone() {
    view_.AppendLine(report::DoneLine());
}

void TReadingThread::ShowCurrentPath() {
    Synchronize([this] { view_.ShowStatus(CurrentPath); });
}

void TReadingThread::ReportFile(bool reported) {
    Synchronize([this, reported] {
        if (reported) {
            ++ErrorCount;
            WriteLines(report::ErrorEntry(ErrorCount, CurrentPath, FilePos.load(), ErrorText));
            if (outcome_.mapped) WriteLines(report::MapLines(outcome_));
        }
        view_.FileFinished(outcome_);
    });
}

void TReadingThread::ReportError() {
    Synchronize([this] {
        ++ErrorCount;
        WriteLines(report::ErrorEntry(ErrorCount, CurrentPath, FilePos.load(), ErrorText));
    });
}

void TReadingThread::ReportSummary() {
    Synchronize([this] {
        const report::Totals totals{ErrorCount, FileCount, FolderCount, TotalBytes.load(),
                                    TotalOverflow.load()};
        WriteLines(report::Summary(totals));
    });
}

void TReadingThread::ReportAborted() {
    Synchronize([this] { WriteLines(report::Aborted()); });
}

}  // namespace vellum
