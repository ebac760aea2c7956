#include "handoff_queue.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace vellum {

namespace {

using Clock = std::chrono::steady_clock;

// Tells the core that this is a wait loop, so a sibling hardware thread gets the pipeline.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Spins until done() or until deadline; reads the clock once every few rounds only.
template <typename Done>
bool SpinUntil(Done done, Clock::time_point deadline) {
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            CpuRelax();
        }
        if (Clock::now() >= deadline) return done();
    }
}

}  // namespace

void HandoffQueue::Queue(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        queued_.store(queued_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (server_sleeping_) {
            work_.notify_one();
        } else if (!server_serving_) {
            wake = static_cast<bool>(wake_);
        }
    }
    if (wake) wake_();
}

void HandoffQueue::RunAndWait(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    Queue({&fn, {}, &done});
    if (spin_.job.count() > 0 &&
        SpinUntil([&] { return done.load(std::memory_order_acquire); }, Clock::now() + spin_.job)) {
        // Setting done is the server's last access to this hand-off.
        return;
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return done.load(std::memory_order_relaxed); });
}

void HandoffQueue::Post(std::function<void()> fn) {
    Queue({nullptr, std::move(fn), nullptr});
}

bool HandoffQueue::WatchForWork(std::uint64_t seen, Clock::time_point deadline) const {
    return SpinUntil([&] { return queued_.load(std::memory_order_acquire) != seen; }, deadline);
}

int HandoffQueue::Serve(Clock::time_point deadline, const std::function<void()>& before) {
    int served = 0;
    std::unique_lock lock(mutex_);
    server_serving_ = true;
    for (;;) {
        if (tasks_.empty()) {
            // Spins only while work has been coming within the spin: a job that spends longer on
            // each file than that would find the serving thread asleep anyway.
            const Clock::time_point idle = Clock::now();
            if (spin_.server.count() > 0 && last_idle_ <= spin_.server) {
                // Queue does not wake a serving thread: it is bound to look here again.
                const std::uint64_t seen = queued_.load(std::memory_order_relaxed);
                lock.unlock();
                WatchForWork(seen, std::min(deadline, idle + spin_.server));
                lock.lock();
            }
            if (tasks_.empty()) {
                server_sleeping_ = true;
                const bool any =
                    work_.wait_until(lock, deadline, [this] { return !tasks_.empty(); });
                server_sleeping_ = false;
                if (!any) {
                    server_serving_ = false;
                    return served;
                }
            }
            last_idle_ = Clock::now() - idle;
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
            task.done->store(true, std::memory_order_release);
            done_.notify_all();
        }
    }
}

}  // namespace vellum
