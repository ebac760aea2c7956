#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "handoff/handoff_queue.h"
#include "job/job_options.h"
#include "job/reading_thread.h"
#include "platform/file_services.h"
#include "results/report_view.h"

namespace vellum::test {

// A window thread for tests: the test's own thread serves the job's hand-offs (RunJob), so
// notifications run there while the job waits, as in the front ends. It also notes a hand-off
// that comes from the serving thread itself, which would deadlock a front end.
class TestWindowThread final : public HandoffQueue {
public:
    // The thread that constructs it is the window thread.
    TestWindowThread() : window_id_(std::this_thread::get_id()) {}

    void RunAndWait(const std::function<void()>& fn) override {
        if (std::this_thread::get_id() == window_id_) handoff_from_window_thread_ = true;
        HandoffQueue::RunAndWait(fn);
    }

    bool handoff_from_window_thread() const { return handoff_from_window_thread_; }

private:
    const std::thread::id window_id_;
    bool handoff_from_window_thread_ = false;
};

// Collects what the job shows.
class RecordingView final : public ReportView {
public:
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    void FileFinished(const FileOutcome& outcome) override { outcomes.push_back(outcome); }
    std::vector<std::string> statuses;
    std::vector<std::string> lines;
    std::vector<FileOutcome> outcomes;
};

// What a job reported, read after its end-of-thread handler ran.
struct JobResult {
    std::vector<std::string> lines;     // entries, summary and "Aborted by user !"
    std::vector<std::string> statuses;  // ShowCurrentPath texts, in order
    std::int64_t file_count = 0;
    std::int64_t folder_count = 0;
    std::int64_t error_count = 0;
    std::int64_t total_bytes = 0;
    bool total_overflow = false;
    std::vector<FileOutcome> outcomes;  // those the view was handed (FileFinished)
};
using JobOutcome = JobResult;

// How a test runs one job.
struct JobRun {
    JobOptions options;
    FileServices* files = &PlatformFileServices();
    // Called on the test's thread once the job is made, before it starts.
    std::function<void(TReadingThread&)> on_start;
    // Called on the test's thread before each hand-off is served (the job is then blocked in it).
    std::function<void(TReadingThread&)> before_handoff;
    // Called on the test's thread whenever tick passes without a hand-off: where a test does what
    // a user does while a read is under way (press ABORT, pull the medium).
    std::function<void(TReadingThread&)> on_tick;
    std::chrono::milliseconds tick{2};
};

// Runs the job on the test's thread as its window thread and returns what it reported. Throws
// std::logic_error when a notification or the end-of-thread handler ran on the wrong thread.
JobResult RunJob(const JobRun& run);

// Shorthands: paths with a buffer of buffer_size bytes (kSmallBufferSize or kBigBufferSize),
// reading from the medium.
JobResult RunJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                 FileServices& files = PlatformFileServices(),
                 const std::function<void(TReadingThread&)>& before_handoff = {});
JobResult RunReadingJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                        const std::function<void(TReadingThread&)>& on_tick = {});

}  // namespace vellum::test
