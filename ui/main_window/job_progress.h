#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

#include "job/job_options.h"
#include "job/speed_meter.h"
#include "results/job_result.h"

class QLabel;
class QProgressBar;

namespace vellum {
class JobSizeCounter;
class TReadingThread;
struct FileOutcome;
}  // namespace vellum

namespace vellum::ui::speed {
class SpeedView;
}

namespace vellum::ui::main_window {

// The whole job's progress below the job controls: a bar of the bytes read of the job's size
// with those numbers in it, the files read of the job's files and the time elapsed, the read
// speed and the time left. The job's size is counted ahead by a second thread (JobSizeCounter);
// until it has been counted to the end the numbers say "+" after it and the bar stays empty. The
// speed (smoothed over a few seconds) and the time left come from a speed meter fed at each
// tick of the window's timer from the job's published counters; its curve is drawn in the Speed
// tab. GUI thread only.
class JobProgress {
public:
    // The controls belong to the window and outlive this object.
    JobProgress(QProgressBar* bar, QLabel* files, QLabel* elapsed, QLabel* speed, QLabel* left,
                speed::SpeedView* view);
    ~JobProgress();

    // A job over options begins: counting its size starts, the display and the curve are emptied.
    void Start(const JobOptions& options);

    // Shows the job as it is now (its atomics only).
    void Show(const TReadingThread& job);

    // From the job's notifications (the job waits meanwhile, so its total is exact): a file
    // begins at position; a file has ended at position.
    void FileStarted(std::int64_t position, const std::string& path);
    void FileFinished(std::int64_t position, const FileOutcome& outcome);

    // The job has ended (or is asked to stop): counting stops; the display keeps the job's last
    // figures, without a time left.
    void Finish(const TReadingThread& job);

    const SpeedMeter& Meter() const { return meter_; }
    // The result's speed lines, one a second of the job, as vellum-cli writes them: the position
    // then, and the MB/s read since the line before.
    std::vector<JobResult::SpeedLine> SpeedLines() const;
    // The counted size once complete, else -1.
    std::int64_t JobSize() const;

private:
    void Sample(const TReadingThread& job);
    void SetText(QLabel* label, const QString& text);

    QProgressBar* bar_;
    QLabel* files_;
    QLabel* elapsed_;
    QLabel* speed_;
    QLabel* left_;
    speed::SpeedView* view_;
    std::unique_ptr<JobSizeCounter> counter_;
    SpeedMeter meter_;
    QElapsedTimer clock_;             // since the job's start
    std::int64_t skipped_bytes_ = 0;  // of the files finished so far: counted, not read
    std::int64_t final_bytes_ = -1;   // the job's own totals once it ended without a stop
    std::int64_t final_files_ = -1;
    std::int64_t files_begun_ = 0;  // files the job has begun, the current one included
};

}  // namespace vellum::ui::main_window
