#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job_figures.h"

namespace vellum::win32 {
class Label;
class ProgressBar;
}  // namespace vellum::win32

namespace vellum::win32::speed {
class SpeedView;
}

namespace vellum::win32::main_window {

// The whole job's progress below the job controls: a bar of the bytes read of the job's size
// with those numbers under it, the files begun of the job's files, the time elapsed, the read
// speed and the time left, as frontend::JobFigures makes them; the speed's curve is drawn in the
// Speed tab. Shown at each tick of the window's timer from the job's published counters; a label
// is only set when its text changes. Window thread only.
class JobProgress {
public:
    // The controls belong to the window and outlive this object.
    JobProgress(ProgressBar& bar, Label& bytes, Label& files, Label& elapsed, Label& speed,
                Label& left, speed::SpeedView& view);

    // A job over options begins: counting its size starts, the display and the curve are emptied.
    void Start(const JobOptions& options);
    // Shows the job as it is now (its atomics only).
    void Show(const TReadingThread& job);
    // From the job's notifications: a file begins at position; a file has ended at position.
    void FileStarted(std::int64_t position, const std::string& path);
    void FileFinished(std::int64_t position, const FileOutcome& outcome);
    // The job has ended (or is asked to stop): counting stops; the display keeps the job's last
    // figures, without a time left.
    void Finish(const TReadingThread& job);

    const SpeedMeter& Meter() const { return figures_.Meter(); }
    // The result's speed lines, as vellum-cli writes them.
    std::vector<JobResult::SpeedLine> SpeedLines() const { return figures_.SpeedLines(); }

private:
    void ShowFigures();

    ProgressBar& bar_;
    Label& bytes_;
    Label& files_;
    Label& elapsed_;
    Label& speed_;
    Label& left_;
    speed::SpeedView& view_;
    frontend::JobFigures figures_;
};

}  // namespace vellum::win32::main_window
