#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "window_thread.h"

namespace vellum {

// The window thread's side of a job, as one queue: the job thread's synchronous hand-offs and its
// posted end-of-thread handler wait here until the serving thread runs them, in order.
//
// Nothing spins. A job thread waiting for its hand-off sleeps on a condition variable; the
// serving thread either sleeps in Serve until work comes, or, when it has a loop of its own (the
// Qt event loop), is woken through the callback given to SetWake and then calls Serve with a
// short deadline, which catches the hand-offs that follow in quick succession without a trip
// through its loop for each.
class HandoffQueue : public WindowThread {
public:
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
    // is not sleeping in Serve. Set before the first job starts.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    struct Task {
        const std::function<void()>* handoff = nullptr;  // a waiting job's function
        std::function<void()> posted;                    // or a posted one
        bool* done = nullptr;                            // set under mutex_ when a handoff ran
    };
    void Queue(Task task);

    std::mutex mutex_;
    std::condition_variable work_;  // the serving thread waits here for tasks
    std::condition_variable done_;  // job threads wait here for their hand-off
    std::deque<Task> tasks_;        // guarded by mutex_
    bool server_sleeping_ = false;  // guarded by mutex_
    std::function<void()> wake_;
};

}  // namespace vellum
