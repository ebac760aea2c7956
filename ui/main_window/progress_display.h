#pragma once

class QLabel;
class QProgressBar;

namespace vellum {
class TReadingThread;
}

namespace vellum::ui::main_window {

// The job's progress in the right column: the bar (in thousandths of the current file) and the
// number under it for the current file, the second number for the bytes read so far. Shown from
// the job's counters at each tick of the window's timer. GUI thread only.
class ProgressDisplay {
public:
    // The controls belong to the window and outlive this object.
    ProgressDisplay(QProgressBar* bar, QLabel* filePosition, QLabel* total);

    // Shows the job's counters as they are now. Reads only the job's atomics, so any moment will
    // do. Between two files the bar and the file's number are empty; after an overflow of the
    // total its number is.
    void Show(const TReadingThread& job);

    // Empties the bar and both numbers, as at the end of a job.
    void Clear();

private:
    QProgressBar* bar_;
    QLabel* file_position_;
    QLabel* total_;
};

}  // namespace vellum::ui::main_window
