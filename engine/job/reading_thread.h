#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handoff/job_thread.h"
#include "job/job_options.h"
#include "platform/file_services.h"
#include "results/report_view.h"

namespace vellum {

class DamageMap;
class ChecksumStage;
class RescueStage;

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

    // What the job was given (a rescue with map mode set).
    const JobOptions& Options() const { return options_; }

    // A rescue job's copying stage; null for a job that copies nothing. For the front end once
    // the job has ended (its tally for the result's summary).
    const RescueStage* Rescue() const { return rescue_.get(); }

    // How long after a stop request the window thread waits for a request under way before it
    // gives up on it. Short enough that the job ends within 2 s of the request even though the
    // window's timer sees the stop up to a tick late.
    static constexpr std::int64_t kGiveUpAfterNs = 1'250'000'000;

    // Called by the window thread's timer with the time (CoarseNowNs). Once a stop was requested
    // and the job's request has then been under way kGiveUpAfterNs or more, gives up waiting for
    // it: on Windows it is first cancelled (CancelSynchronousIo), and the job then usually ends
    // by itself; otherwise (or at a later tick, if the cancelled request still does not return)
    // the job is abandoned in it and ended here, on the window thread: the current file's
    // outcome (stopped; or as far as it was found, when a request of it had already failed),
    // the pending checksum verdict, the summary, the checksum lines, "Aborted by user !", the
    // result's last lines; then the end-of-thread handler is posted as for a job that ended.
    // Returns whether it ended the job. The abandoned job's thread is left blocked; the front end
    // releases the job with JobThread::Release, never by deleting it.
    bool GiveUpStuckRequest(std::int64_t now_ns);

protected:
    void Execute() override;

private:
    void ProcessPaths();
    void ScanFolder(std::string folder);
    void VerifyFile(const std::string& path);
    // Reads the opened file in order from its start, mapping its damage in map mode: pos, the
    // bytes read in order; short_read, a request failed; map_stopped, a stop ended the map.
    void ReadInOrder(OpenFile& file, std::int64_t size, std::int64_t& pos, bool& short_read,
                     bool& map_stopped);
    // A rescue's later pass over a file whose copy is partial: reads only ranges (at offsets, in
    // whole requests, a failed span mapped inside its range) into outcome_'s map fields. Returns
    // whether a stop ended it.
    bool ReadRanges(OpenFile& file, std::int64_t size, const std::vector<ByteRange>& ranges);
    // The user asked for a stop, or a rescue's write error stopped the job.
    bool Stopping() const;
    // Digests are made of the files read.
    bool Hashing() const;
    // What follows a file's reads, on the job thread or, for a job abandoned (given_up) in one
    // of the file's requests, on the window thread: the outcome, the entry, the checksum, the
    // counts. pos: bytes read in order (the first failed request's start when short_read).
    void EndFile(std::int64_t pos, std::int64_t size, bool failed, bool short_read,
                 bool map_stopped, bool given_up);
    // Ends a job stopped inside a request that did not return (at now_ns, which makes it the
    // file's slowest): the current file, then what the body does after its paths.
    void EndStoppedInRequest(std::int64_t now_ns);
    void EndJob();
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
    void ReportRescueFailure();

    void WriteLines(const std::vector<std::string>& lines);

    const JobOptions options_;
    FileOutcome outcome_;                       // of the file being read
    std::unique_ptr<ChecksumStage> checksums_;  // does nothing unless checksums are made
    std::unique_ptr<RescueStage> rescue_;       // a rescue's copies; null without one
    // The current file's damage map while it is made; a member, so that a job given up in one
    // of its requests can be ended with the ranges found so far.
    std::unique_ptr<DamageMap> map_;
    std::int64_t file_started_ns_ = 0;  // CoarseNowNs when the current file began
    std::int64_t stop_seen_ns_ = 0;     // window thread: when its timer first saw the stop
    bool cancel_sent_ = false;          // window thread: CancelRequest was tried
    bool rescue_failure_reported_ = false;
    bool copy_writes_ = true;  // reads go into the rescue's copy (not while a copy is hashed)
    ReportView& view_;
    FileServices& files_;
};

}  // namespace vellum
