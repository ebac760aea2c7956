// count_ahead: one reading job over PATH..., with or without its size counted ahead beside it
// (bench/count_ahead.sh runs the two alternately). Prints nothing; the caller times it.
//
//   count_ahead [--count] [--cached] [--big-buffer] PATH...
//
// The notifications run on the job's thread, as in vellum-cli; the main thread polls the
// counters every 100 ms as a front end's timer does.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "job/job_size_counter.h"
#include "job/reading_thread.h"
#include "results/report_view.h"

namespace {

class InlineWindow final : public vellum::WindowThread {
public:
    void RunAndWait(const std::function<void()>& fn) override { fn(); }
    void Post(std::function<void()> fn) override {
        fn();
        std::lock_guard lock(mutex_);
        done_ = true;
        wake_.notify_all();
    }
    // Waits until the end-of-thread handler ran, calling tick every 100 ms meanwhile.
    void Wait(const std::function<void()>& tick) {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            tick();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
};

class NullView final : public vellum::ReportView {
public:
    void ShowStatus(const std::string&) override {}
    void AppendLine(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    vellum::JobOptions options;
    bool count = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0) {
            count = true;
        } else if (std::strcmp(argv[i], "--cached") == 0) {
            options.read_mode = vellum::ReadMode::Cached;
        } else if (std::strcmp(argv[i], "--big-buffer") == 0) {
            options.big_buffer = true;
        } else {
            options.paths.emplace_back(argv[i]);
        }
    }
    InlineWindow window;
    NullView view;
    vellum::TReadingThread job(window, view, options);
    vellum::JobSizeCounter size(options);
    job.OnTerminate = [&] { size.Stop(); };
    job.Start();
    if (count) size.Start();
    volatile std::int64_t seen = 0;
    window.Wait([&] { seen = job.TotalBytes.load() + size.Bytes(); });
    return 0;
}
