/*
 * Copies a reading job's atomic counters into the progress bar and two labels on each refresh
 * tick. Show reads each counter once with a relaxed load, so the four values need not come from
 * the same instant. Clear resets all three controls for a new job. Show compares the newly
 * formatted text with the label's current text, so an unchanged number causes no repaint of that
 * label.
 */
#include "progress_display.h"

#include <algorithm>

#include "controls/label.h"
#include "controls/progress_bar.h"
#include "job/reading_thread.h"
#include "results/format_thousands.h"

namespace vellum::win32::main_window {

void ProgressDisplay::Show(const TReadingThread& job) {
    const std::int64_t pos = job.FilePos.load(std::memory_order_relaxed);
    const std::int64_t size = job.FileSize.load(std::memory_order_relaxed);
    const bool overflow = job.TotalOverflow.load(std::memory_order_relaxed);
    const std::int64_t total = job.TotalBytes.load(std::memory_order_relaxed);
    if (size > 0) {
        const std::wstring s = Wide(FormatThousands(pos));
        if (s != file_position_.Text()) {
            // Scales pos into the bar's range in 64-bit arithmetic, multiplying before dividing so
            // that small ratios do not round to zero: with Max 1000, pos 250 and size 1000 the
            // result is 250. The clamp keeps a pos beyond size inside the bar's range.
            const std::int64_t position = static_cast<std::int64_t>(bar_.Max()) * pos / size;
            bar_.SetPosition(
                static_cast<int>(std::clamp<std::int64_t>(position, bar_.Min(), bar_.Max())));
            file_position_.SetCaption(s);
        }
    } else {
        // With no known size, the bar goes back to its minimum and the position label is emptied,
        // but only written if it still holds text.
        bar_.SetPosition(bar_.Min());
        if (!file_position_.Text().empty()) file_position_.SetCaption(std::wstring());
    }
    // An overflowed total is shown as an empty label rather than as a wrong number.
    if (overflow) {
        if (!total_.Text().empty()) total_.SetCaption(std::wstring());
    } else {
        const std::wstring s = Wide(FormatThousands(total));
        if (s != total_.Text()) total_.SetCaption(s);
    }
}

void ProgressDisplay::Clear() {
    file_position_.SetCaption(std::wstring());
    total_.SetCaption(std::wstring());
    bar_.SetPosition(bar_.Min());
}

}  // namespace vellum::win32::main_window
