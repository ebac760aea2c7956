/*
 * Maps a job's byte positions and read speeds onto the pixels of a plot area inset by the label
 * margins. The caller registers files and damaged ranges, then calls Rescale once per paint to fix
 * the y scale from the meter's curve. After that it asks for ticks, damaged spans and polylines.
 * All of these go through ColumnOf and RowOf, so they share one scale.
 */
#include "speed_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace vellum::frontend {

namespace {

// A number to digits significant digits, trailing zeros dropped ("2.5", "1000", "0.42"); the
// same in every locale.
std::string Significant(double value, int digits) {
    // The general format follows printf %g, which drops trailing zeros; to_chars ignores the
    // locale, so the decimal point is a dot.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    return std::string(text, end);
}

}  // namespace

double NiceStep(double extent, int ticks) {
    // A zero or negative extent would leave log10 undefined.
    if (extent <= 0) return 1;
    const double raw = extent / ticks;
    // power is the largest power of ten not above raw: for extent 300 and ticks 4, raw is 75 and
    // power is 10; 10, 20 and 50 all fall below 75, so the step is 100.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

std::string BytesLabel(double bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    // For example 1,234,567 is divided twice, giving 1.234567 and unit MB, which prints as "1.23
    // MB".
    while (unit < 4 && bytes >= 1000) {
        bytes /= 1000;
        ++unit;
    }
    return Significant(bytes, 3) + ' ' + units[unit];
}

void SpeedPlot::Clear(const SpeedMeter* meter) {
    meter_ = meter;
    job_size_ = 0;
    files_.clear();
    damaged_.clear();
}

void SpeedPlot::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void SpeedPlot::AddFile(std::int64_t position, const std::string& path) {
    // An empty file before this one takes no room on the axis: this one owns the position.
    if (!files_.empty() && files_.back().position >= position) files_.pop_back();
    files_.push_back({position, path});
}

void SpeedPlot::AddDamaged(std::int64_t start, std::int64_t end, const std::string& path) {
    damaged_.push_back({start, end, path});
}

std::string SpeedPlot::FileAt(std::int64_t position) const {
    // upper_bound finds the first file that starts after position, so the one before it is the
    // last to start at or before position; a position before the first file gives empty.
    const auto after =
        std::upper_bound(files_.begin(), files_.end(), position,
                         [](std::int64_t p, const File& file) { return p < file.position; });
    if (after == files_.begin()) return {};
    return std::prev(after)->path;
}

std::string SpeedPlot::TipAt(int x) const {
    const std::int64_t position = PositionAt(x);
    if (position < 0) return {};
    // Damaged ranges are searched first, so inside one the tip names the damaged file.
    for (const Damaged& d : damaged_) {
        if (position >= d.start && position < d.end) return d.path + "\ndamaged";
    }
    return FileAt(position);
}

SpeedPlot::Area SpeedPlot::Plot() const {
    // Right and bottom are inclusive pixels, hence the extra -1: at width 400, right is 389 and
    // Width is 346.
    return {kLeft, kTop, width_ - 1 - kRight, height_ - 1 - kBottom};
}

bool SpeedPlot::Drawable() const {
    const Area plot = Plot();
    return plot.Width() >= 10 && plot.Height() >= 10;
}

std::int64_t SpeedPlot::XExtent() const {
    const std::int64_t reached = meter_ ? meter_->Latest().position : 0;
    // The floor of 1 keeps the divisions in PositionAt and ColumnOf off zero before any size or
    // sample is known.
    return std::max<std::int64_t>({job_size_, reached, 1});
}

double SpeedPlot::YExtent() const {
    double top = 0;
    if (meter_) {
        for (const SpeedMeter::Point& p : meter_->Curve()) top = std::max(top, p.mb_per_s);
    }
    if (top <= 0) return 1;
    // The next round step above the fastest point, so that the curve never touches the top.
    const double step = NiceStep(top, 4);
    // Fastest 37 MB/s: step 10, and 38.85 rounds up to 40; at exactly 40 the 5% margin gives 50.
    return std::ceil(top * 1.05 / step) * step;
}

std::int64_t SpeedPlot::PositionAt(int x) const {
    const Area plot = Plot();
    // The margins, and a plot one pixel wide, where the division would be by zero, all give -1.
    if (x < plot.left || x > plot.right || plot.Width() <= 1) return -1;
    return static_cast<std::int64_t>(static_cast<double>(x - plot.left) / (plot.Width() - 1) *
                                     static_cast<double>(XExtent()));
}

int SpeedPlot::ColumnOf(std::int64_t position) const {
    const Area plot = Plot();
    // Rounded to the nearest column; a position of XExtent lands on plot.right.
    return plot.left +
           static_cast<int>(std::lround(static_cast<double>(position) /
                                        static_cast<double>(XExtent()) * (plot.Width() - 1)));
}

int SpeedPlot::RowOf(double mb_per_s) const {
    const Area plot = Plot();
    // 0 MB/s is plot.bottom and y_extent_ is plot.top, on the scale of the last Rescale, not the
    // current curve.
    return plot.bottom - static_cast<int>(std::lround(mb_per_s / y_extent_ * (plot.Height() - 1)));
}

void SpeedPlot::Rescale() {
    y_extent_ = YExtent();
}

std::vector<SpeedPlot::Tick> SpeedPlot::YTicks() const {
    std::vector<Tick> ticks;
    const double step = NiceStep(y_extent_, 4);
    // The half-step slack lets accumulated rounding in v still reach a tick at the top.
    for (double v = 0; v <= y_extent_ + step / 2; v += step) {
        ticks.push_back({RowOf(v), Significant(v, 4)});
    }
    return ticks;
}

std::vector<SpeedPlot::Tick> SpeedPlot::XTicks() const {
    std::vector<Tick> ticks;
    const double extent = static_cast<double>(XExtent());
    const double step = NiceStep(extent, 4);
    for (double v = 0; v <= extent + 1; v += step) {
        ticks.push_back({ColumnOf(static_cast<std::int64_t>(v)), BytesLabel(v)});
    }
    return ticks;
}

std::vector<SpeedPlot::Span> SpeedPlot::DamagedSpans() const {
    std::vector<Span> spans;
    for (const Damaged& d : damaged_) {
        const int first = ColumnOf(d.start);
        spans.push_back({first, std::max(ColumnOf(d.end), first + 1)});
    }
    return spans;
}

std::vector<std::vector<SpeedPlot::Pixel>> SpeedPlot::Lines() const {
    std::vector<std::vector<Pixel>> lines;
    if (meter_ == nullptr) return lines;
    bool open = false;
    int column = -1;
    double sum = 0;
    int count = 0;
    std::int64_t last_read = 0, last_position = 0;
    // Emits the mean of the samples gathered for the current column; a new polyline begins only
    // when open was cleared.
    const auto flush = [&] {
        if (count == 0) return;
        if (!open) {
            lines.emplace_back();
            open = true;
        }
        lines.back().push_back({column, RowOf(sum / count)});
    };
    for (const SpeedMeter::Point& p : meter_->Curve()) {
        // A jump is when position advanced more than twice the bytes read plus 64 KiB: 10 MiB
        // skipped while 1 MiB was read is one, while a 100 KiB step with 100 KiB read is not. It
        // only acts at a column change.
        const bool jumped = p.position - last_position > 2 * (p.read - last_read) + 65536;
        const int c = ColumnOf(p.position);
        if (c != column) {
            flush();
            // Cleared after the flush, so the point before the gap ends the old line.
            if (jumped) open = false;
            column = c;
            sum = 0;
            count = 0;
        }
        sum += p.mb_per_s;
        ++count;
        last_read = p.read;
        last_position = p.position;
    }
    // The last column's samples have no later change of column to flush them.
    flush();
    return lines;
}

}  // namespace vellum::frontend
