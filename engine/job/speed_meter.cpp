/*
 * Turns timed samples of a job's position and read bytes into a windowed read speed, a time-left
 * estimate and a speed curve, and formats clock, speed and byte-count text. Add trims the deque so
 * that its front is the window's base. BytesPerSecond, Steady and SecondsLeft all measure from
 * that base through Base, so samples must arrive in order of t.
 */
#include "job/speed_meter.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace vellum {

void SpeedMeter::Add(double t, std::int64_t position, std::int64_t read) {
    // A sample with a lower read count retracts the later ones before it, and curve points from
    // their time on go too, so no point keeps a speed measured from a retracted count.
    while (!samples_.empty() && samples_.back().read > read) {
        const double dropped = samples_.back().t;
        samples_.pop_back();
        while (!curve_.empty() && curve_.back().t >= dropped) curve_.pop_back();
    }
    samples_.push_back({t, position, read, 0});
    // Keep one sample at or before the window's start, as its base.
    while (samples_.size() > 2 && samples_[1].t <= t - window_) samples_.pop_front();
    if (samples_.size() >= 2) {
        // Computed after the push so the new sample is included; the first sample never gets a
        // curve point.
        samples_.back().mb_per_s = MegabytesPerSecond();
        curve_.push_back(samples_.back());
    }
}

const SpeedMeter::Point* SpeedMeter::Base() const {
    if (samples_.size() < 2) return nullptr;
    return &samples_.front();
}

double SpeedMeter::BytesPerSecond() const {
    const Point* base = Base();
    if (base == nullptr) return 0;
    const Point& last = samples_.back();
    const double span = last.t - base->t;
    // Equal timestamps give no span, so the speed is 0 rather than a division by zero.
    if (span <= 0) return 0;
    return static_cast<double>(last.read - base->read) / span;
}

bool SpeedMeter::Steady() const {
    const Point* base = Base();
    return base != nullptr && samples_.back().t - base->t >= window_;
}

std::optional<double> SpeedMeter::SecondsLeft(std::int64_t total) const {
    if (samples_.empty()) return std::nullopt;
    const std::int64_t remaining = total - samples_.back().position;
    // A reached total answers 0 even before the speed is steady.
    if (remaining <= 0) return 0.0;
    const double speed = BytesPerSecond();
    if (!Steady() || speed <= 0) return std::nullopt;
    return static_cast<double>(remaining) / speed;
}

std::int64_t SkippedBytes(const FileOutcome& o) {
    switch (o.status) {
        case FileStatus::ReadFailed:
        case FileStatus::Damaged:
        case FileStatus::Recovered:
        case FileStatus::Aborted:
            // The unread rest after the error, clamped to 0 when error_position lies at or past
            // size.
            return o.size > o.error_position ? o.size - o.error_position : 0;
        case FileStatus::Ok:
        case FileStatus::OpenFailed:
            break;
    }
    return 0;
}

std::string ClockText(double seconds) {
    // Truncated, not rounded: 59.9 gives "0:59"; NaN also fails the test and becomes 0.
    const long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

std::string SpeedText(double mb_per_s) {
    char text[32];
    // The thresholds sit at the rounding edges: 99.96 with "%.1f" would print "100.0", so it takes
    // "%.0f" and prints "100".
    if (mb_per_s >= 99.95) {
        std::snprintf(text, sizeof text, "%.0f", mb_per_s);
    } else if (mb_per_s >= 0.995) {
        std::snprintf(text, sizeof text, "%.1f", mb_per_s);
    } else {
        std::snprintf(text, sizeof text, "%.2f", mb_per_s);
    }
    return text;
}

std::string PartOfText(std::int64_t part, std::int64_t whole, bool whole_final,
                       const char* separator) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    double scale = 1;
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && static_cast<double>(whole) >= scale * 1000) {
        scale *= 1000;
        ++unit;
    }
    const double w = static_cast<double>(whole) / scale;
    // Three significant digits, e.g. whole 2,930,000,000 gives GB, w 2.93 and 2 decimals; 9.996
    // moves to 1 decimal so it prints "10.0", not "10.00".
    const int decimals = unit == 0 ? 0 : w < 9.995 ? 2 : w < 99.95 ? 1 : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%.*f%s%.*f%s %s", decimals, static_cast<double>(part) / scale,
                  separator, decimals, w, whole_final ? "" : "+", units[unit]);
    return text;
}

}  // namespace vellum
