#include "progress_display.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "job/reading_thread.h"
#include "results/format_thousands.h"

namespace vellum::ui::main_window {

ProgressDisplay::ProgressDisplay(QProgressBar* bar, QLabel* filePosition, QLabel* total)
    : bar_(bar), file_position_(filePosition), total_(total) {
    // QProgressBar repaints itself only for steps of at least its chunk width (9 pixels in Qt's
    // own styles), and a partial repaint of it (by a widget overlapping it) counts as showing the
    // new value. Repainted whole at every change, the bar shows the position to the pixel.
    QObject::connect(bar_, &QProgressBar::valueChanged, bar_, qOverload<>(&QWidget::update));
}

void ProgressDisplay::Show(const TReadingThread& job) {
    const std::int64_t pos = job.FilePos.load(std::memory_order_relaxed);
    const std::int64_t size = job.FileSize.load(std::memory_order_relaxed);
    const bool overflow = job.TotalOverflow.load(std::memory_order_relaxed);
    const std::int64_t total = job.TotalBytes.load(std::memory_order_relaxed);
    if (size > 0) {
        const QString s = QString::fromStdString(FormatThousands(pos));
        if (s != file_position_->text()) {
            const std::int64_t position = bar_->maximum() * pos / size;
            bar_->setValue(static_cast<int>(
                std::clamp<std::int64_t>(position, bar_->minimum(), bar_->maximum())));
            file_position_->setText(s);
        }
    } else {
        bar_->setValue(bar_->minimum());
        file_position_->setText(QString());
    }
    if (overflow) {
        total_->setText(QString());
    } else {
        const QString s = QString::fromStdString(FormatThousands(total));
        if (s != total_->text()) total_->setText(s);
    }
}

void ProgressDisplay::Clear() {
    file_position_->setText(QString());
    total_->setText(QString());
    bar_->setValue(bar_->minimum());
}

}  // namespace vellum::ui::main_window
