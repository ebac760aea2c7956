// The reading job against scripted file services: the cases only a script can pin exactly
// (a read error on a given request, sizes at buffer boundaries, listing errors, a root folder).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "job/reading_thread.h"
#include "job_runner.h"
#include "platform/coarse_clock.h"
#include "platform/read_buffers.h"
#include "results/format_thousands.h"
#include "results/job_result.h"
#include "results/report.h"

namespace {

using vellum::EntryKind;
using vellum::FolderEntry;
using vellum::kBigBufferSize;
using vellum::kSmallBufferSize;
using vellum::test::RunJob;
using Lines = std::vector<std::string>;

struct FakeFile {
    FakeFile(std::int64_t size_ = 0, std::int64_t content_ = -1, int fail_on_request_ = 0,
             std::string open_error_ = {})
        : size(size_),
          content(content_),
          fail_on_request(fail_on_request_),
          open_error(std::move(open_error_)) {}
    std::int64_t size;       // what Size() says
    std::int64_t content;    // bytes really there; -1: size (more: the file grew)
    int fail_on_request;     // 1-based read request that fails; 0: none
    std::string open_error;  // non-empty: opening fails with this OS text
    // ReadAt (damage mapping) fails for a request overlapping one of these, reads otherwise.
    std::vector<vellum::ByteRange> bad;
};

// A read request that does not return until the test lets it: a drive retrying for minutes.
class Gate {
public:
    void Enter() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        returned_ = true;
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    bool returned() {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    bool returned_ = false;
};

struct FakeFolder {
    FakeFolder(std::vector<FolderEntry> entries_ = {}, std::string cannot_list_ = {},
               std::string breaks_off_ = {})
        : entries(std::move(entries_)),
          cannot_list(std::move(cannot_list_)),
          breaks_off(std::move(breaks_off_)) {}
    std::vector<FolderEntry> entries;
    std::string cannot_list;  // non-empty: the listing cannot start
    std::string breaks_off;   // non-empty: the listing ends with this error after entries
};

class FakeFiles final : public vellum::FileServices {
public:
    std::map<std::string, FakeFile> files;
    std::map<std::string, FakeFolder> folders;
    std::vector<std::uint32_t> requests;  // every read request's size, in order
    // Called inside each request (Read or ReadAt) with its 1-based number in the job, before it
    // is answered: where a test asks for a stop or holds the request.
    std::function<void(int)> in_request;

    // Waits until no file opened here is open any more.
    void WaitAllClosed() {
        std::unique_lock lock(open_mutex_);
        open_changed_.wait(lock, [this] { return open_ == 0; });
    }

    char Separator() const override { return '/'; }
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    bool FolderExists(const std::string& path) override { return folders.count(path) > 0; }

    std::unique_ptr<vellum::OpenFile> OpenForReading(const std::string& path,
                                                     vellum::ReadMode) override {
        const auto it = files.find(path);
        if (it == files.end() || !it->second.open_error.empty()) {
            throw vellum::FileError("Cannot open file \"" + path + "\". " +
                                    (it == files.end() ? "Gone" : it->second.open_error));
        }
        std::lock_guard lock(open_mutex_);
        ++open_;
        return std::make_unique<Open>(it->second, *this);
    }

    vellum::ListingStart ListFolder(const std::string& folder) override {
        vellum::ListingStart start;
        const FakeFolder& f = folders.at(folder);
        if (!f.cannot_list.empty()) {
            start.error = f.cannot_list;
        } else {
            start.listing = std::make_unique<Listing>(f);
        }
        return start;
    }

private:
    class Open final : public vellum::OpenFile {
    public:
        Open(const FakeFile& f, FakeFiles& files) : f_(f), files_(files) {}
        ~Open() override {
            std::lock_guard lock(files_.open_mutex_);
            --files_.open_;
            files_.open_changed_.notify_all();
        }
        std::int64_t Size() override { return f_.size; }
        std::uint32_t Read(void*, std::uint32_t n) override {
            files_.requests.push_back(n);
            if (files_.in_request) files_.in_request(static_cast<int>(files_.requests.size()));
            if (++count_ == f_.fail_on_request) return 0;
            const std::int64_t content = f_.content < 0 ? f_.size : f_.content;
            const auto got = static_cast<std::uint32_t>(std::min<std::int64_t>(n, content - pos_));
            pos_ += got;
            return got;
        }
        std::int64_t ReadAt(void*, std::uint32_t n, std::int64_t offset) override {
            files_.requests.push_back(n);
            if (files_.in_request) files_.in_request(static_cast<int>(files_.requests.size()));
            for (const vellum::ByteRange& r : f_.bad) {
                if (offset < r.end() && r.start < offset + n) return -1;
            }
            return std::max<std::int64_t>(0, std::min<std::int64_t>(n, f_.size - offset));
        }

