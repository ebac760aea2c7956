// The reading job on a file system that really fails: vellum_faultfs mounted through FUSE, read
// with the platform's file services, the job run by a window thread of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fault_fs_mount.h"
#include "job_runner.h"
#include "platform/read_buffers.h"
#include "results/format_thousands.h"

namespace {

using vellum::kBigBufferSize;
using vellum::kSmallBufferSize;
using vellum::TReadingThread;
using vellum::test::FaultFsMount;
using vellum::test::JobOutcome;
using vellum::test::ReadRequest;
using vellum::test::RunReadingJob;
using Lines = std::vector<std::string>;

constexpr std::int64_t kMiB = 1024 * 1024;

std::string BytesLine(std::int64_t n) {
    return vellum::FormatThousands(n) + " bytes";
}

// ---------------------------------------------------------------------------------------------
// Where a read error is reported.
//
// vellum_faultfs fails every request that reaches the bad byte. Through the page cache the kernel
// asks for read-ahead windows of many pages; when one fails, it reads its pages again one at a
// time as the reader comes to them, so the pages before the bad one arrive intact and the reader's
// error comes at the start of the page that holds the bad byte. (A kernel that retried in folios
// larger than a page would move it back to the folio's start.) With direct_io the reader's
// requests reach the file system as made, and the error comes with the request holding the bad
// byte. Either way, the engine's request in which the error comes fails as a whole
// (OpenFile::Read gives 0 for an error anywhere in it), and the entry's position is where that
// request began: where the kernel fails, rounded down to the buffer size. Both buffers are whole
// numbers of 4 KiB pages, so with such pages that is the bad byte rounded down to the buffer, with
// or without the page cache.

struct ReadErrorCase {
    std::uint32_t buffer;
    bool direct_io;
};

std::string Name(const ReadErrorCase& c) {
    return std::string(c.buffer == kSmallBufferSize ? "SmallBuffer" : "BigBuffer") +
           (c.direct_io ? "DirectIo" : "PageCache");
}
void PrintTo(const ReadErrorCase& c, std::ostream* os) {
    *os << Name(c);
}

class ReadErrorPosition : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadErrorPosition, IsTheStartOfTheFailedRequest) {
    const auto [buffer, direct_io] = GetParam();
    constexpr std::int64_t kSize = 4 * kMiB;
    // The first byte, the last byte of the first page, the first of the second, a byte inside a
    // page past the first big buffer, the file's last byte.
    const std::int64_t bad_bytes[] = {0, 4095, 4096, 3000000, kSize - 1};
    std::string config;
    for (const std::int64_t bad : bad_bytes) {
        config += "file disc/at" + std::to_string(bad) + " size=" + std::to_string(kSize) +
                  " read_error_at=" + std::to_string(bad) + (direct_io ? " direct_io" : "") + "\n";
    }
    VELLUM_MOUNT_FAULTFS(fs, config);

    const JobOutcome outcome = RunReadingJob({fs.Path("disc")}, buffer);

    const std::int64_t page = direct_io ? 1 : sysconf(_SC_PAGESIZE);
    Lines expected;
    for (const std::int64_t bad : bad_bytes) {
        const std::int64_t kernel_fails_at = bad - bad % page;
        if (!expected.empty()) expected.emplace_back();
        expected.push_back(fs.Path("disc/at" + std::to_string(bad)));
        expected.push_back("Error at position " +
                           std::to_string(kernel_fails_at - kernel_fails_at % buffer) + ".");
        expected.push_back(".");
    }
    const auto count = static_cast<std::int64_t>(std::size(bad_bytes));
    expected.insert(expected.end(), {"", "5 errors detected", "", "5 files in", "1 folder",
                                     BytesLine(count * kSize), ""});
    EXPECT_EQ(outcome.lines, expected);

