#include "job/reading_thread.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "checksums/checksum_stage.h"
#include "job/damage_map.h"
#include "platform/coarse_clock.h"
#include "platform/read_buffers.h"
#include "rescue/file_copy.h"
#include "rescue/rescue_stage.h"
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
        rescue_ =
            std::make_unique<RescueStage>(options_.paths, options_.rescue_to, files_.Separator());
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
        MakeChecksumStage({options_.sums, options_.write_algorithm, options_.paths}, BufferSize,
                          {[this](FileOutcome&& outcome, bool notify, const std::string& failure) {
                               FileVerified(std::move(outcome), notify, failure);
                           },
                           [this](const std::string& manifest_name, const ChecksumTally& totals) {
                               ReportChecksums(manifest_name, totals);
                           }});
}

TReadingThread::~TReadingThread() = default;

bool TReadingThread::Stopped() const {
    return Terminated() || (rescue_ && rescue_->Failed());
}

bool TReadingThread::Hashing() const {
    return options_.sums != nullptr || !options_.write_algorithm.empty();
}

void TReadingThread::Copy(std::int64_t offset, const void* data, std::int64_t n) {
    rescue_->Good(offset, data, n);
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
    const JobStart start{options_.paths, BufferSize, options_.read_mode == ReadMode::FromMedium,
                         options_.map, std::time(nullptr)};
    for (const auto& sink : options_.sinks) sink->JobBegins(start);
    try {
        if (rescue_ && !rescue_->JobBegins()) {
            ReportRescueFailure();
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
    const ResultSummary summary = Summary();
    for (const auto& sink : options_.sinks) sink->JobEnds(summary);
}

ResultSummary TReadingThread::Summary() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - StartTime).count();
    ResultSummary summary;
    summary.files = FileCount;
    summary.folders = FolderCount;
    summary.bytes = TotalBytes.load();
    summary.bytes_overflowed = TotalOverflow.load();
    summary.errors = ErrorCount;
    summary.aborted = Terminated();
    summary.seconds = seconds;
    summary.ended = std::time(nullptr);
    summary.checksums = checksum_totals_;
    if (rescue_) summary.rescue = rescue_->Tally();
    return summary;
}

void TReadingThread::EndStoppedInRequest(std::int64_t now_ns) {
    // The request never finished: its file was being read in order, or, while its damage was
    // mapped, had failed at the position the timed file keeps. The timed file and the map stay:
    // the job thread may still be inside them, to unwind when its request returns.
    FileReading reading;
    reading.size = FileSize.load(std::memory_order_relaxed);
    reading.given_up = true;
    if (timed_) {
        timed_->EndStuckRequest(now_ns);
        reading.read = timed_->Position();
    }
    if (map_) {
        map_->Abandon(outcome_);
        reading.short_read = true;
        reading.map_stopped = true;
    }
    EndFile(reading);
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
    for (std::size_t i = 0; !Stopped() && i < count; ++i) {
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
        if (Stopped()) break;
        more = listing.Next(entry);
    }
    if (!more && !listing.Error().empty()) ReportListingError(folder, listing.Error());
}

