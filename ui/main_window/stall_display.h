#pragma once

#include <cstdint>

class QLabel;

namespace vellum {
class TReadingThread;
}

namespace vellum::ui::main_window {

// A request that waits long for the drive (one retrying a sector), shown beside the progress:
// "waiting for the drive at 3,145,728 for 12 s" from the moment it has waited kStallSeconds
// until it returns. Polled at each tick of the refresh timer, from the job's request in progress;
// the status bar's text stays as it is. GUI thread only.
class StallDisplay {
public:
    // The label belongs to the window and outlives this object; it is hidden while nothing
    // stalls.
    explicit StallDisplay(QLabel* label);

    // Shows or hides the label for the job's request as it is now (now_ns from CoarseNowNs).
    void Show(const TReadingThread& job, std::int64_t now_ns);

    // Hides the label, as at the end of a job.
    void Clear();

private:
    QLabel* label_;
};

}  // namespace vellum::ui::main_window
