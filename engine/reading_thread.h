#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_services.h"
#include "job_options.h"
#include "job_thread.h"
#include "report_view.h"

namespace vellum {

class ChecksumStage;

// The reading job: reads every byte of every listed file and of every file below every listed
// folder, strictly sequentially, counts files, folders and bytes, and reports each file that
// cannot be opened or whose reading ends early.
//
// The constructor fills the job in from its options (Paths, Buffer, BufferSize, the read mode).
// The window thread sets OnTerminate, writes the report's header (WriteHeader) and calls Start;
// its end-of-thread handler writes the closing lines (WriteElapsed, WriteDone). Every line of the
// report is worded and written here; the front ends only show them. While the body runs, the job
// thread alone writes the fields; the window thread may read the four atomic counters at any
// time, and everything else only inside a notification or after the end-of-thread handler has
// been called.
class TReadingThread : public JobThread {
public:
    TReadingThread(WindowThread& window, ReportView& view, const JobOptions& options,
                   FileServices& files = PlatformFileServices());
    ~TReadingThread() override;

    std::chrono::steady_clock::time_point StartTime{};  // when the body began (monotonic)
    std::atomic<std::int64_t> FileSize{0};    // size of the file being read; 0 between files
    std::atomic<std::int64_t> FilePos{0};     // bytes read of the current file
    std::atomic<std::int64_t> TotalBytes{0};  // running total, kept by AddToTotal
    std::atomic<bool> TotalOverflow{false};   // the latest AddToTotal refused its addition
    std::int64_t FileCount = 0;               // files attempted, whatever their outcome
    std::int64_t FolderCount = 0;             // folders entered
    std::string CurrentPath;                  // full path of the file being read
    std::uint32_t BufferSize = 0;             // bytes asked for by each read
    void* Buffer = nullptr;                   // SmallBuffer or BigBuffer
    std::string ErrorText;                    // failure of the current file; empty if none
    std::int64_t ErrorCount = 0;              // error entries written so far
    std::unique_ptr<std::vector<std::string>> Paths;  // top-level paths, in order

    // The request in progress, for a front end's timer to tell a read that waits long (a drive
    // retrying a sector): when it began (CoarseNowNs), 0 while no request is under way, and its
    // position in the current file.
    std::atomic<std::int64_t> ReadStartedNs{0};
    std::atomic<std::int64_t> ReadPosition{0};

    // Adds n to TotalBytes unless the sum would pass the largest signed 64-bit value; a negative
    // n is always refused. Sets TotalOverflow to whether it refused.
    void AddToTotal(std::int64_t n);

    // The report's opening and closing lines, written to the view on the window thread: the
    // header (with the current local date and time) before Start, and in the end-of-thread
    // handler the elapsed time since StartTime, then the last line.
    void WriteHeader();
    void WriteElapsed();
    void WriteDone();

    // What the job was given.
    const JobOptions& Options() const { return options_; }

protected:
    void Execute() override;

private:
    void ProcessPaths();
    void ScanFolder(std::string folder);
    void VerifyFile(const std::string& path);
    void ReportListingError(const std::string& folder, const std::string& os_error);
    // One request, timed: publishes it as the request in progress and keeps the file's slowest.
    std::uint32_t TimedRead(OpenFile& file, std::int64_t position);
    std::int64_t TimedReadAt(OpenFile& file, void* buffer, std::uint32_t n, std::int64_t offset);
    // Publishes a request at position as the one in progress; returns when it began.
    std::int64_t BeginRequest(std::int64_t position);
    // Ends the request begun at started_ns, keeping the file's slowest.
    void NoteRequest(std::int64_t position, std::int64_t started_ns);
    // Called before each read of a file with the bytes still to read: tells the window thread
    // once (told) that the next notification is near (ExpectSynchronize), before the last read
    // and at least about three small reads ahead, which from a cache is about as long as a
    // sleeping window thread takes to wake.
    void ExpectNearEnd(std::int64_t remaining, bool& told) {
        constexpr std::int64_t kSmallReadsAhead = 12 * 1024;
        if (told || remaining > std::max<std::int64_t>(BufferSize, kSmallReadsAhead)) return;
        told = true;
        ExpectSynchronize();
    }
    // Hands the finished file's outcome to the view, with its entry when it is reported.
    void ReportFile(bool reported);
    // Checksums: a file the checksum stage kept, with its verdict, in the order files were
    // read (as its sink's verified); and the totals at the job's end.
    void FileVerified(FileOutcome&& outcome, bool notify, const std::string& failure);
    void ReportChecksums(const std::string& manifest_name, const ChecksumTally& totals);
    bool Skipped(const std::string& path) const;

    // Notifications, each run on the window thread while this thread waits.
    void ShowCurrentPath();
    void ReportError();
    void ReportSummary();
    void ReportAborted();

    void WriteLines(const std::vector<std::string>& lines);

    const JobOptions options_;
    FileOutcome outcome_;                       // of the file being read
    std::unique_ptr<ChecksumStage> checksums_;  // does nothing unless checksums are made
    ReportView& view_;
    FileServices& files_;
};

}  // namespace vellum
