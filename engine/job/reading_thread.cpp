#include "job/reading_thread.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <limits>

#include "checksums/checksum_stage.h"
#include "job/damage_map.h"
#include "platform/coarse_clock.h"
#include "platform/read_buffers.h"
#include "rescue/rescue_stage.h"
#include "results/job_result.h"
#include "results/report.h"

namespace vellum {

namespace {

// A rescue maps the damage it meets: the bytes of a damaged file after a bad range are worth
// copying as much as those before it.
JobOptions WithRescueMapping(JobOptions options) {
    if (!options.rescue_to.empty()) options.map = true;
    return options;
}

}  // namespace

TReadingThread::TReadingThread(WindowThread& window, ReportView& view, const JobOptions& options,
                               FileServices& files)
    : JobThread(window), options_(WithRescueMapping(options)), view_(view), files_(files) {
    if (!options_.rescue_to.empty()) {
        rescue_ = std::make_unique<RescueStage>(options_, files_.Separator());
    }
    Paths = std::make_unique<std::vector<std::string>>(options.paths);
    FileSize.store(0, std::memory_order_relaxed);
    if (options.big_buffer) {
        Buffer = BigBuffer;
        BufferSize = kBigBufferSize;
    } else {
        Buffer = SmallBuffer;
        BufferSize = kSmallBufferSize;
    }
    checksums_ =
        MakeChecksumStage(options_, BufferSize,
                          {[this](FileOutcome&& outcome, bool notify, const std::string& failure) {
                               FileVerified(std::move(outcome), notify, failure);
                           },
                           [this](const std::string& manifest_name, const ChecksumTally& totals) {
                               ReportChecksums(manifest_name, totals);
                           }});
}

TReadingThread::~TReadingThread() = default;

bool TReadingThread::Hashing() const {
    return options_.sums != nullptr || !options_.write_algorithm.empty();
}

bool TReadingThread::Stopping() const {
    return Terminated() || (rescue_ && rescue_->Failed());
}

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
        if (rescue_ && !rescue_->JobBegins()) {
            ReportRescueFailure();
            checksums_->FlushVerdicts();
            ReportSummary();
        } else {
            ProcessPaths();
        }
    } catch (const RequestCancelled&) {
        EndStoppedInRequest(CoarseNowNs());
        return;
    }
    EndJob();
}

void TReadingThread::EndJob() {
    checksums_->JobEnds(Terminated());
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
    checksums_->FlushVerdicts();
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
    for (std::size_t i = 0; !Stopping() && i < count; ++i) {
        const std::string& path = (*Paths)[i];
        if (files_.FileExists(path)) {
            VerifyFile(path);
        } else if (files_.FolderExists(path)) {
            ScanFolder(path);
        }
        // Anything else (vanished, not a file-system object, a special file) is skipped.
    }
    checksums_->FlushVerdicts();
    ReportSummary();
}

void TReadingThread::ScanFolder(std::string folder) {
    ++FolderCount;
    if (rescue_) rescue_->FolderBegins(folder);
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
        if (Stopping()) break;
        more = listing.Next(entry);
    }
    if (!more && !listing.Error().empty()) ReportListingError(folder, listing.Error());
}

void TReadingThread::VerifyFile(const std::string& path) {
    // A complete copy made by an earlier rescue: nothing of this file is read again. To be
    // checked against a manifest, the copy is read in its place.
    std::string copy;
    if (rescue_) {
        copy = rescue_->CompleteCopy(path, files_);
        if (!copy.empty() && !Hashing()) {
            rescue_->FileSkipped();
            return;
        }
    }
    ErrorText.clear();
    CurrentPath = path;
    FileSize.store(0, std::memory_order_relaxed);
    FilePos.store(0, std::memory_order_relaxed);
    ShowCurrentPath();

    outcome_ = FileOutcome{};
    outcome_.path = path;
    map_.reset();
    file_started_ns_ = CoarseNowNs();
    // pos mirrors FilePos, which only this thread writes; the window reads the atomic.
    std::int64_t pos = 0;
    std::int64_t size = 0;
    bool failed = true;
    bool short_read = false;  // a request came back short of the file's end: it failed
    bool map_stopped = false;
    try {
        const std::unique_ptr<OpenFile> file = copy.empty()
                                                   ? files_.OpenForReading(path, options_.read_mode)
                                                   : files_.OpenForReading(copy, ReadMode::Cached);
        size = file->Size();
        FileSize.store(size, std::memory_order_relaxed);
        std::vector<ByteRange> ranges;
        if (copy.empty() && rescue_ && rescue_->FileBegins(path, size, ranges) && !ranges.empty()) {
            // The copy lacks only these ranges: the rest is not read again. The file counts
            // whole in the job's total, as one read to its end does.
            map_stopped = ReadRanges(*file, size, ranges);
            AddToTotal(size);
            pos = size;
            failed = false;
            if (Hashing() && outcome_.bad.empty() && outcome_.untried.empty() && !Stopping()) {
                // Complete now: its digest from the copy, which holds every byte.
                const std::string place = rescue_->PlaceOf(path);
                const std::unique_ptr<OpenFile> whole =
                    files_.OpenForReading(place, ReadMode::Cached);
                checksums_->FileBegins(path, size);
                std::int64_t hashed = 0;
                bool short_hash = false;
                bool unused = false;
                copy_writes_ = false;
                ReadInOrder(*whole, size, hashed, short_hash, unused);
                copy_writes_ = true;
                TotalBytes.fetch_sub(hashed, std::memory_order_relaxed);
            }
        } else {
            checksums_->FileBegins(path, size);
            ReadInOrder(*file, size, pos, short_read, map_stopped);
            failed = false;
        }
    } catch (const std::exception& e) {
        ErrorText = e.what();
        failed = true;
    }
    EndFile(pos, size, failed, short_read, map_stopped, false);
}

