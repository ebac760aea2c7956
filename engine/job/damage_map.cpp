#include "job/damage_map.h"

#include <algorithm>
#include <vector>

#include "platform/read_buffers.h"

namespace vellum {

namespace {

// Damage on DVD and BD media spans 16 sectors (32 KiB) or more, so a probe in every 32 KiB of an
// unknown stretch finds the good data in it without trying every unit of a bad one.
constexpr std::int64_t kProbeGrid = 32 * 1024;

std::int64_t RoundUp(std::int64_t n, std::int64_t unit) {
    return (n + unit - 1) / unit * unit;
}

}  // namespace

DamageMap::DamageMap(TimedFile& file, void* buffer, std::uint32_t request, std::int64_t size,
                     double budget_seconds)
    : file_(file), buffer_(buffer), request_(request), size_(size) {
    deadline_ns_ = file_.NowNs() + static_cast<std::int64_t>(budget_seconds * 1e9);
}

std::uint32_t DamageMap::UnitFor(std::uint32_t unbuffered_alignment) {
    if (unbuffered_alignment == 0) return PageSize();
    return std::max<std::uint32_t>(unbuffered_alignment, 2048);
}

bool DamageMap::OutOfTime() const {
    return file_.NowNs() >= deadline_ns_;
}

bool DamageMap::Run(std::int64_t failed, FileOutcome& out) {
    unit_ = UnitFor(file_.UseUnbuffered());
    out.mapped = true;
    out.unit = unit_;
    // Everything before the failed request was read.
    // Whole requests, from now on at explicit offsets: after a failed read the file position is
    // unspecified. A unit larger than the request (pages of 64 KiB) makes the request a unit.
    const std::int64_t request = std::max<std::int64_t>(request_, unit_);
    at_ = failed / unit_ * unit_;
    read_on_from_ = at_;
    good_bytes_ = at_;
    bool stopped = false;
    while (at_ < size_) {
        const std::int64_t span_end =
            std::min(RoundUp(at_ + request, unit_), RoundUp(size_, unit_));
        if (!MapSpan(at_, span_end, out)) {
            AddRange(out.untried, span_end, size_ - span_end);
            stopped = file_.Stopped();
            break;
        }
        at_ = std::min(span_end, size_);
        // Whole requests after the span, until one fails again: its span is mapped next.
        if (at_ < size_ && !file_.Stopped()) {
            read_on_from_ = at_;
            file_.ReadOnAt(at_, size_, buffer_, static_cast<std::uint32_t>(request));
            good_bytes_ += at_ - read_on_from_;
            read_on_from_ = at_;
        }
        if (at_ < size_ && file_.Stopped()) {
            AddRange(out.untried, at_, size_ - at_);
            stopped = true;
            break;
        }
    }
    Finish(out);
    return stopped;
}

void DamageMap::Finish(FileOutcome& out) {
    // Ranges of the last unit end at the end of the file.
    for (std::vector<ByteRange>* ranges : {&out.bad, &out.untried}) {
        while (!ranges->empty() && ranges->back().start >= size_) ranges->pop_back();
        if (!ranges->empty() && ranges->back().end() > size_) {
            ranges->back().length = size_ - ranges->back().start;
        }
    }
    out.readable_bytes = good_bytes_;
}

void DamageMap::Abandon(FileOutcome& out) {
    // Given up while reading on: what was read on before the request under way read well.
    good_bytes_ += at_ - read_on_from_;
    if (!state_.empty()) {
        CloseSpan(out);
        AddRange(out.untried, span_hi_, size_ - span_hi_);
    } else {
        AddRange(out.untried, at_, size_ - at_);
    }
    Finish(out);
}

void DamageMap::CloseSpan(FileOutcome& out) {
    for (std::size_t i = 0; i < state_.size(); ++i) {
        const std::int64_t offset = span_lo_ + static_cast<std::int64_t>(i) * unit_;
        const std::int64_t length = std::min<std::int64_t>(unit_, size_ - offset);
        if (state_[i] == State::Bad) AddRange(out.bad, offset, length);
        if (state_[i] == State::Unknown) AddRange(out.untried, offset, length);
    }
    state_.clear();
}

bool DamageMap::MapSpan(std::int64_t lo, std::int64_t hi, FileOutcome& out) {
    const auto count = static_cast<std::size_t>((hi - lo) / unit_);
    span_lo_ = lo;
    span_hi_ = hi;
    state_.assign(count, State::Unknown);
    std::vector<State>& state = state_;
    const auto offset = [&](std::size_t i) { return lo + static_cast<std::int64_t>(i) * unit_; };
    const auto length = [&](std::size_t i) {
        return std::min<std::int64_t>(unit_, size_ - offset(i));
    };
    // Tries unit i; false when the mapping must give up first.
    const auto attempt = [&](std::size_t i) {
        if (gave_up_ || file_.Stopped() || OutOfTime()) {
            gave_up_ = true;
            return false;
        }
        const std::int64_t want = length(i);
        const std::int64_t got = file_.ReadAt(buffer_, unit_, offset(i));
        state[i] = got >= want ? State::Good : State::Bad;
        if (state[i] == State::Good) good_bytes_ += want;
        return true;
    };
    // Grows a good stretch from unit i in direction step until a bad unit or a known one.
    const auto grow = [&](std::ptrdiff_t i, std::ptrdiff_t step) {
        for (; i >= 0 && i < static_cast<std::ptrdiff_t>(count); i += step) {
            const auto u = static_cast<std::size_t>(i);
            if (state[u] != State::Unknown) return;
            if (!attempt(u)) return;
            if (state[u] == State::Bad) return;
        }
    };

    // Inwards from both edges: the data before the span read well, and so may its start.
    grow(0, 1);
    grow(static_cast<std::ptrdiff_t>(count) - 1, -1);
    // The stretches still unknown are bounded by bad units: probe them on the grid, and grow
    // every good probe both ways.
    const auto grid = static_cast<std::size_t>(std::max<std::int64_t>(1, kProbeGrid / unit_));
    for (bool probed = true; probed && !gave_up_;) {
        probed = false;
        for (std::size_t a = 0; a < count && !gave_up_;) {
            if (state[a] != State::Unknown) {
                ++a;
                continue;
            }
            std::size_t b = a;
            while (b < count && state[b] == State::Unknown) ++b;
            for (std::size_t p = a + grid / 2; p < b && !gave_up_; p += grid) {
                if (state[p] != State::Unknown) continue;
                if (!attempt(p)) break;
                probed = true;
                if (state[p] == State::Good) {
                    grow(static_cast<std::ptrdiff_t>(p) - 1, -1);
                    grow(static_cast<std::ptrdiff_t>(p) + 1, 1);
                }
            }
            a = b;
        }
    }
    // What is left lies between bad units: each unit once, in order.
    for (std::size_t i = 0; i < count && !gave_up_; ++i) {
        if (state[i] == State::Unknown) attempt(i);
    }
    CloseSpan(out);
    return !gave_up_;
}

}  // namespace vellum
