#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "handoff/window_thread.h"

namespace vellum::cli {

// The console program has no window thread to hand notifications to: they run on the job thread
// itself, under the lock that the main thread's timer tick (the status line) takes too, so the
// report keeps its order and nothing runs at the same time as a notification. The main thread
// sleeps between ticks and runs the posted end-of-thread handler.
class ConsoleWindowThread final : public WindowThread {
public:
    // after_notification runs under the lock at the end of every notification (the report's
    // lines are flushed there, so whatever ends the program, the lines made so far are kept).
    explicit ConsoleWindowThread(std::function<void()> after_notification)
        : after_notification_(std::move(after_notification)) {}

    // Job thread.
    void RunAndWait(const std::function<void()>& fn) override;
    // Any thread.
    void Post(std::function<void()> fn) override;
    // Job thread: runs fn at once, as a notification that flushes nothing.
    void RunLater(std::function<void()> fn) override;

    // Main thread: calls on_tick (under the notifications' lock) every interval and runs posted
    // functions, until Quit is called from one of them.
    void Run(std::chrono::milliseconds interval, const std::function<void()>& on_tick);
    void Quit() { quit_ = true; }

private:
    const std::function<void()> after_notification_;
    std::mutex notification_;  // held by a notification and by a tick
    std::mutex mutex_;         // guards posted_
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    bool quit_ = false;  // main thread only
};

}  // namespace vellum::cli
