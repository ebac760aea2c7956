/*
 * Counts a job's files, folders and bytes on a thread of its own: Start launches Run, which walks
 * each top-level path, recursing through CountFolder and sizing files in CountFile. The counters
 * are written only by that thread and read elsewhere through relaxed loads. Stop sets a flag
 * checked between paths and folder entries, and done_ is set only when the walk finishes without a
 * stop.
 */
#include "job/job_size_counter.h"

#include <algorithm>
#include <limits>

#include "platform/thread_priority.h"

namespace vellum {

JobSizeCounter::JobSizeCounter(const JobOptions& options, FileServices& files)
    : paths_(options.paths), skip_(options.skip), files_(files) {}

JobSizeCounter::~JobSizeCounter() {
    // Stopping first makes the join wait for at most the entry in progress, not the whole
    // remaining tree.
    Stop();
    if (thread_.joinable()) thread_.join();
}

void JobSizeCounter::Start() {
    thread_ = std::thread([this] { Run(); });
}

void JobSizeCounter::Run() {
    LowerCurrentThreadPriority();
    // The job's top-level rules (ProcessPaths): a file, else a folder, else nothing.
    for (const std::string& path : paths_) {
        if (Stopped()) return;
        if (files_.FileExists(path)) {
            CountFile(path);
        } else if (files_.FolderExists(path)) {
            CountFolder(path);
        }
    }
    // This release store pairs with Done's acquire load, so counts read after Done returns true
    // are final.
    if (!Stopped()) done_.store(true, std::memory_order_release);
}

void JobSizeCounter::CountFile(const std::string& path) {
    const std::int64_t size = files_.FileSizeOf(path);
    // A size of zero or below adds no bytes, but the file is still counted below.
    if (size > 0) {
        // As the job's AddToTotal: a sum that would pass the largest value is not made.
        const std::int64_t total = bytes_.load(std::memory_order_relaxed);
        // For example, with total at max minus 10 and size 20, the sum is skipped and total stays.
        if (total <= std::numeric_limits<std::int64_t>::max() - size) {
            bytes_.store(total + size, std::memory_order_relaxed);
        }
    }
    // Only the counting thread writes, so a separate load and store cannot lose an increment.
    files_count_.store(files_count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The job's ScanFolder, with the file's size in place of its reading.
void JobSizeCounter::CountFolder(const std::string& folder) {
    folders_count_.store(folders_count_.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
    const char separator = files_.Separator();
    std::string prefix = folder;
    // For example, with a "/" separator, "/a" becomes "/a/" and "/a/" is left as it is.
    if (prefix.empty() || prefix.back() != separator) prefix += separator;
    ListingStart start = files_.ListFolder(folder);
    // The folder was already counted above, so an unlistable folder adds one folder and nothing
    // else.
    if (!start.listing) return;
    FolderEntry entry;
    while (!Stopped() && start.listing->Next(entry)) {
        switch (entry.kind) {
            case EntryKind::Folder:
                CountFolder(prefix + entry.name);
                break;
            case EntryKind::File:
            case EntryKind::DanglingLink: {
                std::string path = prefix + entry.name;
                // Skipped paths match only by exact string, with no check for the same file under
                // another spelling.
                if (std::find(skip_.begin(), skip_.end(), path) == skip_.end()) CountFile(path);
                break;
            }
            case EntryKind::FolderLink:
            case EntryKind::Other:
                break;
        }
    }
}

}  // namespace vellum
