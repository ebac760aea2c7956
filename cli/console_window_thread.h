#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "window_thread.h"

namespace vellum::cli {

// The window thread of the console program. What the job needs of a window thread is that its
// notifications, the end-of-thread handler and the timer tick run one at a time and never
// overlap; the console holds nothing that belongs to one particular thread. So the role is a lock
// rather than a thread: a notification runs on the job thread itself while it holds the role, and
// the main thread takes the role in turn to run posted functions and the tick.
//
// A notification per file then costs one uncontended lock instead of a round trip between two
// threads, which is slow as soon as the two share a CPU, and the main thread sleeps between ticks
// instead of spinning.
class ConsoleWindowThread final : public WindowThread {
public:
    // Job thread: runs fn here, holding the role, and returns when it has finished.
    void RunAndWait(const std::function<void()>& fn) override;
    // Any thread.
    void Post(std::function<void()> fn) override;

    // Main thread: runs posted functions and calls on_tick every interval, each holding the role,
    // until Quit is called (from a function run in the role).
    void Run(std::chrono::milliseconds interval, const std::function<void()>& on_tick);
    void Quit() { quit_.store(true); }

private:
    std::mutex role_;   // held by whichever thread acts as the window thread
    std::mutex mutex_;  // guards posted_
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> quit_{false};
};

}  // namespace vellum::cli