void TReadingThread::VerifyFile(const std::string& path) {
    // A complete copy made by an earlier rescue: nothing of the file is read again. To be
    // checked against a manifest, the copy is read in the file's place.
    std::string complete_copy;
    if (rescue_) {
        complete_copy = rescue_->CompleteCopy(path, files_);
        if (!complete_copy.empty() && !Hashing()) {
            rescue_->FileSkipped();
            return;
        }
    }
    BeginFile(path);
    FileReading reading;
    std::unique_ptr<OpenFile> file;
    bool ranges_read = false;
    try {
        file = complete_copy.empty() ? files_.OpenForReading(path, options_.read_mode)
                                     : files_.OpenForReading(complete_copy, ReadMode::Cached);
        reading.size = file->Size();
        std::vector<ByteRange> ranges;
        const bool copied =
            complete_copy.empty() && rescue_ && rescue_->FileBegins(path, reading.size, ranges);
        FileOpened(*file, reading.size, ranges.empty(), copied);
        if (!ranges.empty()) {
            // The copy lacks only these ranges: the rest is not read again.
            ranges_read = true;
            reading.map_stopped = ReadRanges(reading.size, ranges);
            reading.short_read = outcome_.mapped;
            if (Hashing() && !outcome_.mapped) HashCopy(rescue_->PlaceOf(path), reading.size);
        } else {
            reading.short_read = timed_->ReadInOrder(*checksums_, Buffer, BufferSize, reading.size);
            if (options_.map && reading.short_read) reading.map_stopped = MapDamage(reading.size);
        }
    } catch (const std::exception& e) {
        ErrorText = e.what();
        reading.failed = true;
    }
    if (timed_) reading.read = timed_->Position();
    if (ranges_read && !reading.failed) {
        // The file counts whole in the job's total, as one read to its end does.
        AddToTotal(reading.size);
        reading.read = reading.size;
    }
    EndFile(reading);
    timed_.reset();
}

bool TReadingThread::ReadRanges(std::int64_t size, const std::vector<ByteRange>& ranges) {
    outcome_.error_position = size;
    bool stopped = false;
    for (const ByteRange& range : ranges) {
        if (Stopped()) {
            AddRange(outcome_.untried, range.start, range.length);
            stopped = true;
            continue;
        }
        // Whole requests from the range's start while they read; the first that fails is mapped
        // to the range's end, the map reading on after its spans as it does to a file's end.
        std::int64_t at = range.start;
        timed_->ReadOnAt(at, range.end(), Buffer, BufferSize);
        if (at >= range.end()) continue;
        if (Stopped()) {
            AddRange(outcome_.untried, at, range.end() - at);
            stopped = true;
            continue;
        }
        outcome_.error_position = std::min(outcome_.error_position, at);
        FileOutcome part;
        map_ = std::make_unique<DamageMap>(*timed_, BigBuffer, BufferSize, range.end(),
                                           options_.map_seconds);
        stopped = map_->Run(at, part) || stopped;
        map_.reset();
        outcome_.unit = part.unit;
        // The map's units may reach back before the range, into bytes the copy holds already.
        for (const ByteRange& r : part.bad) {
            const std::int64_t start = std::max(r.start, range.start);
            AddRange(outcome_.bad, start, r.end() - start);
        }
        for (const ByteRange& r : part.untried) {
            const std::int64_t start = std::max(r.start, range.start);
            AddRange(outcome_.untried, start, r.end() - start);
        }
    }
    if (outcome_.bad.empty() && outcome_.untried.empty()) {
        // Every missing byte read: the file reads whole.
        outcome_.error_position = 0;
        return stopped;
    }
    outcome_.mapped = true;
    if (outcome_.error_position == size) outcome_.error_position = outcome_.untried.front().start;
    std::int64_t readable = size;
    for (const ByteRange& r : outcome_.bad) readable -= r.length;
    for (const ByteRange& r : outcome_.untried) readable -= r.length;
    outcome_.readable_bytes = readable;
    return stopped;
}

void TReadingThread::HashCopy(const std::string& copy, std::int64_t size) {
    const std::unique_ptr<OpenFile> whole = files_.OpenForReading(copy, ReadMode::Cached);
    checksums_->FileBegins(CurrentPath, size);
    RequestControl& control = *this;
    TimedFile timed(*whole, *this, control);
    const std::int64_t before = TotalBytes.load(std::memory_order_relaxed);
    timed.ReadInOrder(*checksums_, Buffer, BufferSize, size);
    // The copy's bytes are no reads of the medium.
    TotalBytes.store(before, std::memory_order_relaxed);
}

