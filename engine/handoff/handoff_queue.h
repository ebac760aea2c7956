#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "handoff/wait_word.h"
#include "handoff/window_thread.h"

namespace vellum {

// The window thread's side of a job, as one queue: the job thread's synchronous hand-offs and its
// posted end-of-thread handler wait here until the serving thread runs them, in order.
//
// Waiting threads sleep on a counter (a futex on Linux) and are woken only when asleep. Before
// they do, each side may watch the queue for a short, bounded while (Spin): a hand-off that is
// answered within it costs no sleep and no wake-up on either side, which on a virtual machine is
// most of a hand-off's price. A job may also wake a sleeping server ahead of a hand-off
// (Expect), so that the server's wake-up overlaps the job's last work before it. The serving
// thread either sleeps in Serve until work comes, or, when it has a loop of its own (the Qt event
// loop), is woken through the callback given to SetWake and then calls Serve with a short
// deadline, which catches the hand-offs that follow in quick succession without a trip through
// its loop for each.
class HandoffQueue : public WindowThread {
public:
    // How long each side watches before it sleeps. Zero (the default) sleeps at once.
    struct Spin {
        std::chrono::nanoseconds job{0};  // a job thread, for its hand-off to have run
        // The serving thread in Serve, for new work after short gaps, from jobs that give no
        // hints.
        std::chrono::nanoseconds server{0};
        // The serving thread in Serve (woken if it sleeps) when a job says that it will hand off
        // shortly (Expect). Zero: Expect does nothing.
        std::chrono::nanoseconds expected{0};
    };

    HandoffQueue() = default;
    explicit HandoffQueue(Spin spin) : spin_(spin) {}

    // Job thread: runs fn on the serving thread and returns once it has finished there.
    void RunAndWait(const std::function<void()>& fn) override;

    // Any thread: queues fn to run on the serving thread.
    void Post(std::function<void()> fn) override;

    // Job thread: has the serving thread watch for the coming hand-off, waking it if it sleeps in
    // Serve.
    void Expect() override;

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
        std::uint32_t ticket = 0;                        // a hand-off's place among hand-offs
    };
    // Returns the task's ticket.
    std::uint32_t Queue(Task task);

    const Spin spin_;
    std::mutex mutex_;  // guards tasks_, handoffs_ and server_serving_
    std::deque<Task> tasks_;
    std::uint32_t handoffs_ = 0;   // hand-offs ever queued: the last ticket given
    bool server_serving_ = false;  // in Serve, so it looks at the queue before it returns
    // Tasks ever queued, changed under mutex_: the serving thread sleeps on it for work.
    WaitWord queued_;
    // The ticket of the last hand-off that has run: jobs sleep on it. Hand-offs run in the order
    // of their tickets, so a job's has run once this has reached it.
    WaitWord completed_;
    std::atomic<bool> server_sleeping_{false};
    std::atomic<bool> expected_{false};  // a job has said it will hand off shortly
    std::atomic<int> job_sleepers_{0};
    std::chrono::nanoseconds last_idle_{0};  // the serving thread's last wait for work
    bool last_hinted_ = false;               // the job said Expect during that wait
    std::function<void()> wake_;
};

}  // namespace vellum