void TReadingThread::ReadInOrder(OpenFile& file, std::int64_t size, std::int64_t& pos,
                                 bool& short_read, bool& map_stopped) {
    bool told = false;
    ExpectNearEnd(size - pos, told);
    std::uint32_t n = TimedRead(file, pos);
    pos += n;
    FilePos.store(pos, std::memory_order_relaxed);
    AddToTotal(n);
    while (n == BufferSize && !Stopping()) {
        ExpectNearEnd(size - pos, told);
        n = TimedRead(file, pos);
        AddToTotal(n);
        pos += n;
        FilePos.store(pos, std::memory_order_relaxed);
    }
    // A loop that ended on a stop poll ended on a full request.
    short_read = n < BufferSize && pos < size;
    if (options_.map && short_read) {
        outcome_.error_position = pos;
        // Mapping gives up at once when the stop came with the failed request: the rest of
        // the file is then not tried, and the entry says so.
        map_ = std::make_unique<DamageMap>(
            file, BigBuffer, BufferSize, size, options_.map_seconds,
            DamageMap::Hooks{
                [this] { return Stopping(); },
                [this, &file](void* buffer, std::uint32_t length, std::int64_t offset) {
                    return TimedReadAt(file, buffer, length, offset);
                },
                [this](std::int64_t at) { FilePos.store(at, std::memory_order_relaxed); },
                [] { return CoarseNowNs(); }});
        map_stopped = map_->Run(pos, outcome_);
        map_.reset();
    }
}

