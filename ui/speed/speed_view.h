#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "job/speed_meter.h"
#include "speed_plot.h"

namespace vellum::ui::speed {

// The "Speed" tab: the read speed over the job's bytes (x: position in the job, y: MB/s), the
// damaged files' ranges marked in red on the x axis, and a tooltip naming the file at the point
// under the mouse. It draws the curve of a speed meter that the window feeds during a job and
// keeps afterwards, so the last job's curve stays. Painted only while shown; each paint reduces
// the curve to one value per pixel column (frontend::SpeedPlot, which the Windows program's tab
// draws too), so a long job costs no more to draw than a short one. GUI thread only.
class SpeedView final : public QWidget {
    Q_OBJECT

public:
    explicit SpeedView(QWidget* parent = nullptr);

    // A new job: no curve, no files. meter (owned by the caller) is drawn until the next Clear.
    void Clear(const SpeedMeter* meter);

    // The x axis's extent: the job's size once counted, or as far as it is known.
    void SetJobSize(std::int64_t bytes);

    // A file of the job begins at position (its TotalBytes when the file is opened).
    void AddFile(std::int64_t position, const QString& path);

    // A damaged file's bytes, [start, end) in job bytes.
    void AddDamaged(std::int64_t start, std::int64_t end, const QString& path);

    // The file at a position in the job; empty when none is known there.
    QString FileAt(std::int64_t position) const;

    // The position in the job at pixel column x of the plot, and back; -1 outside the plot.
    std::int64_t PositionAt(int x) const;
    int ColumnOf(std::int64_t position) const;
    // The plot's pixel row for a speed in MB/s, on the scale of the latest paint.
    int RowOf(double mb_per_s) const;

    // Repaints when shown; the window calls it at its timer.
    void Refresh();

    QSize sizeHint() const override { return {360, 139}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    frontend::SpeedPlot plot_;
};

}  // namespace vellum::ui::speed
