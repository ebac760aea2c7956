#pragma once

#include <cstdint>
#include <vector>

#include "job/timed_file.h"
#include "results/file_outcome.h"

namespace vellum {

// Maps the damage of one file after a request failed: the failed span is re-read in small units,
// inwards from both of its edges until a bad unit, then its interior on a grid of probes whose good
// ones are grown into good islands, then unit by unit what is left; after the span, reading goes
// on in whole requests, and a span that fails again is mapped the same way. Each unit is tried
// once. Where the file allows, all of this reads unbuffered: through the cache the kernel fails a
// whole read-ahead window (or large folio) for one bad block, on every request.
//
// Job thread only. Its reads go through the job's timed file, which times them, shows their
// progress and tells the map of a stop and the time.
class DamageMap {
public:
    // buffer holds at least request bytes (and request >= 4096), aligned to kBufferAlignment.
    DamageMap(TimedFile& file, void* buffer, std::uint32_t request, std::int64_t size,
              double budget_seconds);

    // Maps the file from failed, the start of the request that failed, to its end, and fills in
    // out's map fields (unit, bad, untried) and its readable bytes. Returns whether it was stopped.
    bool Run(std::int64_t failed, FileOutcome& out);

    // For a map whose request under way was given up (on another thread, once the thread that
    // runs Run has been stopped inside a request): fills in out as Run would have had it stopped
    // before that request, with the units found so far, the rest not tried.
    void Abandon(FileOutcome& out);

    // The units a file is mapped in: the unbuffered alignment, at least 2048; the page size when
    // the file cannot be read unbuffered.
    static std::uint32_t UnitFor(std::uint32_t unbuffered_alignment);

private:
    enum class State : unsigned char { Unknown, Good, Bad };

    // Maps [lo, hi), a multiple of unit_ long except at the end of the file. Returns false when
    // it had to give up (stop or time budget); what it did not try is then in out.untried.
    bool MapSpan(std::int64_t lo, std::int64_t hi, FileOutcome& out);
    bool OutOfTime() const;
    // The ranges of the span being mapped into out: its bad units, and its unknown ones as not
    // tried.
    void CloseSpan(FileOutcome& out);
    // Ranges past the end of the file cut back, the readable bytes set.
    void Finish(FileOutcome& out);

    TimedFile& file_;
    void* buffer_;
    std::uint32_t request_;
    std::int64_t size_;
    std::int64_t deadline_ns_ = 0;
    std::uint32_t unit_ = 0;
    std::int64_t good_bytes_ = 0;
    bool gave_up_ = false;
    // Where Run is: the span being mapped (state_ holds its units; empty between spans), the next
    // whole request's offset after one, and where reading on after it began (the bytes between
    // the two read well).
    std::int64_t span_lo_ = 0;
    std::int64_t span_hi_ = 0;
    std::vector<State> state_;
    std::int64_t at_ = 0;
    std::int64_t read_on_from_ = 0;
};

}  // namespace vellum
