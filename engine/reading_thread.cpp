#include "reading_thread.h"

#include <ctime>
#include <limits>

#include "read_buffers.h"
#include "report.h"

namespace vellum {

TReadingThread::TReadingThread(WindowThread& window, ReportView& view, const JobOptions& options,
                               FileServices& files)
    : JobThread(window), read_mode_(options.read_mode), view_(view), files_(files) {
    Paths = std::make_unique<std::vector<std::string>>(options.paths);
    FileSize.store(0, std::memory_order_relaxed);
    if (options.big_buffer) {
        Buffer = BigBuffer;
        BufferSize = kBigBufferSize;
    } else {
        Buffer = SmallBuffer;
        BufferSize = kSmallBufferSize;
    }
}

TReadingThread::~TReadingThread() = default;

void TReadingThread::Execute() {
    FileCount = 0;
    FolderCount = 0;
    TotalBytes.store(0, std::memory_order_relaxed);
    TotalOverflow.store(false, std::memory_order_relaxed);
    StartTime = std::chrono::steady_clock::now();
    ErrorCount = 0;
    ProcessPaths();
    if (Terminated()) ReportAborted();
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
            case EntryKind::DanglingLink:
                VerifyFile(prefix + entry.name);
                break;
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

    // pos mirrors FilePos, which only this thread writes; the window reads the atomic.
    std::int64_t pos = 0;
    std::int64_t size = 0;
    bool failed = true;
    try {
        const std::unique_ptr<OpenFile> file = files_.OpenForReading(path, read_mode_);
        size = file->Size();
        FileSize.store(size, std::memory_order_relaxed);
        std::uint32_t n = file->Read(Buffer, BufferSize);
        pos += n;
        FilePos.store(pos, std::memory_order_relaxed);
        AddToTotal(n);
        while (n == BufferSize && !Terminated()) {
            n = file->Read(Buffer, BufferSize);
            AddToTotal(n);
            pos += n;
            FilePos.store(pos, std::memory_order_relaxed);
        }
        failed = false;
    } catch (const std::exception& e) {
        ErrorText = e.what();
        failed = true;
    }
    // Over the whole file the total grows by its size, read to the end or not.
    AddToTotal(size - pos);
    const bool reported = failed || (pos < size && !Terminated());
    FileSize.store(0, std::memory_order_relaxed);
    if (reported) ReportError();
    ++FileCount;
}

void TReadingThread::ReportListingError(const std::string& folder, const std::string& os_error) {
    CurrentPath = folder;
    FilePos.store(0, std::memory_order_relaxed);
    ErrorText = "Cannot list folder \"" + folder + "\". " + os_error;
    ReportError();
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
