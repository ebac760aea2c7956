#include "console_window_thread.h"

namespace vellum::cli {

void ConsoleWindowThread::RunAndWait(const std::function<void()>& fn) {
    const std::lock_guard role(role_);
    fn();
}

void ConsoleWindowThread::Post(std::function<void()> fn) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    wake_.notify_one();
}

void ConsoleWindowThread::Run(std::chrono::milliseconds interval,
                              const std::function<void()>& on_tick) {
    using Clock = std::chrono::steady_clock;
    auto next_tick = Clock::now() + interval;
    while (!quit_.load()) {
        std::deque<std::function<void()>> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next_tick, [this] { return !posted_.empty(); });
            batch.swap(posted_);
        }
        const std::lock_guard role(role_);
        if (!batch.empty()) {
            for (auto& fn : batch) fn();
            continue;  // one of them may have called Quit: no tick after that
        }
        const auto now = Clock::now();
        if (now >= next_tick) {
            on_tick();
            next_tick += interval;
            if (next_tick < now) next_tick = now + interval;
        }
    }
}

}  // namespace vellum::cli
