#include "handoff/wait_word.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#endif

namespace vellum {

#if defined(__linux__)

namespace {

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* at) {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, at, nullptr,
                   FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

void WaitWord::Wait(std::uint32_t expected, std::chrono::steady_clock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC here, which FUTEX_WAIT_BITSET takes as an absolute time.
    const auto since = deadline.time_since_epoch();
    if (since.count() <= 0) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
    Futex(&value_, FUTEX_WAIT_BITSET_PRIVATE, expected, &at);
}

void WaitWord::Wait(std::uint32_t expected) {
    Futex(&value_, FUTEX_WAIT_BITSET_PRIVATE, expected, nullptr);
}

void WaitWord::WakeAll() {
    Futex(&value_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

#else

void WaitWord::Wait(std::uint32_t expected, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return Load() != expected; });
}

void WaitWord::Wait(std::uint32_t expected) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return Load() != expected; });
}

void WaitWord::WakeAll() {
    // The waiter looks at the value under the mutex, so a change made before this cannot slip
    // between its look and its sleep.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

#endif

}  // namespace vellum
