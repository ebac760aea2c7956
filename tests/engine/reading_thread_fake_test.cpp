// The reading job against scripted file services: the cases only a script can pin exactly
// (a read error on a given request, sizes at buffer boundaries, listing errors, a root folder).

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "format_thousands.h"
#include "job_runner.h"
#include "read_buffers.h"
#include "reading_thread.h"
#include "report.h"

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
        return std::make_unique<Open>(it->second, requests);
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
        Open(const FakeFile& f, std::vector<std::uint32_t>& log) : f_(f), log_(log) {}
        std::int64_t Size() override { return f_.size; }
        std::uint32_t Read(void*, std::uint32_t n) override {
            log_.push_back(n);
            if (++count_ == f_.fail_on_request) return 0;
            const std::int64_t content = f_.content < 0 ? f_.size : f_.content;
            const auto got = static_cast<std::uint32_t>(std::min<std::int64_t>(n, content - pos_));
            pos_ += got;
            return got;
        }

    private:
        const FakeFile& f_;
        std::vector<std::uint32_t>& log_;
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
};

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