    private:
        const FakeFile& f_;
        FakeFiles& files_;
        int count_ = 0;
        std::int64_t pos_ = 0;
    };

    class Listing final : public vellum::FolderListing {
    public:
        explicit Listing(const FakeFolder& f) : f_(f) {}
        bool Next(FolderEntry& entry) override {
            if (i_ == f_.entries.size()) {
                error_ = f_.breaks_off;
                return false;
            }
            entry = f_.entries[i_++];
            return true;
        }
        const std::string& Error() const override { return error_; }

    private:
        const FakeFolder& f_;
        std::size_t i_ = 0;
        std::string error_;
    };

    std::mutex open_mutex_;
    std::condition_variable open_changed_;
    int open_ = 0;  // files open, guarded by open_mutex_
};

// The threads of this process where the system tells (Linux); 0 elsewhere.
int ThreadCount() {
#ifdef __linux__
    int n = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++n;
    }
    return n;
#else
    return 0;
#endif
}

class BufferSizeTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(BufferSizeTest, ReadErrorOnFourthRequestIsReportedAtThreeBuffers) {
    const std::uint32_t buffer = GetParam();
    FakeFiles fake;
    fake.files["/d/bad"] = {10 * std::int64_t{buffer}, -1, 4, ""};
    const auto result = RunJob({"/d/bad"}, buffer, fake);
    EXPECT_EQ(result.lines,
              (Lines{"/d/bad", "Error at position " + std::to_string(3 * buffer) + ".", ".", "",
                     "1 error detected", "", "1 file in", "0 folder",
                     vellum::FormatThousands(10 * std::int64_t{buffer}) + " bytes", ""}));
    // Every request asked for exactly the buffer, and none followed the failed one.
    EXPECT_EQ(fake.requests, std::vector<std::uint32_t>(4, buffer));
    EXPECT_EQ(result.total_bytes, 10 * std::int64_t{buffer});
}

TEST_P(BufferSizeTest, SizeAtBufferBoundariesReadsToTheEndWithoutEntry) {
    const std::uint32_t buffer = GetParam();
    const struct {
        std::int64_t size;
        std::size_t requests;
    } cases[] = {{0, 1},      {1, 1},          {buffer - 1, 1},
                 {buffer, 2}, {buffer + 1, 2}, {3 * std::int64_t{buffer}, 4}};
    for (const auto& c : cases) {
        FakeFiles fake;
        fake.files["/f"] = {c.size};
        const auto result = RunJob({"/f"}, buffer, fake);
        EXPECT_EQ(result.error_count, 0) << c.size;
        EXPECT_EQ(result.file_count, 1);
        EXPECT_EQ(result.total_bytes, c.size);
        EXPECT_EQ(fake.requests.size(), c.requests) << c.size;
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, BufferSizeTest,
                         ::testing::Values(kSmallBufferSize, kBigBufferSize));

TEST(ReadingJob, ExampleReportLineByLine) {
    // One listed folder holding two files, the first of which cannot be opened.
    FakeFiles fake;
    fake.folders["/disc/data"] = {{{"locked.bin", EntryKind::File}, {"ok.bin", EntryKind::File}}};
    fake.files["/disc/data/locked.bin"] = {500, -1, 0, "Access is denied"};
    fake.files["/disc/data/ok.bin"] = {123456};
    const auto result = RunJob({"/disc/data"}, kSmallBufferSize, fake);

    Lines report = vellum::report::Header("12/15/26 09:30:00");
    report.insert(report.end(), result.lines.begin(), result.lines.end());
    report.push_back(vellum::report::ElapsedLine(std::chrono::milliseconds(250), ":"));
    report.push_back(vellum::report::DoneLine());
    EXPECT_EQ(report, (Lines{"Vellum 3.0 Report", "", "12/15/26 09:30:00", "", "Examining...", "",
                             "/disc/data/locked.bin", "Error at position 0.",
                             "Cannot open file \"/disc/data/locked.bin\". Access is denied.", "",
                             "1 error detected", "", "2 files in", "1 folder", "123,456 bytes", "",
                             "Time elapsed: 00:00:00", "Done."}));
    // Each file is shown before it is opened, the failed one too.
    EXPECT_EQ(result.statuses, (Lines{"/disc/data/locked.bin", "/disc/data/ok.bin"}));
}

TEST(ReadingJob, GrowingFileIsNoErrorButLeavesTheTotalOverflowed) {
    FakeFiles fake;
    fake.files["/grows"] = {4096, 3 * 4096 + 10};
    const auto result = RunJob({"/grows"}, kSmallBufferSize, fake);
    EXPECT_EQ(result.error_count, 0);
    EXPECT_TRUE(result.total_overflow);
    EXPECT_EQ(result.lines, (Lines{"1 file in", "0 folder", ""}));

    // The next accepted addition clears the flag again.
    fake.files["/after"] = {10};
    const auto two = RunJob({"/grows", "/after"}, kSmallBufferSize, fake);
    EXPECT_FALSE(two.total_overflow);
    EXPECT_EQ(two.lines.back(), "");
    EXPECT_EQ(two.lines[two.lines.size() - 2], vellum::FormatThousands(two.total_bytes) + " bytes");
}

TEST(ReadingJob, StopDuringAFileCountsItInFullWithoutEntryThenAborts) {
    FakeFiles fake;
    fake.files["/big"] = {1000 * 4096};
    fake.files["/never"] = {10};
    int handoffs = 0;
    const auto result =
        RunJob({"/big", "/never"}, kSmallBufferSize, fake, [&](vellum::TReadingThread& job) {
            // The first hand-off is ShowCurrentPath of /big.
            if (++handoffs == 1) job.Terminate();
        });
    EXPECT_EQ(result.lines,
              (Lines{"1 file in", "0 folder", "4,096,000 bytes", "", "Aborted by user !", ""}));
    EXPECT_EQ(fake.requests.size(), 1u);  // the stop is polled between reads
    EXPECT_EQ(result.statuses, (Lines{"/big"}));
}

TEST(ReadingJob, FolderThatCannotBeListedOrBreaksOffGetsAnEntryAndTheWalkGoesOn) {
    FakeFiles fake;
    fake.folders["/m"] = {
        {{"locked", EntryKind::Folder}, {"broken", EntryKind::Folder}, {"z", EntryKind::File}}};
    fake.folders["/m/locked"] = {{}, "Permission denied"};
    fake.folders["/m/broken"] = {{{"x", EntryKind::File}}, "", "Input/output error"};
    fake.files["/m/broken/x"] = {5};
    fake.files["/m/z"] = {7};
    const auto result = RunJob({"/m"}, kSmallBufferSize, fake);
    EXPECT_EQ(
        result.lines,
        (Lines{"/m/locked", "Error at position 0.",
               "Cannot list folder \"/m/locked\". Permission denied.", "", "/m/broken",
               "Error at position 0.", "Cannot list folder \"/m/broken\". Input/output error.", "",
               "2 errors detected", "", "2 files in", "3 folders", "12 bytes", ""}));
}

TEST(ReadingJob, WalkSkipsFolderLinksAndSpecialFilesAndNeverDoublesTheSeparator) {
    FakeFiles fake;
    fake.folders["/"] = {{{"a", EntryKind::File},
                          {"loop", EntryKind::FolderLink},
                          {"fifo", EntryKind::Other},
                          {"gone", EntryKind::DanglingLink},
                          {"data", EntryKind::Folder}}};
    fake.folders["/data"] = {{{"b", EntryKind::File}}};
    fake.files["/a"] = {1};
    fake.files["/data/b"] = {2};
    // "/" and a folder below it both listed: both walked in full.
    const auto result = RunJob({"/", "/data"}, kSmallBufferSize, fake);
    EXPECT_EQ(result.statuses, (Lines{"/a", "/gone", "/data/b", "/data/b"}));
    EXPECT_EQ(result.file_count, 4);  // the dangling link is attempted and fails
    EXPECT_EQ(result.folder_count, 3);
    EXPECT_EQ(result.error_count, 1);
    EXPECT_EQ(result.total_bytes, 5);
}

TEST(ReadingJob, VanishedTopLevelPathsChangeNothing) {
    FakeFiles fake;
    const auto result = RunJob({"/nope", "shell:Desktop"}, kSmallBufferSize, fake);
    EXPECT_EQ(result.lines, (Lines{"0 file in", "0 folder", "0 byte", ""}));
    EXPECT_TRUE(result.statuses.empty());
}

// The file every case below reads: ten small buffers, whose fourth request fails; mapped, its
// unit at 12,288 is bad and the rest reads.
FakeFile FailingFile() {
    FakeFile f{10 * 4096, -1, 4};
    f.bad = {{3 * 4096, 4096}};
    return f;
}

// The file line of path in a kept result's text.
std::string FileLineOf(const std::string& text, const std::string& path) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"type\":\"file\"") != std::string::npos &&
            line.find("\"path\":\"" + path + "\"") != std::string::npos) {
            return line;
        }
    }
    return {};
}

