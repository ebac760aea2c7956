#pragma once

#include <cstdint>
#include <string>

#include "controls/window.h"
#include "job/speed_meter.h"
#include "speed_plot.h"

namespace vellum::win32::speed {

// The "Speed" tab: the read speed over the job's bytes (x: position in the job, y: MB/s), the
// damaged files' ranges marked in red on the x axis, and a tooltip naming the file at the point
// under the mouse. It draws the curve of a speed meter that the window feeds during a job and
// keeps afterwards, so the last job's curve stays. Painted only while shown, into a bitmap first
// (no flicker at the timer's repaints); each paint reduces the curve to one value per pixel
// column (frontend::SpeedPlot), so a long job costs no more to draw than a short one. A
// WM_PRINTCLIENT paints the same into the device context it brings. Window thread only.
class SpeedView final : public CustomWindow {
public:
    void Create(HWND parent);
    ~SpeedView() override;

    // A new job: no curve, no files. meter (owned by the caller) is drawn until the next Clear.
    void Clear(const SpeedMeter* meter);
    // The x axis's extent: the job's size once counted, or as far as it is known.
    void SetJobSize(std::int64_t bytes) { plot_.SetJobSize(bytes); }
    // A file of the job begins at position (its TotalBytes when the file is opened).
    void AddFile(std::int64_t position, const std::string& path) { plot_.AddFile(position, path); }
    // A damaged file's bytes, [start, end) in job bytes.
    void AddDamaged(std::int64_t start, std::int64_t end, const std::string& path) {
        plot_.AddDamaged(start, end, path);
    }

    // The file at a position in the job; empty when none is known there.
    std::string FileAt(std::int64_t position) const { return plot_.FileAt(position); }
    // The position in the job at pixel column x of the view, and back; -1 outside the plot.
    std::int64_t PositionAt(int x) const { return plot_.PositionAt(x); }
    int ColumnOf(std::int64_t position) const { return plot_.ColumnOf(position); }
    // The pixel row for a speed in MB/s, on the scale of the latest paint.
    int RowOf(double mb_per_s) const { return plot_.RowOf(mb_per_s); }

    // The text the tooltip shows now (set as the mouse moves over the view); empty for none.
    std::wstring TipText() const;

    // Repaints when shown; the window calls it at its timer.
    void Refresh();
    // The labels' font (the window's; not owned).
    void SetViewFont(HFONT font) { font_ = font; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void Paint(HDC dc);
    void MouseAt(int x);

    frontend::SpeedPlot plot_;
    HFONT font_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tip_;  // the tooltip's text
};

}  // namespace vellum::win32::speed
