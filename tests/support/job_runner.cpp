/*
 * Runs one reading job to its end, with the calling thread serving as its window thread, and
 * gathers what the job reported. RunJob builds the test queue, a recording view and the job, then
 * starts the job. It serves hand-offs in tick-long slices until the end handler sets done. The two
 * shorthands only fill a JobRun.
 */
#include "job_runner.h"

#include <stdexcept>

#include "platform/read_buffers.h"

namespace vellum::test {

JobResult RunJob(const JobRun& run) {
    TestWindowThread window;
    RecordingView view;
    TReadingThread job(window, view, run.options, *run.files);
    bool done = false;
    bool finished_on_window_thread = false;
    const std::thread::id window_id = std::this_thread::get_id();
    // The end handler runs while this thread serves hand-offs, so done and
    // finished_on_window_thread are written and read on one thread only.
    job.OnTerminate = [&] {
        finished_on_window_thread = std::this_thread::get_id() == window_id;
        job.Paths.reset();
        done = true;
    };
    if (run.on_start) run.on_start(job);
    job.Start();
    const auto before = [&] {
        if (run.before_handoff) run.before_handoff(job);
    };
    while (!done) {
        // Serve returning 0 means the tick passed with no hand-off served. Only then is on_tick
        // called, so a simulated user action always lands between hand-offs.
        if (window.Serve(std::chrono::steady_clock::now() + run.tick, before) == 0 && run.on_tick) {
            run.on_tick(job);
        }
    }
    // Wrong-thread calls are checked only after the job has ended, so a failing test does not
    // leave the job running.
    if (window.handoff_from_window_thread() || !finished_on_window_thread) {
        throw std::logic_error("notification or end handler ran on the wrong thread");
    }
    return {view.lines,
            view.statuses,
            job.FileCount,
            job.FolderCount,
            job.ErrorCount,
            job.TotalBytes.load(),
            job.TotalOverflow.load(),
            view.outcomes};
}

JobResult RunJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                 FileServices& files, const std::function<void(TReadingThread&)>& before_handoff) {
    JobRun run;
    run.options.paths = paths;
    // Any size other than kBigBufferSize, including kSmallBufferSize, selects the small buffer.
    run.options.big_buffer = buffer_size == kBigBufferSize;
    run.files = &files;
    run.before_handoff = before_handoff;
    return RunJob(run);
}

JobResult RunReadingJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                        const std::function<void(TReadingThread&)>& on_tick) {
    JobRun run;
    run.options.paths = paths;
    run.options.big_buffer = buffer_size == kBigBufferSize;
    run.on_tick = on_tick;
    return RunJob(run);
}

}  // namespace vellum::test
