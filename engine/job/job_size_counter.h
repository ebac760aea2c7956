#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job/job_options.h"
#include "platform/file_services.h"

namespace vellum {

// A job's size, counted ahead of it: a thread of its own walks the job's paths as the job will
// (the same file services, the same rules: links to folders not followed, special files and
// skipped paths left out, folders that cannot be listed counted), taking each file's size from
// its metadata without opening it, and publishes the running counts. It runs at the platform's
// lowest I/O priority, so that its metadata reads wait for the job's data reads.
//
// The counts match the job's FileCount, FolderCount and TotalBytes at its end, except that a file
// the job cannot open (no permission, a dangling link) counts its size here if its metadata
// states one, and that files which change meanwhile count as the listing saw them.
//
// Threads: the constructor, Start, Stop and the destructor on the front end's thread; the
// counters may be read from any thread at any time.
class JobSizeCounter {
public:
    // files must outlive the counting thread (the destructor waits for it).
    explicit JobSizeCounter(const JobOptions& options,
                            FileServices& files = PlatformFileServices());
    // Stops the walk and waits for it, which is at most one folder entry.
    ~JobSizeCounter();
    JobSizeCounter(const JobSizeCounter&) = delete;
    JobSizeCounter& operator=(const JobSizeCounter&) = delete;

    // Starts the walk. Call once.
    void Start();
    // Asks the walk to stop at its next entry; never waits. Done() then stays false.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }

    std::int64_t Files() const { return files_count_.load(std::memory_order_relaxed); }
    std::int64_t Folders() const { return folders_count_.load(std::memory_order_relaxed); }
    std::int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }
    // True once the walk has ended by itself: the counts are the job's whole size. The counts
    // read after Done() returned true are the final ones.
    bool Done() const { return done_.load(std::memory_order_acquire); }

    // The starting thread: joins the counting thread once it is done, so that a process that
    // ends at once (a second Ctrl-C) never leaves a finished thread unjoined. Cheap otherwise.
    void JoinIfDone() {
        if (Done() && thread_.joinable()) thread_.join();
    }

private:
    void Run();
    void CountFile(const std::string& path);
    void CountFolder(const std::string& folder);
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

    const std::vector<std::string> paths_;
    const std::vector<std::string> skip_;
    FileServices& files_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::int64_t> files_count_{0};
    std::atomic<std::int64_t> folders_count_{0};
    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace vellum
