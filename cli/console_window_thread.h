#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "window_thread.h"

namespace vellum::cli {

// The console program's main thread in the role of the window thread: it runs the job's
// notifications while the job waits, the end-of-thread handler, and a timer tick.
//
// A hand-off is a thread round trip per file. While files come in quick succession (a warm cache,
// many small files) both sides wait for each other by yielding the CPU rather than sleeping: on
// two CPUs the other side answers within a microsecond, and when both threads share one CPU a
// yield hands it straight to the thread that has work, where a sleep would cost a futex wake-up
// and a spin with pause would burn the other's time slice. When the job waits on the medium, the
// main thread sleeps until the next hand-off or tick.
class ConsoleWindowThread final : public WindowThread {
public:
    // Job thread.
    void RunAndWait(const std::function<void()>& fn) override;
    // Any thread.
    void Post(std::function<void()> fn) override;

    // Main thread: serves hand-offs and posted functions, and calls on_tick every interval, until
    // Quit is called (from a function run here).
    void Run(std::chrono::milliseconds interval, const std::function<void()>& on_tick);
    void Quit() { quit_ = true; }

private:
    enum : int { kEmpty = 0, kPending = 1, kDone = 2 };

    void ServePending();
    bool RunPosted();

    std::atomic<int> state_{kEmpty};
    const std::function<void()>* pending_ = nullptr;
    std::atomic<bool> main_sleeping_{false};
    std::atomic<bool> job_sleeping_{false};
    std::atomic<bool> has_posted_{false};
    std::mutex mutex_;
    std::condition_variable main_wake_;
    std::condition_variable job_wake_;
    std::deque<std::function<void()>> posted_;  // guarded by mutex_
    bool quit_ = false;                         // main thread only
};

}  // namespace vellum::cli
