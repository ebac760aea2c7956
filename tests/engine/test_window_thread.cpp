/*
 * Runs a reading job with the test's own thread acting as its window thread. The job thread queues
 * hand-offs through RunAndWait, and RunUntilDone serves them one at a time on the test thread. A
 * function queued through Post ends that loop once it has run. RunJob joins a TReadingThread to
 * such a thread and a RecordingView, starts it and serves it. It then throws unless every hand-off
 * came from another thread and the end handler ran on the test thread.
 */
#include "test_window_thread.h"

#include "read_buffers.h"

namespace vellum::test {

void TestWindowThread::RunAndWait(const std::function<void()>& fn) {
    // Only the window thread serves the queue, so a hand-off asked from it cannot be served; this
    // is recorded for RunJob to refuse.
    if (std::this_thread::get_id() == window_id_) handoff_from_window_thread_ = true;
    std::unique_lock lock(mutex_);
    bool finished = false;
    // finished is set under the mutex so the waiting caller's predicate sees it. The task uses the
    // caller's locals, which live until that wait returns.
    queue_.push_back([&] {
        fn();
        std::lock_guard inner(mutex_);
        finished = true;
    });
    wake_.notify_all();
    wake_.wait(lock, [&] { return finished; });
}

void TestWindowThread::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back([this, fn = std::move(fn)] {
        fn();
        std::lock_guard inner(mutex_);
        done_ = true;
    });
    wake_.notify_all();
}

void TestWindowThread::RunUntilDone(const std::function<void()>& between) {
    std::unique_lock lock(mutex_);
    while (!done_) {
        wake_.wait(lock, [this] { return !queue_.empty(); });
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the task runs, so the job thread can queue more and RunAndWait's task can
        // take the mutex to set finished.
        lock.unlock();
        if (between) between();
        task();
        lock.lock();
        wake_.notify_all();
    }
}

JobResult RunJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                 FileServices& files, const std::function<void(TReadingThread&)>& between) {
    TestWindowThread window;
    RecordingView view;
    TReadingThread job(window, view, files);
    job.Paths = std::make_unique<std::vector<std::string>>(paths);
    job.BufferSize = buffer_size;
    // Only kBigBufferSize selects BigBuffer; any other size uses SmallBuffer.
    job.Buffer = buffer_size == kBigBufferSize ? static_cast<void*>(BigBuffer)
                                               : static_cast<void*>(SmallBuffer);
    bool finished_on_window_thread = false;
    const std::thread::id window_id = std::this_thread::get_id();
    job.OnTerminate = [&] {
        finished_on_window_thread = std::this_thread::get_id() == window_id;
        job.Paths.reset();
    };
    job.Start();
    window.RunUntilDone([&] {
        if (between) between(job);
    });
    // A hand-off from the window thread, or an end handler run elsewhere, makes the whole run
    // fail.
    if (window.handoff_from_window_thread() || !finished_on_window_thread) {
        throw std::logic_error("notification or end handler ran on the wrong thread");
    }
    return {view.lines,     view.statuses,         job.FileCount,           job.FolderCount,
            job.ErrorCount, job.TotalBytes.load(), job.TotalOverflow.load()};
}

}  // namespace vellum::test