bool TReadingThread::ReadRanges(OpenFile& file, std::int64_t size,
                                const std::vector<ByteRange>& ranges) {
    outcome_.error_position = size;
    std::int64_t readable = size;
    bool stopped = false;
    for (const ByteRange& range : ranges) {
        if (Stopping()) {
            AddRange(outcome_.untried, range.start, range.length);
            readable -= range.length;
            stopped = true;
            continue;
        }
        // Whole requests from the range's start while they read; the first that fails is mapped
        // to the range's end, the map reading on after its spans as it does to a file's end.
        std::int64_t at = range.start;
        bool failed_here = false;
        while (at < range.end() && !Stopping()) {
            // Whole pages asked for, as reads that bypass the cache need, once a map made the
            // file's reads do so; the bytes past the range are the file's own.
            const std::int64_t want = std::min<std::int64_t>(BufferSize, range.end() - at);
            const auto n = static_cast<std::uint32_t>(
                std::min<std::int64_t>(BufferSize, (want + 4095) / 4096 * 4096));
            const std::int64_t got = TimedReadAt(file, Buffer, n, at);
            if (got < want && at + got < size) {
                failed_here = true;
                break;
            }
            at += want;
            FilePos.store(at, std::memory_order_relaxed);
        }
        if (failed_here) {
            outcome_.error_position = std::min(outcome_.error_position, at);
            FileOutcome part;
            map_ = std::make_unique<DamageMap>(
                file, BigBuffer, BufferSize, range.end(), options_.map_seconds,
                DamageMap::Hooks{
                    [this] { return Stopping(); },
                    [this, &file](void* buffer, std::uint32_t length, std::int64_t offset) {
                        return TimedReadAt(file, buffer, length, offset);
                    },
                    [this](std::int64_t position) {
                        FilePos.store(position, std::memory_order_relaxed);
                    },
                    [] { return CoarseNowNs(); }});
            stopped = map_->Run(at, part) || stopped;
            map_.reset();
            outcome_.mapped = true;
            outcome_.unit = part.unit;
            for (const ByteRange& r : part.bad) {
                AddRange(outcome_.bad, std::max(r.start, range.start),
                         r.end() - std::max(r.start, range.start));
            }
            for (const ByteRange& r : part.untried) {
                AddRange(outcome_.untried, std::max(r.start, range.start),
                         r.end() - std::max(r.start, range.start));
            }
        } else if (at < range.end()) {
            AddRange(outcome_.untried, at, range.end() - at);
            stopped = true;
        }
    }
    for (const ByteRange& r : outcome_.bad) readable -= r.length;
    for (const ByteRange& r : outcome_.untried) readable -= r.length;
    outcome_.readable_bytes = readable;
    if (outcome_.bad.empty() && outcome_.untried.empty()) {
        // Every missing byte read: the file reads whole, as for a plain read.
        outcome_.mapped = false;
        outcome_.error_position = 0;
    } else {
        outcome_.mapped = true;
        if (outcome_.error_position == size)
            outcome_.error_position = outcome_.untried.front().start;
    }
    return stopped;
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
    if (rescue_) {
        rescue_->FileEnds(outcome_);
        if (rescue_->Failed()) ReportRescueFailure();
    }
    // A request given up may still write into the space the checksum stage gave it.
    if (given_up) checksums_->RequestAbandoned();
    // Read to its end without an entry: the checksum stage may keep it until its digest is made
    // and hand it on in its turn.
    if (checksums_->FileEnds(outcome_, reported, outcome_.slow || options_.every_outcome)) {
        ++FileCount;
        return;
    }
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

void TReadingThread::FileVerified(FileOutcome&& outcome, bool notify, const std::string& failure) {
    if (!failure.empty()) {
        // No digest could be made of the file's bytes: an entry, as for a file that failed.
        Synchronize([this, &outcome, &failure] {
            ++ErrorCount;
            WriteLines(report::ErrorEntry(ErrorCount, outcome.path, outcome.size, failure));
            view_.FileFinished(outcome);
        });
    } else if (notify || outcome.checksum.status == ChecksumStatus::Failed) {
        Synchronize([this, &outcome] { view_.FileFinished(outcome); });
    }
    if (options_.result) options_.result->AddFile(std::move(outcome));
}

void TReadingThread::ReportChecksums(const std::string& manifest_name,
                                     const ChecksumTally& totals) {
    Synchronize([this, &manifest_name, &totals] {
        WriteLines(report::ChecksumLines(manifest_name, totals, files_.Separator()));
        for (const auto& problem : totals.problems) {
            if (problem.status == ChecksumStatus::Missing) view_.ListedFileMissing(problem.path);
        }
    });
}

std::int64_t TReadingThread::BeginRequest(std::int64_t position) {
    const std::int64_t started = CoarseNowNs();
    ReadPosition.store(position, std::memory_order_relaxed);
    ReadStartedNs.store(started, std::memory_order_relaxed);
    EnterRequest();
    return started;
}

std::uint32_t TReadingThread::TimedRead(OpenFile& file, std::int64_t position) {
    void* space = checksums_->RequestBuffer(Buffer, BufferSize);
    const std::int64_t started = BeginRequest(position);
    const std::uint32_t n = file.Read(space, BufferSize);
    NoteRequest(position, started);
    if (rescue_ && copy_writes_) rescue_->Good(position, space, n);
    checksums_->RequestDone(n);
    return n;
}

std::int64_t TReadingThread::TimedReadAt(OpenFile& file, void* buffer, std::uint32_t n,
                                         std::int64_t offset) {
    const std::int64_t started = BeginRequest(offset);
    const std::int64_t got = file.ReadAt(buffer, n, offset);
    NoteRequest(offset, started);
    if (rescue_ && got > 0) rescue_->Good(offset, buffer, got);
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
    checksums_->FlushVerdicts();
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
        if (rescue_) WriteLines(report::RescueLines(rescue_->Tally()));
    });
}

void TReadingThread::ReportRescueFailure() {
    // Once: the write error that stopped the rescue, as an entry of the copy it was writing.
    if (rescue_failure_reported_) return;
    rescue_failure_reported_ = true;
    checksums_->FlushVerdicts();
    const std::string path = rescue_->FailedCopy();
    const std::int64_t position = rescue_->FailedPosition();
    const std::string message = rescue_->Tally().failure;
    Synchronize([this, &path, position, &message] {
        ++ErrorCount;
        WriteLines(report::ErrorEntry(ErrorCount, path, position, message));
    });
}

void TReadingThread::ReportAborted() {
    Synchronize([this] { WriteLines(report::Aborted()); });
}

}  // namespace vellum
