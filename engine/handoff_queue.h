#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "window_thread.h"

namespace vellum {

// The window thread's side of a job, as one queue: the job thread's synchronous hand-offs and its
// posted end-of-thread handler wait here until the serving thread runs them, in order.
//
// Waiting threads sleep on condition variables. Before they do, each side may watch the queue for
// a short, bounded while (Spin): a hand-off that is answered within it costs no sleep and no
// wake-up on either side, which on a virtual machine is most of a hand-off's price. The serving
// thread either sleeps in Serve until work comes, or, when it has a loop of its own (the Qt event
// loop), is woken through the callback given to SetWake and then calls Serve with a short
// deadline, which catches the hand-offs that follow in quick succession without a trip through
// its loop for each.
class HandoffQueue : public WindowThread {
public:
    // How long each side watches before it sleeps. Zero (the default) sleeps at once.
    struct Spin {
        std::chrono::nanoseconds job{0};     // a job thread, for its hand-off to have run
        std::chrono::nanoseconds server{0};  // the serving thread in Serve, for new work
    };

    HandoffQueue() = default;
    explicit HandoffQueue(Spin spin) : spin_(spin) {}

    // Job thread: runs fn on the serving thread and returns once it has finished there.
    void RunAndWait(const std::function<void()>& fn) override;

    // Any thread: queues fn to run on the serving thread.
    void Post(std::function<void()> fn) override;

    // Serving thread: runs queued work until deadline, sleeping while there is none; returns as
    // soon as the queue is empty at deadline (at once for a deadline in the past). before, when
    // set, is called before each hand-off is run. Returns the number of functions run.
    int Serve(std::chrono::steady_clock::time_point deadline,
              const std::function<void()>& before = {});

    // Called (on the job thread, with no lock held) when work is queued while the serving thread
    // is not in Serve. Set before the first job starts.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    struct Task {
        const std::function<void()>* handoff = nullptr;  // a waiting job's function
        std::function<void()> posted;                    // or a posted one
        std::atomic<bool>* done = nullptr;               // set under mutex_ when a handoff ran
    };
    void Queue(Task task);
    // Watches queued_ until it differs from seen or until deadline; true if it did.
    bool WatchForWork(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) const;

    const Spin spin_;
    std::mutex mutex_;
    std::condition_variable work_;           // the serving thread waits here for tasks
    std::condition_variable done_;           // job threads wait here for their hand-off
    std::deque<Task> tasks_;                 // guarded by mutex_
    std::atomic<std::uint64_t> queued_{0};   // tasks ever queued; written under mutex_
    bool server_sleeping_ = false;           // guarded by mutex_
    bool server_serving_ = false;            // in Serve, so it looks at the queue before it returns
    std::chrono::nanoseconds last_idle_{0};  // the serving thread's last wait for work
    std::function<void()> wake_;
};

}  // namespace vellum