// A stop that comes with a failed request, or while the failure's span is mapped, does not hide
// the failure: the file has its entry, the ranges found so far and the rest as not tried, its
// status says it failed, and it is counted.
struct StopAfterFailureCase {
    const char* name;
    bool map;
    int stop_in_request;  // the request during which the stop is asked for
    Lines entry;
    vellum::FileStatus status;
    std::vector<vellum::ByteRange> bad;
    std::vector<vellum::ByteRange> untried;
};

std::ostream& operator<<(std::ostream& out, const StopAfterFailureCase& c) {
    return out << c.name;
}

class StopAfterFailure : public ::testing::TestWithParam<StopAfterFailureCase> {};

TEST_P(StopAfterFailure, KeepsTheEntryAndTheRangesFoundSoFar) {
    const StopAfterFailureCase& c = GetParam();
    FakeFiles fake;
    fake.files["/f"] = FailingFile();
    fake.files["/never"] = {10};
    std::atomic<vellum::TReadingThread*> running{nullptr};
    fake.in_request = [&](int request) {
        if (request == c.stop_in_request) running.load()->Terminate();
    };
    vellum::test::JobRun run;
    run.options.paths = {"/f", "/never"};
    run.options.map = c.map;
    const auto kept = std::make_shared<vellum::JobResult>();
    run.options.sinks.push_back(kept);
    run.files = &fake;
    run.before_handoff = [&](vellum::TReadingThread& job) { running = &job; };
    const auto result = vellum::test::RunJob(run);

    Lines expected = c.entry;
    for (const char* line : {"", "1 error detected", "", "1 file in", "0 folder", "40,960 bytes",
                             "", "Aborted by user !", ""}) {
        expected.push_back(line);
    }
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.error_count, 1);
    ASSERT_EQ(result.outcomes.size(), 1U);
    const vellum::FileOutcome& o = result.outcomes[0];
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.error_position, 3 * 4096);
    EXPECT_EQ(o.bad, c.bad);
    EXPECT_EQ(o.untried, c.untried);
    // The kept result, which the window saves and shows, says the same.
    const std::string text = kept->Text();
    const std::string line = FileLineOf(text, "/f");
    EXPECT_NE(line.find(std::string("\"status\":\"") + vellum::StatusName(c.status) + "\""),
              std::string::npos)
        << line;
    EXPECT_NE(text.find("\"errors\":1,\"aborted\":true"), std::string::npos) << text;
}

