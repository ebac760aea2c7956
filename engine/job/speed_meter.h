#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "results/file_outcome.h"

namespace vellum {

// The read speed and the time left of a job, from samples of its published counters that a front
// end takes at its timer: (when, where the job stands, how much of that it really read). A value
// class with no clock and no thread of its own; one thread feeds and asks it.
//
// The position is the job's TotalBytes, in which every file counts whole once done, so a damaged
// file's unread rest makes it jump; read is the position less those unread rests
// (SkippedBytes of the outcomes so far), and the speed is measured in read bytes.
class SpeedMeter {
public:
    // One point of the speed curve: where the job stood and the speed there.
    struct Point {
        double t = 0;               // seconds since the job began
        std::int64_t position = 0;  // job bytes
        std::int64_t read = 0;      // of them, really read
        double mb_per_s = 0;        // the smoothed speed at that moment
    };

    // window_seconds: the span the speed is averaged over.
    explicit SpeedMeter(double window_seconds = 3.0) : window_(window_seconds) {}

    // A sample, at t seconds after the job began; samples come in the order of t. A sample whose
    // read count is below an earlier one's shows that the earlier one was taken between a damaged
    // file's rest being counted and its outcome being known: such earlier samples, and their
    // points of the curve, are dropped.
    void Add(double t, std::int64_t position, std::int64_t read);

    // Bytes read per second over the last window (over all samples while they span less); 0
    // before there are two samples.
    double BytesPerSecond() const;
    // The same in MB/s (10^6 bytes).
    double MegabytesPerSecond() const { return BytesPerSecond() / 1e6; }

    // True once the samples span the whole window, so that the speed is an average over it.
    bool Steady() const;

    // Seconds until the position reaches total at the current speed: known only when the speed
    // is steady and above 0; 0 once the position has reached total.
    std::optional<double> SecondsLeft(std::int64_t total) const;

    // Every sample's point after the first, in order: the curve of the speed over the job's
    // bytes.
    const std::vector<Point>& Curve() const { return curve_; }

    // The latest sample; a default one before any.
    Point Latest() const { return samples_.empty() ? Point{} : samples_.back(); }

private:
    // The sample the window begins at: the latest one at least a window before the last.
    const Point* Base() const;

    double window_;
    std::deque<Point> samples_;  // from the window's base to the latest
    std::vector<Point> curve_;
};

// The bytes of a finished file that the job counted in its TotalBytes without reading them: the
// rest after the first failed request (whether mapped or not), or after a stop.
std::int64_t SkippedBytes(const FileOutcome& outcome);

// Whole seconds as "0:42", "12:05" or "1:02:03"; negative values as 0.
std::string ClockText(double seconds);

// A speed in MB/s, to a tenth below 100 and a hundredth below 1: "118", "37.2", "9.6", "0.42".
std::string SpeedText(double mb_per_s);

// Part of a whole in decimal units chosen by the whole, to three significant digits of it:
// "1.20 of 2.93 GB", "512 of 700 kB", "0 of 12 B"; with a "+" after the whole ("1.20 of 2.93+ GB")
// while it is still growing. separator stands between the two numbers.
std::string PartOfText(std::int64_t part, std::int64_t whole, bool whole_final,
                       const char* separator = " of ");

}  // namespace vellum
