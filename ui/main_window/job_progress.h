#pragma once

#include <QString>
#include <cstdint>

#include "job_figures.h"

class QLabel;
class QProgressBar;

namespace vellum::ui::speed {
class SpeedView;
}

namespace vellum::ui::main_window {

// The whole job's progress below the job controls: a bar of the bytes read of the job's size
// with those numbers in it, the files read of the job's files and the time elapsed, the read
// speed and the time left, as frontend::JobFigures makes them; the speed's curve is drawn in the
// Speed tab. GUI thread only.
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

    const SpeedMeter& Meter() const { return figures_.Meter(); }
    // The result's speed lines, one a second of the job, as vellum-cli writes them: the position
    // then, and the MB/s read since the line before.
    std::vector<JobResult::SpeedLine> SpeedLines() const { return figures_.SpeedLines(); }
    // The counted size once complete, else -1.
    std::int64_t JobSize() const { return figures_.JobSize(); }

private:
    void ShowFigures();
    void SetText(QLabel* label, const QString& text);

    QProgressBar* bar_;
    QLabel* files_;
    QLabel* elapsed_;
    QLabel* speed_;
    QLabel* left_;
    speed::SpeedView* view_;
    frontend::JobFigures figures_;
};

}  // namespace vellum::ui::main_window
