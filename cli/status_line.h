#pragma once

#include <cstdint>
#include <string>

namespace vellum::cli {

// What the status line shows: the job's four polled counters and the current file.
struct Progress {
    std::int64_t file_pos = 0;
    std::int64_t file_size = 0;  // 0 between files
    std::int64_t total_bytes = 0;
    bool total_overflow = false;
    std::string path;
};

// The status line's text, at most width columns (counting bytes; paths are shortened from the
// left): a bar and percentage of the current file with its bytes, the running total, the path.
std::string FormatStatusLine(const Progress& progress, std::size_t width);

// The one status line on standard error, redrawn in place. Draws nothing unless standard error
// is a terminal. Main thread only.
class StatusLine {
public:
    StatusLine();
    bool enabled() const { return enabled_; }
    void Draw(const Progress& progress);
    // Removes the line, so that report lines or a message can be written.
    void Clear();

private:
    bool enabled_ = false;
    bool shown_ = false;
};

}  // namespace vellum::cli
