#pragma once

namespace vellum {
class TReadingThread;
}

namespace vellum::win32 {
class Label;
class ProgressBar;
}  // namespace vellum::win32

namespace vellum::win32::main_window {

// The progress bar (the position in the current file, in thousandths), the bytes read of the
// current file (Label6) and the running total (Label11), as the refresh timer shows them.
class ProgressDisplay {
public:
    ProgressDisplay(ProgressBar& bar, Label& file_position, Label& total)
        : bar_(bar), file_position_(file_position), total_(total) {}

    // One tick: the job's four counters, each taken once. The bar and the position are only
    // touched when the position's text changes, the total only when its text does.
    void Show(const TReadingThread& job);
    // Empties the numbers and puts the bar at its minimum.
    void Clear();

private:
    ProgressBar& bar_;
    Label& file_position_;
    Label& total_;
};

}  // namespace vellum::win32::main_window