const StopAfterFailureCase kStopAfterFailureCases[] = {
    {"WithoutMapTheFailedRequest",
     false,
     4,
     {"/f", "Error at position 12288.", "."},
     vellum::FileStatus::ReadFailed,
     {},
     {}},
    {"MapTheFailedRequest",
     true,
     4,
     {"/f", "Error at position 12288.", ".", "Not tried: 28,672 bytes",
      "Readable: 12,288 of 40,960 bytes (30.00%)"},
     vellum::FileStatus::ReadFailed,
     {},
     {{3 * 4096, 7 * 4096}}},
    {"MapTheSpansBadUnit",
     true,
     5,
     {"/f", "Error at position 12288.", ".", "Unreadable: 12,288 - 16,383 (4,096 bytes)",
      "Not tried: 24,576 bytes", "Readable: 12,288 of 40,960 bytes (30.00%)"},
     vellum::FileStatus::Damaged,
     {{3 * 4096, 4096}},
     {{4 * 4096, 6 * 4096}}},
};

INSTANTIATE_TEST_SUITE_P(Stops, StopAfterFailure, ::testing::ValuesIn(kStopAfterFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a stop, a request that does not return is given up on (requests 1 and 2 read /ok, 3 to 6
// read /f, 7 maps its bad unit, 8 reads on after it): the window thread ends the job
// while the read is still blocked, and the job thread, once its read returns, leaves everything
// alone (the view is gone by then).
struct StuckRequestCase {
    const char* name;
    bool map;
    int hang_in_request;
    Lines lines;
    vellum::FileStatus status;
    std::vector<vellum::ByteRange> bad;
    std::vector<vellum::ByteRange> untried;
    // Digests made (as for writing a manifest): the request given up was reading into the
    // hashing pool's space, which it may still write into when it returns.
    bool hashed = false;
};

std::ostream& operator<<(std::ostream& out, const StuckRequestCase& c) {
    return out << c.name;
}

class StuckRequest : public ::testing::TestWithParam<StuckRequestCase> {};

TEST_P(StuckRequest, IsGivenUpAfterAStopAndTheJobEndsWithoutIt) {
    const StuckRequestCase& c = GetParam();
    FakeFiles fake;
    fake.files["/ok"] = {5000};
    fake.files["/f"] = FailingFile();
    fake.files["/never"] = {10};
    Gate gate;
    fake.in_request = [&](int request) {
        if (request == c.hang_in_request) gate.Enter();
    };
    vellum::JobOptions options;
    options.paths = {"/ok", "/f", "/never"};
    options.map = c.map;
    options.every_outcome = true;
    const auto kept = std::make_shared<vellum::JobResult>();
    options.sinks.push_back(kept);
    if (c.hashed) options.write_algorithm = "md5";
    const int threads_before = ThreadCount();
    {
        vellum::test::TestWindowThread window;
        vellum::test::RecordingView view;
        auto job = std::make_unique<vellum::TReadingThread>(window, view, options, fake);
        bool ended = false;
        job->OnTerminate = [&] { ended = true; };
        job->Start();
        const auto serve = [&] {
            window.Serve(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
        };
        while (!gate.entered()) serve();
        // Before the stop the request is waited for, however long it takes.
        std::int64_t now = vellum::CoarseNowNs();
        EXPECT_FALSE(job->GiveUpStuckRequest(now + 100 * vellum::TReadingThread::kGiveUpAfterNs));
        job->Terminate();
        EXPECT_FALSE(job->GiveUpStuckRequest(now));  // the stop is seen
        // Given up once the grace has passed (on Windows one tick after a cancellation that a
        // scripted read does not obey).
        now += vellum::TReadingThread::kGiveUpAfterNs;
        bool given_up = false;
        for (int tick = 0; tick < 3 && !given_up; ++tick, now += 100'000'000) {
            given_up = job->GiveUpStuckRequest(now);
        }
        ASSERT_TRUE(given_up);
        while (!ended) serve();
        EXPECT_FALSE(gate.returned());
        EXPECT_TRUE(job->Abandoned());
        EXPECT_EQ(view.lines, c.lines);
        ASSERT_EQ(view.outcomes.size(), 2U);
        EXPECT_EQ(view.outcomes[0].written_digest.empty(), !c.hashed);
        const vellum::FileOutcome& o = view.outcomes[1];
        EXPECT_EQ(o.path, "/f");
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.bad, c.bad);
        EXPECT_EQ(o.untried, c.untried);
        // The request given up on is the file's slowest, as long as it was waited for.
        EXPECT_GE(o.slowest_seconds, vellum::TReadingThread::kGiveUpAfterNs / 1e9);
        EXPECT_TRUE(o.slow);
        EXPECT_TRUE(kept->ended());
        EXPECT_EQ(job->FileCount, 2);
        vellum::JobThread::Release(job);
    }
    // The window thread, the view and the job's handler are gone; the read returns now.
    gate.Release();
    fake.WaitAllClosed();
    // The job's thread deletes the job, which lets go of the result, and ends: the deletion is
    // waited for, and then (for a while at most: a sanitizer may keep a thread of its own) the
    // thread's end, so that nothing of it still runs when the process ends.
    // (Two references stay: this test's and its options'.)
    while (kept.use_count() > 2) std::this_thread::yield();
    for (int i = 0; i < 2'000 && ThreadCount() > threads_before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string text = kept->Text();
    EXPECT_NE(text.find("\"aborted\":true"), std::string::npos) << text;
    EXPECT_EQ(FileLineOf(text, "/never"), "");
}

const StuckRequestCase kStuckRequestCases[] = {
    {"Reading",
     false,
     3,
     {"2 files in", "0 folder", "45,960 bytes", "", "Aborted by user !", ""},
     vellum::FileStatus::Aborted,
     {},
     {}},
    {"ReadingHashed",
     false,
     3,
     {"2 files in", "0 folder", "45,960 bytes", "", "Aborted by user !", ""},
     vellum::FileStatus::Aborted,
     {},
     {},
     true},
    {"MappingAfterABadUnit",
     true,
     8,
     {"/f", "Error at position 12288.", ".", "Unreadable: 12,288 - 16,383 (4,096 bytes)",
      "Not tried: 24,576 bytes", "Readable: 12,288 of 40,960 bytes (30.00%)", "",
      "1 error detected", "", "2 files in", "0 folder", "45,960 bytes", "", "Aborted by user !",
      ""},
     vellum::FileStatus::Damaged,
     {{3 * 4096, 4096}},
     {{4 * 4096, 6 * 4096}}},
};

INSTANTIATE_TEST_SUITE_P(Requests, StuckRequest, ::testing::ValuesIn(kStuckRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddToTotal, RefusesWhatWouldPassTheLargestValueAndEveryNegative) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t total, n, expected_total;
        bool overflow;
    } cases[] = {
        {0, 0, 0, false},           {10, 5, 15, false},
        {kMax - 5, 5, kMax, false}, {kMax - 5, 6, kMax - 5, true},
        {kMax, 0, kMax, false},     {10, -1, 10, true},
        {0, -1, 0, true},           {0, std::numeric_limits<std::int64_t>::min(), 0, true},
    };
    vellum::test::TestWindowThread window;
    vellum::test::RecordingView view;
    for (const auto& c : cases) {
        vellum::TReadingThread job(window, view, vellum::JobOptions{});
        job.TotalBytes = c.total;
        job.TotalOverflow = !c.overflow;
        job.AddToTotal(c.n);
        EXPECT_EQ(job.TotalBytes.load(), c.expected_total) << c.total << " + " << c.n;
        EXPECT_EQ(job.TotalOverflow.load(), c.overflow) << c.total << " + " << c.n;
    }
}

}  // namespace
