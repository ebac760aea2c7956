#include "handoff_queue.h"

namespace vellum {

void HandoffQueue::Queue(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (server_sleeping_) {
            work_.notify_one();
        } else {
            wake = static_cast<bool>(wake_);
        }
    }
    if (wake) wake_();
}

void HandoffQueue::RunAndWait(const std::function<void()>& fn) {
    bool done = false;
    Queue({&fn, {}, &done});
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return done; });
}

void HandoffQueue::Post(std::function<void()> fn) {
    Queue({nullptr, std::move(fn), nullptr});
}

int HandoffQueue::Serve(std::chrono::steady_clock::time_point deadline,
                        const std::function<void()>& before) {
    int served = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            server_sleeping_ = true;
            const bool any = work_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
            server_sleeping_ = false;
            if (!any) return served;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        if (task.handoff != nullptr) {
            if (before) before();
            (*task.handoff)();
        } else {
            task.posted();
        }
        ++served;
        lock.lock();
        if (task.done != nullptr) {
            *task.done = true;
            done_.notify_all();
        }
    }
}

}  // namespace vellum
