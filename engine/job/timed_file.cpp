#include "job/timed_file.h"

#include <algorithm>
#include <limits>

#include "checksums/checksum_stage.h"
#include "platform/read_buffers.h"

namespace vellum {

void ReadProgress::AddToTotal(std::int64_t n) {
    // Two's-complement arithmetic that wraps, so a negative n yields a limit no total stays under.
    const auto limit = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
        static_cast<std::uint64_t>(n));
    const std::int64_t total = TotalBytes.load(std::memory_order_relaxed);
    const bool overflow = total > limit;
    TotalOverflow.store(overflow, std::memory_order_relaxed);
    if (!overflow) TotalBytes.store(total + n, std::memory_order_relaxed);
}

bool TimedFile::ReadInOrder(ChecksumStage& stage, void* buffer, std::uint32_t n,
                            std::int64_t size) {
    const bool whole =
        ReadOn(&stage, size, position_, std::numeric_limits<std::int64_t>::max(), buffer, n);
    return !whole && position_ < size;
}

void TimedFile::ReadOnAt(std::int64_t& at, std::int64_t end, void* buffer, std::uint32_t n) {
    ReadOn(nullptr, end, at, end, buffer, n);
}

bool TimedFile::ReadOn(ChecksumStage* stage, std::int64_t size, std::int64_t& at, std::int64_t end,
                       void* buffer, std::uint32_t n) {
    // In order (stage given), a request continues where the last ended, its bytes count however
    // many it brought, and a short one ends the file; at offsets a request is whole when it brings
    // all the file has there, and one that is not leaves at at its start, for the map to take on.
    constexpr std::int64_t kSmallReadsAhead = 12 * 1024;
    bool told = false;
    bool whole = true;
    do {
        if (stage) {
            // Told once, before the last read and at least about three small reads ahead, which
            // from a cache is about as long as a sleeping window thread takes to wake.
            if (!told && size - at <= std::max<std::int64_t>(n, kSmallReadsAhead)) {
                told = true;
                control_.NotificationNear();
            }
            void* space = stage->RequestBuffer(buffer, n);
            const std::int64_t started = BeginRequest(at);
            const std::uint32_t got = file_.Read(space, n);
            EndRequest(at, started);
            if (copy_ != nullptr && got > 0) copy_->Copy(at, space, got);
            stage->RequestDone(got);
            progress_.AddToTotal(got);
            at += got;
            whole = got == n;
            progress_.FilePos.store(at, std::memory_order_relaxed);
        } else {
            // No further than end asks for, rounded up to what an unbuffered read takes: past it
            // the bytes are another range's (a later pass's already copied, or not to be tried).
            const std::int64_t want = std::min<std::int64_t>(n, end - at);
            constexpr std::int64_t kAlign = static_cast<std::int64_t>(kBufferAlignment);
            const auto ask = static_cast<std::uint32_t>(
                std::min<std::int64_t>(n, (want + kAlign - 1) / kAlign * kAlign));
            whole = ReadAt(buffer, ask, at) >= want;
            if (!whole) break;  // a failed request (or a file that shrank)
            at += want;
            progress_.FilePos.store(at, std::memory_order_relaxed);
        }
    } while (whole && at < end && !control_.Stopped());
    return whole;
}

std::int64_t TimedFile::ReadAt(void* buffer, std::uint32_t n, std::int64_t offset) {
    progress_.FilePos.store(offset, std::memory_order_relaxed);
    const std::int64_t started = BeginRequest(offset);
    const std::int64_t got = file_.ReadAt(buffer, n, offset);
    EndRequest(offset, started);
    if (copy_ != nullptr && got > 0) copy_->Copy(offset, buffer, got);
    return got;
}

std::int64_t TimedFile::BeginRequest(std::int64_t position) {
    const std::int64_t started = control_.NowNs();
    progress_.ReadPosition.store(position, std::memory_order_relaxed);
    progress_.ReadStartedNs.store(started, std::memory_order_relaxed);
    control_.RequestBegins();
    return started;
}

void TimedFile::EndRequest(std::int64_t position, std::int64_t started_ns) {
    // First: a request the window thread has given up on leaves the job's fields alone.
    control_.RequestEnds();
    progress_.ReadStartedNs.store(0, std::memory_order_relaxed);
    NoteSlowest(position, control_.NowNs(), started_ns);
}

void TimedFile::EndStuckRequest(std::int64_t now_ns) {
    const std::int64_t began = progress_.ReadStartedNs.load(std::memory_order_relaxed);
    if (began == 0) return;
    NoteSlowest(progress_.ReadPosition.load(std::memory_order_relaxed), now_ns, began);
    progress_.ReadStartedNs.store(0, std::memory_order_relaxed);
}

void TimedFile::NoteSlowest(std::int64_t position, std::int64_t ended_ns, std::int64_t started_ns) {
    const double seconds = static_cast<double>(ended_ns - started_ns) / 1e9;
    if (seconds > slowest_seconds_) {
        slowest_seconds_ = seconds;
        slowest_position_ = position;
    }
}

}  // namespace vellum
