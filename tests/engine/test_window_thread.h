#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_services.h"
#include "reading_thread.h"
#include "report_view.h"

namespace vellum::test {

// A window thread for tests: the test's own thread serves the job's hand-offs in RunUntilDone,
// so notifications run there while the job waits, as in the front ends. It also checks that every
// hand-off really comes from another thread.
class TestWindowThread final : public WindowThread {
public:
    // The thread that constructs it is the window thread.
    TestWindowThread() : window_id_(std::this_thread::get_id()) {}

    void RunAndWait(const std::function<void()>& fn) override;
    void Post(std::function<void()> fn) override;

    // Serves hand-offs until a posted function has run. Calls between(), when set, on this thread
    // before each hand-off is served (the job is then blocked in it).
    void RunUntilDone(const std::function<void()>& between = {});

    bool handoff_from_window_thread() const { return handoff_from_window_thread_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;  // hand-offs and posted functions, in order
    bool done_ = false;
    const std::thread::id window_id_;
    bool handoff_from_window_thread_ = false;
};

// Collects what the job shows.
class RecordingView final : public ReportView {
public:
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> statuses;
    std::vector<std::string> lines;
};

struct JobResult {
    std::vector<std::string> lines;     // summary and entries, as the job wrote them
    std::vector<std::string> statuses;  // ShowCurrentPath texts, in order
    std::int64_t file_count = 0;
    std::int64_t folder_count = 0;
    std::int64_t error_count = 0;
    std::int64_t total_bytes = 0;
    bool total_overflow = false;
};

// Runs one job over paths with the given buffer size (4096 or 2097152) and returns what it
// reported. between, when set, runs on this thread before each hand-off is served.
JobResult RunJob(const std::vector<std::string>& paths, std::uint32_t buffer_size,
                 FileServices& files = PlatformFileServices(),
                 const std::function<void(TReadingThread&)>& between = {});

}  // namespace vellum::test
