#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "job/job_options.h"
#include "job/speed_meter.h"
#include "platform/file_services.h"
#include "results/job_result.h"

namespace vellum {
class JobSizeCounter;
class TReadingThread;
struct FileOutcome;
}  // namespace vellum

namespace vellum::frontend {

// What each of the whole job's numbers is, for the labels' tooltips in both windows.
inline constexpr const char* kJobBarHint =
    "The whole job: bytes read of its size (\"+\" while it is still being counted)";
inline constexpr const char* kJobFilesHint = "Files begun of the job's files";
inline constexpr const char* kElapsedHint = "Time elapsed";
inline constexpr const char* kSpeedHint = "Read speed over the last few seconds";
inline constexpr const char* kTimeLeftHint =
    "Time left at the current speed, once the job's size is known";
inline constexpr const char* kFileBarHint = "Position in the file being read";
inline constexpr const char* kFilePositionHint = "Bytes read of the file being read";
inline constexpr const char* kJobBytesHint =
    "Bytes of the job so far (a file counts whole once it is done)";

// The whole job's progress as both windows show it: the bytes read of the job's size, the files
// begun of its files, the time elapsed, the read speed and the time left. The job's size is
// counted ahead by a second thread (JobSizeCounter); until it has been counted to the end the
// numbers say "+" after it and the bar stays empty. The speed (smoothed over a few seconds) and
// the time left come from a speed meter fed at each tick of the window's timer from the job's
// published counters, never from a notification per read. Window thread only.
class JobFigures {
public:
    // The figures as a window shows them.
    struct Texts {
        bool counted = false;  // the job's size is known
        int permille = 0;      // the bar: bytes read of the size, in thousandths; 0 until counted
        std::string bytes;     // "1.20/2.93 GB", with "+" after the size until counted
        std::string files;     // "12 of 40 files", "12 of 40+ files"
        std::string elapsed;   // "0:42"
        std::string speed;     // "37.2 MB/s", empty for the first few ticks
        std::string left;      // "0:42 left", empty unless the size is known and the speed steady
        // The bar's text where the bar draws none of its own: "41%  1.20/2.93 GB" once counted.
        std::string BarText() const;
    };

    JobFigures();
    ~JobFigures();

    // A job over options begins now: counting its size (with files) starts, the figures and the
    // curve are emptied.
    void Start(const JobOptions& options, FileServices& files = PlatformFileServices());

    // From the job's notifications (the job waits meanwhile, so its total is exact): a file
    // begins at position; a file has ended at position. A file that ended damaged returns its
    // damaged range, [start, end) in job bytes.
    void FileStarted(std::int64_t position);
    std::optional<std::pair<std::int64_t, std::int64_t>> FileFinished(std::int64_t position,
                                                                      const FileOutcome& outcome);

    // One tick: the job's published total (an atomic, so any moment will do) at the time now.
    void Sample(const TReadingThread& job);
    // The same at t seconds after Start, with the job at position.
    void Sample(double t, std::int64_t position);

    // The job has ended (or is asked to stop): counting stops; the figures keep the job's last
    // ones, without a time left. Its plain counters are read: call after its body has returned.
    void Finish(const TReadingThread& job);

    Texts Shown() const;
    // The x axis's extent for the curve: the counted size, or as far as the job has come.
    std::int64_t PlotExtent() const;

    const SpeedMeter& Meter() const { return meter_; }
    // The result's speed lines, one a second of the job, as vellum-cli writes them: the position
    // then, and the MB/s read since the line before.
    std::vector<JobResult::SpeedLine> SpeedLines() const;
    // The counted size once complete, else -1.
    std::int64_t JobSize() const;

private:
    bool Counted() const;
    std::int64_t Size() const;

    std::unique_ptr<JobSizeCounter> counter_;
    SpeedMeter meter_;
    std::chrono::steady_clock::time_point start_{};
    std::int64_t skipped_bytes_ = 0;  // of the files finished so far: counted, not read
    std::int64_t final_bytes_ = -1;   // the job's own totals once it ended without a stop
    std::int64_t final_files_ = -1;
    std::int64_t files_begun_ = 0;  // files the job has begun, the current one included
    bool finished_ = false;
};

}  // namespace vellum::frontend