void TReadingThread::BeginFile(const std::string& path) {
    ErrorText.clear();
    CurrentPath = path;
    FileSize.store(0, std::memory_order_relaxed);
    FilePos.store(0, std::memory_order_relaxed);
    ShowCurrentPath();
    outcome_ = FileOutcome{};
    outcome_.path = path;
    map_.reset();
    file_started_ns_ = CoarseNowNs();
}

void TReadingThread::FileOpened(OpenFile& file, std::int64_t size, bool hashed, bool copied) {
    FileSize.store(size, std::memory_order_relaxed);
    if (hashed) checksums_->FileBegins(CurrentPath, size);
    RequestControl& control = *this;
    ReadCopy* copy = copied ? this : nullptr;
    timed_ = std::make_unique<TimedFile>(file, *this, control, copy);
}

bool TReadingThread::MapDamage(std::int64_t size) {
    outcome_.error_position = timed_->Position();
    // Mapping gives up at once when the stop came with the failed request: the rest of the file
    // is then not tried, and the entry says so.
    map_ = std::make_unique<DamageMap>(*timed_, BigBuffer, BufferSize, size, options_.map_seconds);
    const bool stopped = map_->Run(outcome_.error_position, outcome_);
    map_.reset();
    return stopped;
}

void TReadingThread::EndFile(const FileReading& reading) {
    // Over the whole file the total grows by its size, read to the end or not.
    AddToTotal(reading.size - reading.read);
    outcome_.size = reading.size;
    outcome_.seconds = static_cast<double>(CoarseNowNs() - file_started_ns_) / 1e9;
    if (timed_) {
        outcome_.slowest_seconds = timed_->SlowestSeconds();
        outcome_.slowest_position = timed_->SlowestPosition();
    }
    outcome_.slow = outcome_.slowest_seconds >= options_.slow_seconds;
    const FileVerdict verdict = JudgeFile(reading, outcome_);
    outcome_.status = verdict.status;
    if (reading.failed) {
        outcome_.message = ErrorText;
    } else if (outcome_.mapped) {
        FilePos.store(outcome_.error_position, std::memory_order_relaxed);
    } else {
        outcome_.readable_bytes = reading.read;
        if (reading.short_read) outcome_.error_position = reading.read;
    }
    const bool reported = verdict.reported;
    FileSize.store(0, std::memory_order_relaxed);
    if (rescue_) {
        rescue_->FileEnds(outcome_);
        if (rescue_->Failed()) ReportRescueFailure();
    }
    // A request given up may still write into the space the checksum stage gave it.
    if (reading.given_up) checksums_->RequestAbandoned();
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
    // To the sinks here, not through the window: a hand-off per file would cost a job of many
    // small files a good part of its time.
    FileDone(outcome_);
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
    FileDone(outcome);
}

void TReadingThread::FileDone(const FileOutcome& outcome) {
    for (const auto& sink : options_.sinks) sink->FileDone(outcome);
}

void TReadingThread::ReportChecksums(const std::string& manifest_name,
                                     const ChecksumTally& totals) {
    checksum_totals_ = ResultChecksums{manifest_name, totals};
    Synchronize([this, &manifest_name, &totals] {
        WriteLines(report::ChecksumLines(manifest_name, totals, files_.Separator()));
        for (const auto& problem : totals.problems) {
            if (problem.status == ChecksumStatus::Missing) view_.ListedFileMissing(problem.path);
        }
    });
}

std::int64_t TReadingThread::NowNs() const {
    return CoarseNowNs();
}

void TReadingThread::ReportListingError(const std::string& folder, const std::string& os_error) {
    checksums_->FlushVerdicts();
    CurrentPath = folder;
    FilePos.store(0, std::memory_order_relaxed);
    ErrorText = "Cannot list folder \"" + folder + "\". " + os_error;
    ReportError();
    Synchronize([this, &folder] { view_.FolderFailed({folder, ErrorText}); });
    for (const auto& sink : options_.sinks) sink->FolderFailed({folder, ErrorText});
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

void TReadingThread::WriteEnd() {
    WriteElapsed();
    Paths.reset();
    WriteDone();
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
