#pragma once

#include "status_text.h"

namespace vellum::cli {

// The one status line on standard error, redrawn in place. Draws nothing unless standard error
// is a terminal. Main thread only.
class StatusLine {
public:
    StatusLine();
    void Draw(const Progress& progress);
    // Removes the line, so that report lines or a message can be written.
    void Clear();

private:
    bool enabled_ = false;
    bool shown_ = false;
};

}  // namespace vellum::cli
