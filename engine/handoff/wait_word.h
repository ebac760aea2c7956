#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace vellum {

// A 32-bit counter that threads can sleep on until it changes: a futex on Linux, a condition
// variable elsewhere. Waking costs a system call only when told that a thread may be asleep, so
// callers keep their own count of sleepers where the fast path matters.
class WaitWord {
public:
    std::uint32_t Load(std::memory_order order = std::memory_order_seq_cst) const {
        return value_.load(order);
    }
    void Store(std::uint32_t value, std::memory_order order = std::memory_order_seq_cst) {
        value_.store(value, order);
    }
    // Adds one and returns the new value.
    std::uint32_t Increment() { return value_.fetch_add(1, std::memory_order_seq_cst) + 1; }

    // Sleeps while the value is expected, until deadline; may return early (spuriously, or at
    // once if the value already differs). The caller looks again.
    void Wait(std::uint32_t expected, std::chrono::steady_clock::time_point deadline);
    // Sleeps while the value is expected, without a deadline; may return spuriously.
    void Wait(std::uint32_t expected);
    // Wakes every thread sleeping in Wait.
    void WakeAll();

private:
    std::atomic<std::uint32_t> value_{0};
#if !defined(__linux__)
    std::mutex mutex_;
    std::condition_variable changed_;
#endif
};

}  // namespace vellum
