#include "console_window_thread.h"

#include <thread>

namespace vellum::cli {

namespace {
// How long the job waits, yielding, for its hand-off to be served before it sleeps.
constexpr auto kJobSpin = std::chrono::microseconds(200);
// How long the main thread keeps yielding after its last hand-off before it sleeps.
constexpr auto kMainSpin = std::chrono::microseconds(500);
}  // namespace

void ConsoleWindowThread::RunAndWait(const std::function<void()>& fn) {
    pending_ = &fn;
    state_.store(kPending);
    if (main_sleeping_.load()) {
        std::lock_guard lock(mutex_);
        main_wake_.notify_one();
    }
    const auto spin_until = std::chrono::steady_clock::now() + kJobSpin;
    for (unsigned i = 0; state_.load(std::memory_order_acquire) != kDone; ++i) {
        std::this_thread::yield();
        if ((i & 7) == 7 && std::chrono::steady_clock::now() >= spin_until) {
            std::unique_lock lock(mutex_);
            job_sleeping_.store(true);
            job_wake_.wait(lock, [this] { return state_.load() == kDone; });
            job_sleeping_.store(false);
            break;
        }
    }
    pending_ = nullptr;
    state_.store(kEmpty, std::memory_order_relaxed);
}

void ConsoleWindowThread::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    has_posted_.store(true);
    main_wake_.notify_one();
}

void ConsoleWindowThread::ServePending() {
    (*pending_)();
    state_.store(kDone);
    if (job_sleeping_.load()) {
        std::lock_guard lock(mutex_);
        job_wake_.notify_one();
    }
}

bool ConsoleWindowThread::RunPosted() {
    if (!has_posted_.load(std::memory_order_acquire)) return false;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
        has_posted_.store(false);
    }
    for (auto& fn : batch) fn();
    return true;
}

void ConsoleWindowThread::Run(std::chrono::milliseconds interval,
                              const std::function<void()>& on_tick) {
    using Clock = std::chrono::steady_clock;
    auto next_tick = Clock::now() + interval;
    auto last_activity = Clock::now();
    while (!quit_) {
        if (state_.load(std::memory_order_acquire) == kPending) {
            ServePending();
            last_activity = Clock::now();
            continue;
        }
        if (RunPosted()) continue;
        const auto now = Clock::now();
        if (now >= next_tick) {
            on_tick();
            next_tick += interval;
            if (next_tick < now) next_tick = now + interval;
            continue;
        }
        if (now - last_activity < kMainSpin) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock lock(mutex_);
        main_sleeping_.store(true);
        main_wake_.wait_until(lock, next_tick,
                              [this] { return state_.load() == kPending || has_posted_.load(); });
        main_sleeping_.store(false);
    }
}

}  // namespace vellum::cli
