#include "handoff/handoff_queue.h"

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

std::uint32_t HandoffQueue::Queue(Task task) {
    std::uint32_t ticket = 0;
    bool serving = false;
    {
        std::lock_guard lock(mutex_);
        if (task.handoff != nullptr) task.ticket = ticket = ++handoffs_;
        tasks_.push_back(std::move(task));
        queued_.Increment();
        serving = server_serving_;
    }
    if (!serving) {
        // Outside Serve: its own loop has to be told. Inside, it looks at the queue before it
        // sleeps or returns, and if it sleeps already, the count it sleeps on has changed.
        if (wake_) wake_();
    } else if (server_sleeping_.load()) {
        queued_.WakeAll();
    }
    return ticket;
}

void HandoffQueue::RunAndWait(const std::function<void()>& fn) {
    const std::uint32_t ticket = Queue({&fn, {}, 0});
    const auto ran = [&](std::memory_order order) {
        return static_cast<std::int32_t>(completed_.Load(order) - ticket) >= 0;
    };
    if (spin_.job.count() > 0 &&
        SpinUntil([&] { return ran(std::memory_order_acquire); }, Clock::now() + spin_.job)) {
        return;
    }
    while (!ran(std::memory_order_acquire)) {
        job_sleepers_.fetch_add(1);
        const std::uint32_t seen = completed_.Load();
        if (static_cast<std::int32_t>(seen - ticket) < 0) completed_.Wait(seen);
        job_sleepers_.fetch_sub(1);
    }
}

void HandoffQueue::Post(std::function<void()> fn) {
    Queue({nullptr, std::move(fn), 0});
}

void HandoffQueue::Expect() {
    if (spin_.expected.count() <= 0 || expected_.load(std::memory_order_relaxed)) return;
    // Seen by a serving thread before it sleeps, or it wakes the sleeping one.
    expected_.store(true);
    if (server_sleeping_.load()) queued_.WakeAll();
}

int HandoffQueue::Serve(Clock::time_point deadline, const std::function<void()>& before) {
    int served = 0;
    std::unique_lock lock(mutex_);
    server_serving_ = true;
    for (;;) {
        if (tasks_.empty()) {
            // Everything counted up to here is served: a different count means a new task.
            const std::uint32_t seen = queued_.Load(std::memory_order_relaxed);
            lock.unlock();
            const Clock::time_point idle = Clock::now();
            const auto came = [&] { return queued_.Load(std::memory_order_acquire) != seen; };
            // Without a word from the job, spins only while work has been coming within the spin
            // (a run of files that cannot be opened); a job that spends longer on each file than
            // that would find the serving thread asleep anyway. A job that says when its next
            // hand-off is near (Expect) is watched for then, and not in between.
            bool hinted = false;
            const auto watch_if_hinted = [&] {
                if (!expected_.exchange(false, std::memory_order_acq_rel)) return false;
                hinted = true;
                SpinUntil(came, std::min(deadline, Clock::now() + spin_.expected));
                return true;
            };
            if (!watch_if_hinted() && spin_.server.count() > 0 && last_idle_ <= spin_.server &&
                !last_hinted_) {
                SpinUntil(came, std::min(deadline, idle + spin_.server));
            }
            if (!came()) {
                server_sleeping_.store(true);
                while (queued_.Load() == seen && Clock::now() < deadline) {
                    // A hint given before this thread said it sleeps is seen here; one given
                    // after wakes it, unless it comes just before the wait begins: the hand-off
                    // itself then wakes it, as without the hint.
                    if (expected_.load()) {
                        server_sleeping_.store(false);
                        watch_if_hinted();
                        server_sleeping_.store(true);
                        continue;
                    }
                    queued_.Wait(seen, deadline);
                }
                server_sleeping_.store(false);
            }
            last_hinted_ = hinted;
            lock.lock();
            if (tasks_.empty()) {
                server_serving_ = false;
                return served;
            }
            last_idle_ = Clock::now() - idle;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        if (task.handoff != nullptr) {
            // A hint given before this hand-off (one that came too late to be watched for) is
            // not about the next one: its job is waiting here and says nothing until it is done.
            // It still tells that the job gives hints.
            if (expected_.exchange(false, std::memory_order_relaxed)) last_hinted_ = true;
            if (before) before();
            (*task.handoff)();
            // The job may return as soon as it sees this: the task is not touched after it.
            completed_.Store(task.ticket);
            if (job_sleepers_.load() > 0) completed_.WakeAll();
        } else {
            task.posted();
        }
        ++served;
        lock.lock();
    }
}

}  // namespace vellum
