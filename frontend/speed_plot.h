#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/speed_meter.h"

namespace vellum::frontend {

// What the "Speed" tab draws, without the drawing: the read speed over the job's bytes (x:
// position in the job, y: MB/s) on a widget of a given size, the axes' round steps and their
// labels, the damaged files' ranges as pixel columns on the x axis, the curve reduced to one
// value per pixel column, and the file at a point for the tooltip. Both desktop programs paint
// what this computes. One thread only (the window's).
class SpeedPlot {
public:
    // Room for the axes' labels around the plot, in pixels.
    static constexpr int kLeft = 44;
    static constexpr int kRight = 10;
    static constexpr int kTop = 8;
    static constexpr int kBottom = 20;

    // The plot's pixels, both ends included.
    struct Area {
        int left = 0, top = 0, right = -1, bottom = -1;
        int Width() const { return right - left + 1; }
        int Height() const { return bottom - top + 1; }
    };
    // A grid line of an axis: its pixel (column or row) and its label.
    struct Tick {
        int pixel;
        std::string label;
    };
    // A damaged range's columns on the x axis, both ends included.
    struct Span {
        int first, last;
    };
    struct Pixel {
        int x, y;
    };

    // A new job: no curve, no files. meter (owned by the caller) is drawn until the next Clear.
    void Clear(const SpeedMeter* meter);
    // The widget's size in pixels.
    void SetSize(int width, int height);

    // The x axis's extent: the job's size once counted, or as far as it is known.
    void SetJobSize(std::int64_t bytes) { job_size_ = bytes; }
    // A file of the job begins at position (its TotalBytes when the file is opened).
    void AddFile(std::int64_t position, const std::string& path);
    // A damaged file's bytes, [start, end) in job bytes.
    void AddDamaged(std::int64_t start, std::int64_t end, const std::string& path);

    // The file at a position in the job; empty when none is known there.
    std::string FileAt(std::int64_t position) const;
    // The tooltip at pixel column x: the file there, with a line "damaged" inside a damaged
    // range; empty outside the plot or where no file is known.
    std::string TipAt(int x) const;

    Area Plot() const;
    // Whether the plot has room to be drawn at all.
    bool Drawable() const;
    // The position in the job at pixel column x of the plot, and back; -1 outside the plot.
    std::int64_t PositionAt(int x) const;
    int ColumnOf(std::int64_t position) const;
    // The plot's pixel row for a speed in MB/s, on the scale of the latest Rescale.
    int RowOf(double mb_per_s) const;

    // Sets the y axis's scale to the curve as it is now: at each paint, before the rest.
    void Rescale();
    // The axes' grid lines with their labels: MB/s and position in the job, in round steps.
    std::vector<Tick> YTicks() const;
    std::vector<Tick> XTicks() const;
    // The damaged ranges' columns on the x axis, from a range's start to its end, at least two
    // columns wide so that a short range still shows; drawn over the rows RowOf(0) - 3 to
    // RowOf(0) + 1.
    std::vector<Span> DamagedSpans() const;
    // The curve as polylines: one point per pixel column (the mean of the samples that fall in
    // it), a column without samples bridged, unless the job jumped over it (a damaged file's
    // unread rest), which begins a new line.
    std::vector<std::vector<Pixel>> Lines() const;

private:
    struct File {
        std::int64_t position;
        std::string path;
    };
    struct Damaged {
        std::int64_t start, end;
        std::string path;
    };
    std::int64_t XExtent() const;
    double YExtent() const;

    const SpeedMeter* meter_ = nullptr;
    int width_ = 0, height_ = 0;
    double y_extent_ = 1;  // MB/s at the plot's top, set at each Rescale
    std::int64_t job_size_ = 0;
    std::vector<File> files_;  // in the order of their positions
    std::vector<Damaged> damaged_;
};

// A round step for an axis of extent: 1, 2 or 5 times a power of ten, about extent / ticks.
double NiceStep(double extent, int ticks);

// An axis's byte label in decimal units, to three significant digits: "0 B", "819 kB", "1.2 GB".
std::string BytesLabel(double bytes);

}  // namespace vellum::frontend