    if (direct_io && buffer == kSmallBufferSize) {
        // Uncached, the requests are the engine's own: one buffer each, in order from the start,
        // and none after the one that failed.
        for (const std::int64_t bad : bad_bytes) {
            std::vector<ReadRequest> expected_reads;
            for (std::int64_t at = 0; at <= bad - bad % buffer; at += buffer) {
                expected_reads.push_back({"disc/at" + std::to_string(bad), at, buffer});
            }
            const std::vector<ReadRequest> reads = fs.Reads("disc/at" + std::to_string(bad));
            ASSERT_EQ(reads.size(), expected_reads.size()) << "bad byte " << bad;
            for (std::size_t i = 0; i < reads.size(); ++i) {
                EXPECT_EQ(reads[i].offset, expected_reads[i].offset) << "bad byte " << bad;
                EXPECT_EQ(reads[i].size, expected_reads[i].size) << "bad byte " << bad;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, ReadErrorPosition,
                         ::testing::Values(ReadErrorCase{kSmallBufferSize, false},
                                           ReadErrorCase{kBigBufferSize, false},
                                           ReadErrorCase{kSmallBufferSize, true},
                                           ReadErrorCase{kBigBufferSize, true}),
                         [](const auto& info) { return Name(info.param); });

// ---------------------------------------------------------------------------------------------

TEST(FaultFs, OpenFailureCarriesTheSystemsWording) {
    // Run as root, the kernel grants every open by permissions; EACCES comes from the file system.
    VELLUM_MOUNT_FAULTFS(fs,
                         "file disc/locked.bin size=1M open_error=EACCES\n"
                         "file disc/no-disc.bin size=1M open_error=ENOMEDIUM\n"
                         "file disc/fine.bin size=10000\n");
    const JobOutcome outcome = RunReadingJob({fs.Path("disc")}, kSmallBufferSize);
    const std::string locked = fs.Path("disc/locked.bin");
    const std::string no_disc = fs.Path("disc/no-disc.bin");
    EXPECT_EQ(
        outcome.lines,
        (Lines{locked, "Error at position 0.",
               "Cannot open file \"" + locked + "\". Permission denied.", "", no_disc,
               "Error at position 0.", "Cannot open file \"" + no_disc + "\". No medium found.", "",
               "2 errors detected", "", "3 files in", "1 folder", "10,000 bytes", ""}));
    EXPECT_TRUE(fs.Reads("disc/locked.bin").empty());
}

// ---------------------------------------------------------------------------------------------
// ABORT while a slow file is being read: the read under way finishes, the file is counted and the
// total grows by its whole size as for any file, no entry is written although it was not read to
// its end, and nothing after it is read. The file is far too long to be read to its end before the
// abort lands, however slow the machine.

class AbortDuringSlowFile : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(AbortDuringSlowFile, CountsItWholeWithoutEntryThenStops) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file slow.bin size=1G slow_ms=20\n"
                         "file after.bin size=4096\n");
    bool aborted = false;
    const JobOutcome outcome = RunReadingJob({fs.Path("slow.bin"), fs.Path("after.bin")},
                                             GetParam(), [&](TReadingThread& job) {
                                                 if (!aborted && !fs.Reads("slow.bin").empty()) {
                                                     job.Terminate();  // what the ABORT button does
                                                     aborted = true;
                                                 }
                                             });
    EXPECT_EQ(outcome.lines, (Lines{"1 file in", "0 folder", BytesLine(1024 * kMiB), "",
                                    "Aborted by user !", ""}));
    EXPECT_EQ(outcome.total_bytes, 1024 * kMiB);
    EXPECT_TRUE(fs.Reads("after.bin").empty());
}

INSTANTIATE_TEST_SUITE_P(Buffers, AbortDuringSlowFile,
                         ::testing::Values(kSmallBufferSize, kBigBufferSize));

// ---------------------------------------------------------------------------------------------
// A file that grows while it is read: read on until its real end, so reading passes the size it
// had at the open. That is no error, but the engine will not take back the difference from the
// total, so the summary leaves the byte count out.

class GrowingFile : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(GrowingFile, IsReadToItsRealEndAndTheByteLineIsLeftOut) {
    // Every request answered makes it 64 KiB longer, up to 4 MiB, so the reader catches up with
    // its end only there.
    VELLUM_MOUNT_FAULTFS(fs, "file log.bin size=64K grows=64K grow_to=4M\n");
    const JobOutcome outcome = RunReadingJob({fs.Path("log.bin")}, GetParam());
    EXPECT_EQ(outcome.lines, (Lines{"1 file in", "0 folder", ""}));
    EXPECT_EQ(outcome.error_count, 0);
    EXPECT_TRUE(outcome.total_overflow);
    EXPECT_EQ(outcome.total_bytes, 4 * kMiB);  // what was read, the refused subtraction aside
}

INSTANTIATE_TEST_SUITE_P(Buffers, GrowingFile, ::testing::Values(kSmallBufferSize, kBigBufferSize));

// ---------------------------------------------------------------------------------------------
// A read that never returns. ABORT cannot end a read under way, so the job waits in it until the
// medium goes away; then the read fails and the job goes on. Aborted first, it ends as an aborted
// job does; not aborted, the file gets an entry at the start of the read that hung. The mount is
// taken away only once the hanging request has reached the file system.

struct HangCase {
    const char* name;
    bool abort;
    Lines expected;  // with PATH for the file's path
};

void PrintTo(const HangCase& c, std::ostream* os) {
    *os << c.name;
}

class HangingRead : public ::testing::TestWithParam<HangCase> {};

TEST_P(HangingRead, EndsWhenTheMediumGoesAway) {
    VELLUM_MOUNT_FAULTFS(fs, "file hang.bin size=1M hang_at=512K direct_io\n");
    bool released = false;
    const JobOutcome outcome =
        RunReadingJob({fs.Path("hang.bin")}, kSmallBufferSize, [&](TReadingThread& job) {
            if (released) return;
            for (const ReadRequest& read : fs.Reads("hang.bin")) {
                if (read.end() > 512 * 1024) {
                    if (GetParam().abort) job.Terminate();
                    fs.Unmount();
                    released = true;
                    return;
                }
            }
        });
    Lines expected = GetParam().expected;
    for (std::string& line : expected) {
        if (line == "PATH") line = fs.Path("hang.bin");
    }
    EXPECT_EQ(outcome.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HangingRead,
    // The read fails as the stop comes: the failure is reported all the same.
    ::testing::Values(HangCase{"Aborted",
                               true,
                               {"PATH", "Error at position 524288.", ".", "", "1 error detected",
                                "", "1 file in", "0 folder", "1,048,576 bytes", "",
                                "Aborted by user !", ""}},
                      HangCase{"NotAborted",
                               false,
                               {"PATH", "Error at position 524288.", ".", "", "1 error detected",
                                "", "1 file in", "0 folder", "1,048,576 bytes", ""}}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A folder that cannot be listed gets its own entry at position 0 with the system's wording,
// whether the listing fails at once or breaks off after its entries (which are read).

struct ListingCase {
    const char* name;
    const char* folder_options;
    std::string os_text;
    Lines totals;
};

void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class UnlistableFolder : public ::testing::TestWithParam<ListingCase> {};

TEST_P(UnlistableFolder, GetsAnEntryWithTheSystemsWording) {
    const ListingCase& c = GetParam();
    VELLUM_MOUNT_FAULTFS(fs, std::string("dir disc/folder ") + c.folder_options +
                                 "\n"
                                 "file disc/folder/inside.bin size=5000\n");
    const JobOutcome outcome = RunReadingJob({fs.Path("disc")}, kSmallBufferSize);
    const std::string folder = fs.Path("disc/folder");
    Lines expected = {
        folder, "Error at position 0.", "Cannot list folder \"" + folder + "\". " + c.os_text + ".",
        "",     "1 error detected",     ""};
    expected.insert(expected.end(), c.totals.begin(), c.totals.end());
    EXPECT_EQ(outcome.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnlistableFolder,
    ::testing::Values(ListingCase{"OpenFails",
                                  "list_error=EACCES",
                                  "Permission denied",
                                  {"0 file in", "2 folders", "0 byte", ""}},
                      ListingCase{"BreaksOffAfterItsEntries",
                                  "readdir_error=EIO",
                                  "Input/output error",
                                  {"1 file in", "2 folders", "5,000 bytes", ""}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Map mode: the exact unreadable ranges. vellum_faultfs fails every request that overlaps a bad=
// range; the map reads it unbuffered (FUSE takes O_DIRECT) in units of 2048 bytes, so each range
// is found as the units that hold its bytes, and nothing more.

namespace map {

using vellum::ByteRange;
using vellum::FileOutcome;
using vellum::FileStatus;
using Ranges = std::vector<ByteRange>;

struct MapCase {
    const char* name;
    const char* file;  // the file's options after "file f.bin "
    bool big_buffer;
    Ranges bad;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class MapRanges : public ::testing::TestWithParam<MapCase> {};

vellum::test::JobResult RunMap(const std::string& path, bool big_buffer, double budget = 300,
                               const std::function<void(TReadingThread&)>& on_tick = {}) {
    vellum::test::JobRun run;
    run.options.paths = {path};
    run.options.big_buffer = big_buffer;
    run.options.map = true;
    run.options.map_seconds = budget;
    run.on_tick = on_tick;
    return vellum::test::RunJob(run);
}

TEST_P(MapRanges, AreTheUnitsHoldingTheBadBytes) {
    const MapCase& c = GetParam();
    VELLUM_MOUNT_FAULTFS(fs, std::string("file f.bin ") + c.file + "\n");
    const auto result = RunMap(fs.Path("f.bin"), c.big_buffer);
    ASSERT_EQ(result.outcomes.size(), 1U);
    const FileOutcome& o = result.outcomes[0];
    EXPECT_EQ(o.status, FileStatus::Damaged);
    EXPECT_EQ(o.unit, 2048U);
    EXPECT_EQ(o.bad, c.bad);
    EXPECT_TRUE(o.untried.empty());
    std::int64_t bad = 0;
    for (const ByteRange& r : o.bad) bad += r.length;
    EXPECT_EQ(o.readable_bytes, o.size - bad);
    EXPECT_EQ(result.error_count, 1);
    // The entry's position is still where the first failed request began.
    EXPECT_EQ(result.lines[1], "Error at position " + std::to_string(o.error_position) + ".");
    EXPECT_LE(o.error_position, c.bad.front().start);
    EXPECT_EQ(result.total_bytes, o.size);
}

INSTANTIATE_TEST_SUITE_P(
    Faultfs, MapRanges,
    ::testing::Values(
        MapCase{"OneBlockSmallBuffer", "size=5M bad=3153920+4096", false, {{3153920, 4096}}},
        MapCase{"OneBlockBigBuffer", "size=5M bad=3153920+4096", true, {{3153920, 4096}}},
        MapCase{"TwoSpans",
                "size=1M bad=100000+5000,700000+70000",
                true,
                {{98304, 8192}, {698368, 71680}}},
        MapCase{"FirstUnit", "size=1M bad=0+1", false, {{0, 2048}}},
        MapCase{"LastPartialUnit", "size=10000 bad=9999+1", false, {{8192, 1808}}},
        MapCase{"WholeFile", "size=100K bad=0+100K", true, {{0, 102400}}},
        MapCase{"SpanLargerThanTheGrid", "size=3M bad=200000+100000", true, {{198656, 102400}}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(MapMode, ARequestThatFailsButThenReadsIsRecovered) {
    // The first request over the range fails, and every later one reads: the map finds no bad
    // unit, and the file is reported as recovered, all of it readable.
    VELLUM_MOUNT_FAULTFS(fs, "file f.bin size=1M flaky=300000+10 direct_io\n");
    const auto result = RunMap(fs.Path("f.bin"), false);
    ASSERT_EQ(result.outcomes.size(), 1U);
    const FileOutcome& o = result.outcomes[0];
    EXPECT_EQ(o.status, FileStatus::Recovered);
    EXPECT_TRUE(o.bad.empty());
    EXPECT_EQ(o.readable_bytes, o.size);
    EXPECT_EQ(o.error_position, 299008);
    EXPECT_EQ(result.lines[1], "Error at position 299008.");
    EXPECT_EQ(result.lines[3], "Readable: 1,048,576 of 1,048,576 bytes (100.00%)");
}

TEST(MapMode, TimeBudgetUsedUpLeavesTheRestNotTried) {
    VELLUM_MOUNT_FAULTFS(fs, "file f.bin size=1M bad=300000+4096\n");
    const auto result = RunMap(fs.Path("f.bin"), false, 0);
    ASSERT_EQ(result.outcomes.size(), 1U);
    const FileOutcome& o = result.outcomes[0];
    EXPECT_EQ(o.status, FileStatus::Damaged);
    EXPECT_TRUE(o.bad.empty());
    ASSERT_EQ(o.untried.size(), 1U);
    EXPECT_EQ(o.untried[0].start, o.error_position);
    EXPECT_EQ(o.untried[0].end(), o.size);
    EXPECT_EQ(o.readable_bytes, o.error_position);
    EXPECT_NE(
        std::find(result.lines.begin(), result.lines.end(),
                  "Not tried: " + vellum::FormatThousands(o.size - o.error_position) + " bytes"),
        result.lines.end());
}

TEST(MapMode, StopDuringTheMapEndsItBetweenUnits) {
    // Every request takes 20 ms and the whole file is bad: mapping it takes seconds.
    VELLUM_MOUNT_FAULTFS(fs, "file f.bin size=2M bad=0+2M slow_ms=20\n");
    std::atomic<bool> asked{false};
    const auto result = RunMap(fs.Path("f.bin"), true, 300, [&](TReadingThread& job) {
        const auto reads = fs.Reads("f.bin");
        const int units = static_cast<int>(std::count_if(
            reads.begin(), reads.end(), [](const ReadRequest& r) { return r.size == 2048; }));
        if (units >= 5 && !asked.exchange(true)) job.Terminate();
    });
    ASSERT_EQ(result.outcomes.size(), 1U);
    const FileOutcome& o = result.outcomes[0];
    EXPECT_FALSE(o.untried.empty());
    EXPECT_FALSE(o.bad.empty());
    EXPECT_EQ(result.lines.back(), "");
    EXPECT_EQ(result.lines[result.lines.size() - 2], "Aborted by user !");
    // Nothing after the stop: the units tried are a handful, not the 512 of the bad half.
    const auto reads = fs.Reads("f.bin");
    EXPECT_LT(std::count_if(reads.begin(), reads.end(),
                            [](const ReadRequest& r) { return r.size == 2048; }),
              20);
}

TEST(MapMode, SlowFileIsHandedOverWithItsSlowestRead) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file slow.bin size=64K slow_ms=60 direct_io\n"
                         "file quick.bin size=64K\n");
    vellum::test::JobRun run;
    run.options.paths = {fs.Path("slow.bin"), fs.Path("quick.bin")};
    run.options.slow_seconds = 0.05;
    const auto result = vellum::test::RunJob(run);
    // No error entries, and the slow one is handed over with its slowest read. A file is handed
    // over exactly when a read of it took the threshold or longer: on a loaded machine even the
    // quick one's read may, so it is held to that rule rather than to its absence.
    EXPECT_EQ(result.error_count, 0);
    bool slow_seen = false;
    for (const auto& outcome : result.outcomes) {
        EXPECT_EQ(outcome.status, FileStatus::Ok) << outcome.path;
        EXPECT_TRUE(outcome.slow) << outcome.path;
        EXPECT_GE(outcome.slowest_seconds, 0.05) << outcome.path;
        if (outcome.path == fs.Path("slow.bin")) slow_seen = true;
    }
    EXPECT_TRUE(slow_seen);
    EXPECT_LE(result.outcomes.size(), 2U);
}

}  // namespace map

}  // namespace
