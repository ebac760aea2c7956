/*
 * On each timer tick, decides whether the job's current request has waited long enough to show,
 * using the request's start time and position as the reading thread publishes them in atomics.
 */
#include "stall_display.h"

#include <QLabel>

#include "job/reading_thread.h"
#include "results/report.h"

namespace vellum::ui::main_window {

StallDisplay::StallDisplay(QLabel* label) : label_(label) {
    label_->hide();
}

void StallDisplay::Show(const TReadingThread& job, std::int64_t now_ns) {
    const std::int64_t started = job.ReadStartedNs.load(std::memory_order_relaxed);
    // A start of 0 means no request is in flight. For example, a start 12.5 s before now_ns gives
    // a wait of 12.5.
    const double waited = started != 0 ? static_cast<double>(now_ns - started) / 1e9 : 0.0;
    if (started == 0 || waited < report::kStallSeconds) {
        Clear();
        return;
    }
    const QString text = QString::fromStdString(
        report::StallText(job.ReadPosition.load(std::memory_order_relaxed), waited));
    // The text is set only when it differs, so an unchanged stall leaves the label alone each
    // tick.
    if (text != label_->text()) label_->setText(text);
    label_->show();
}

void StallDisplay::Clear() {
    if (!label_->isHidden()) label_->hide();
    label_->clear();
}

}  // namespace vellum::ui::main_window
