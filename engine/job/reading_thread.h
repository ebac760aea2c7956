#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handoff/job_thread.h"
#include "job/job_options.h"
#include "job/timed_file.h"
#include "platform/file_services.h"
#include "results/file_outcome.h"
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
// its end-of-thread handler writes the closing lines (WriteEnd). Each file's and folder's outcome
// and the summary go to the sinks the options name, and nowhere else. Every line of the
// report is worded and written here; the front ends only show them. While the body runs, the job
// thread alone writes the fields; the window thread may read the four atomic counters at any
// time, and everything else only inside a notification or after the end-of-thread handler has
// been called.
class TReadingThread : public JobThread,
                       public ReadProgress,
                       private RequestControl,
                       private ReadCopy {
public:
    TReadingThread(WindowThread& window, ReportView& view, const JobOptions& options,
                   FileServices& files = PlatformFileServices());
    ~TReadingThread() override;

    // The counters the window polls (FileSize, FilePos, TotalBytes, TotalOverflow, the request
    // in progress) are the ReadProgress this job is; its reads keep them through a TimedFile.
    std::chrono::steady_clock::time_point StartTime{};  // when the body began (monotonic)
    std::int64_t FileCount = 0;                         // files attempted, whatever their outcome
    std::int64_t FolderCount = 0;                       // folders entered
    std::string CurrentPath;                            // full path of the file being read
    std::uint32_t BufferSize = 0;                       // bytes asked for by each read
    void* Buffer = nullptr;                             // SmallBuffer or BigBuffer
    std::string ErrorText;                            // failure of the current file; empty if none
    std::int64_t ErrorCount = 0;                      // error entries written so far
    std::unique_ptr<std::vector<std::string>> Paths;  // top-level paths, in order

    // The report's opening and closing lines, written to the view on the window thread: the
    // header (with the current local date and time) before Start, and in every front end's
    // end-of-thread handler the end of the job: the elapsed time since StartTime, the paths
    // released, then the last line.
    void WriteHeader();
    void WriteEnd();

    // What the job was given (for a rescue, with map mode set).
    const JobOptions& Options() const { return options_; }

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
    // One file: shown, opened, read in order, its damage mapped where a request failed (in map
    // mode), ended.
    void VerifyFile(const std::string& path);
    void BeginFile(const std::string& path);
    // The file opened with size: its size shown, the checksum stage told, its requests timed
    // from here.
    // hashed: its bytes go to the checksum stage; copied: to the rescue's copy.
    void FileOpened(OpenFile& file, std::int64_t size, bool hashed, bool copied);
    // A rescue's later pass over a file whose copy is partial: reads only ranges (at offsets, in
    // whole requests, a failed span mapped inside its range) into outcome_'s map fields. Returns
    // whether a stop ended it.
    bool ReadRanges(std::int64_t size, const std::vector<ByteRange>& ranges);
    // A copy just completed by ReadRanges, read for its digest as the file's bytes.
    void HashCopy(const std::string& copy, std::int64_t size);
    // Digests are made of the files read.
    bool Hashing() const;
    // Once: the write error that stopped the rescue, as an entry of the copy being written.
    void ReportRescueFailure();
    // Maps the damage of the current file after a request failed at its position; returns
    // whether a stop ended the mapping.
    bool MapDamage(std::int64_t size);
    // What follows a file's reads, on the job thread or, for a job abandoned (given_up) in one
    // of the file's requests, on the window thread: the outcome, the entry, the checksum, the
    // counts.
    void EndFile(const FileReading& reading);
    // Ends a job stopped inside a request that did not return (at now_ns, which makes it the
    // file's slowest): the current file, then what the body does after its paths.
    void EndStoppedInRequest(std::int64_t now_ns);
    void EndJob();
    // The summary the sinks get at the job's end.
    ResultSummary Summary() const;
    // A finished file's outcome, with its checksum verdict, to the sinks.
    void FileDone(const FileOutcome& outcome);
    void ReportListingError(const std::string& folder, const std::string& os_error);
    // The job as its file's requests see it.
    // A stop asked for, or a rescue's write error.
    bool Stopped() const override;
    std::int64_t NowNs() const override;
    void RequestBegins() override { EnterRequest(); }
    void RequestEnds() override { LeaveRequest(); }
    void NotificationNear() override { ExpectSynchronize(); }
    // A good read's bytes, for the rescue's copy.
    void Copy(std::int64_t offset, const void* data, std::int64_t n) override;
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
    void WriteElapsed();
    void WriteDone();

    const JobOptions options_;
    FileOutcome outcome_;                             // of the file being read
    std::optional<ResultChecksums> checksum_totals_;  // from the checksum stage at the end
    std::unique_ptr<ChecksumStage> checksums_;        // does nothing unless checksums are made
    std::unique_ptr<RescueStage> rescue_;             // a rescue's copies; null without one
    bool rescue_failure_reported_ = false;
    // The current file's requests while it is open, and its damage map while it is made;
    // members, so that a job given up in one of its requests can be ended with what they found.
    std::unique_ptr<TimedFile> timed_;
    std::unique_ptr<DamageMap> map_;
    std::int64_t file_started_ns_ = 0;  // CoarseNowNs when the current file began
    std::int64_t stop_seen_ns_ = 0;     // window thread: when its timer first saw the stop
    bool cancel_sent_ = false;          // window thread: CancelRequest was tried
    ReportView& view_;
    FileServices& files_;
};

}  // namespace vellum
