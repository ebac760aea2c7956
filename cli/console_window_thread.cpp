#include "console_window_thread.h"

namespace vellum::cli {

void ConsoleWindowThread::RunAndWait(const std::function<void()>& fn) {
    std::lock_guard lock(notification_);
    fn();
    if (after_notification_) after_notification_();
}

void ConsoleWindowThread::RunLater(std::function<void()> fn) {
    std::lock_guard lock(notification_);
    fn();
}

void ConsoleWindowThread::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    wake_.notify_one();
}

void ConsoleWindowThread::Run(std::chrono::milliseconds interval,
                              const std::function<void()>& on_tick) {
    using Clock = std::chrono::steady_clock;
    auto next_tick = Clock::now() + interval;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!posted_.empty()) {
            std::function<void()> fn = std::move(posted_.front());
            posted_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            continue;
        }
        if (Clock::now() >= next_tick) {
            lock.unlock();
            {
                std::lock_guard tick(notification_);
                on_tick();
            }
            lock.lock();
            next_tick += interval;
            if (next_tick < Clock::now()) next_tick = Clock::now() + interval;
            continue;
        }
        wake_.wait_until(lock, next_tick, [this] { return !posted_.empty(); });
    }
}

}  // namespace vellum::cli
