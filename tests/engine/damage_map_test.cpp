// The damage map's passes against an in-memory file with bad ranges: which ranges it finds,
// what it leaves untried when its budget ends or a stop comes, and that each unit is tried once.

#include "job/damage_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "memory_file.h"
#include "platform/read_buffers.h"

namespace {

using vellum::ByteRange;
using vellum::DamageMap;
using vellum::FileOutcome;
using vellum::test::MemoryFile;
using Ranges = std::vector<ByteRange>;

constexpr std::int64_t K = 1024;

struct MapCase {
    const char* name;
    std::int64_t size;
    Ranges bad;               // in the file
    std::uint32_t alignment;  // the unbuffered alignment the file offers; 0: none
    std::uint32_t request;    // the job's request size
    std::int64_t failed;      // where the failed request began
    int reads_allowed;        // the clock passes the budget after this many reads; -1: never
    int stop_after;           // a stop is asked for after this many reads; -1: never
    // Where the map gives up half-way, which units it tried depends on its passes' order:
    // then only the byte counts are checked. Every range it calls bad is checked to be bad.
    bool exact;
    Ranges expect_bad;
    Ranges expect_untried;
    std::int64_t expect_readable;
    std::int64_t expect_bad_bytes;
    bool expect_stopped;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

// Whether every unit of r holds a bad byte: a unit is only bad when it is.
bool AllUnitsBad(const ByteRange& r, std::int64_t unit, const Ranges& bad) {
    for (std::int64_t at = r.start; at < r.end(); at += unit) {
        const std::int64_t end = std::min(at + unit, r.end());
        if (std::none_of(bad.begin(), bad.end(),
                         [&](const ByteRange& b) { return b.start < end && at < b.end(); })) {
            return false;
        }
    }
    return true;
}

class DamageMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(DamageMapTest, FindsTheBadRangesWithinItsBudget) {
    const MapCase& c = GetParam();
    MemoryFile file(c.size, c.bad, c.alignment);
    // One second per read: the clock and the stop count the file's reads. The position shown is
    // looked at whenever the clock is, which is at every request.
    struct Control final : vellum::RequestControl {
        const MapCase& c;
        const MemoryFile& file;
        const vellum::ReadProgress& progress;
        mutable bool progress_in_file = true;
        Control(const MapCase& c, const MemoryFile& file, const vellum::ReadProgress& progress)
            : c(c), file(file), progress(progress) {}
        int Reads() const { return static_cast<int>(file.reads.size()); }
        bool Stopped() const override { return c.stop_after >= 0 && Reads() >= c.stop_after; }
        std::int64_t NowNs() const override {
            const std::int64_t at = progress.FilePos.load();
            progress_in_file = progress_in_file && at >= 0 && at <= c.size;
            return static_cast<std::int64_t>(Reads()) * 1'000'000'000;
        }
    };
    vellum::ReadProgress progress;
    Control control(c, file, progress);
    vellum::TimedFile timed(file, progress, control);
    // The budget is as many seconds as reads are allowed.
    const double budget = c.reads_allowed < 0 ? 1e9 : c.reads_allowed;
    DamageMap map(timed, vellum::BigBuffer, c.request, c.size, budget);
    FileOutcome out;
    const bool stopped = map.Run(c.failed, out);

    EXPECT_TRUE(out.mapped);
    EXPECT_EQ(out.unit, DamageMap::UnitFor(c.alignment));
    std::int64_t bad = 0;
    for (const ByteRange& r : out.bad) {
        bad += r.length;
        EXPECT_TRUE(AllUnitsBad(r, out.unit, c.bad)) << r.start << "+" << r.length;
    }
    if (c.exact) {
        EXPECT_EQ(out.bad, c.expect_bad);
        EXPECT_EQ(out.untried, c.expect_untried);
    }
    EXPECT_EQ(bad, c.expect_bad_bytes);
    EXPECT_EQ(out.readable_bytes, c.expect_readable);
    EXPECT_EQ(stopped, c.expect_stopped);
    const bool progress_in_file = control.progress_in_file;
    EXPECT_TRUE(progress_in_file);
    if (c.reads_allowed >= 0) {
        const int reads = control.Reads();
        EXPECT_LE(reads, c.reads_allowed + 1);
    }
    // The whole file is accounted for: read, bad or untried.
    EXPECT_EQ(out.readable_bytes + bad + out.untried_bytes(), c.size);
    // No unit-sized read is made twice.
    std::set<std::int64_t> unit_reads;
    for (const ByteRange& r : file.reads) {
        if (r.length == out.unit) {
            EXPECT_TRUE(unit_reads.insert(r.start).second) << r.start;
        }
    }
}

// 4 KiB units (no unbuffered reads: pages) unless a case offers an alignment.
const MapCase kCases[] = {
    // name, size, bad, alignment, request, failed, reads allowed, stop after,
    // exact, bad found, untried, readable, bad bytes, stopped
    {"OneBadUnitInARequest",
     64 * K,
     {{12 * K, 4 * K}},
     0,
     16 * K,
     0,
     -1,
     -1,
     true,
     {{12 * K, 4 * K}},
     {},
     60 * K,
     4 * K,
     false},
    {"BadStretchAcrossRequests",
     256 * K,
     {{40 * K, 100 * K}},
     0,
     32 * K,
     32 * K,
     -1,
     -1,
     true,
     {{40 * K, 100 * K}},
     {},
     156 * K,
     100 * K,
     false},
    {"BadTailOfAnUnalignedFile",
     10 * K + 100,
     {{9 * K, 2 * K}},
     0,
     4 * K,
     8 * K,
     -1,
     -1,
     true,
     {{8 * K, 2 * K + 100}},
     {},
     8 * K,
     2 * K + 100,
     false},
    {"TwoSpansMappedOneAfterTheOther",
     512 * K,
     {{20 * K, 4 * K}, {300 * K, 8 * K}},
     0,
     64 * K,
     0,
     -1,
     -1,
     true,
     {{20 * K, 4 * K}, {300 * K, 8 * K}},
     {},
     500 * K,
     12 * K,
     false},
    {"GoodIslandInsideABadStretch",
     256 * K,
     {{16 * K, 48 * K}, {68 * K, 120 * K}},
     0,
     256 * K,
     0,
     -1,
     -1,
     true,
     {{16 * K, 48 * K}, {68 * K, 120 * K}},
     {},
     88 * K,
     168 * K,
     false},
    {"SmallUnitsWhereUnbufferedReadsWork",
     16 * K,
     {{5 * K, 1 * K}},
     512,
     16 * K,
     0,
     -1,
     -1,
     true,
     {{4 * K, 2 * K}},
     {},
     14 * K,
     2 * K,
     false},
    {"EverythingAfterTheFailureBad",
     64 * K,
     {{32 * K, 32 * K}},
     0,
     16 * K,
     32 * K,
     -1,
     -1,
     true,
     {{32 * K, 32 * K}},
     {},
     32 * K,
     32 * K,
     false},
    // Ten reads in the budget: ten units found bad, the rest not tried, and no stop.
    {"BudgetEndsInsideTheSpan",
     1024 * K,
     {{0, 1024 * K}},
     0,
     1024 * K,
     0,
     10,
     -1,
     false,
     {},
     {},
     0,
     40 * K,
     false},
    {"StopInsideTheSpan",
     256 * K,
     {{0, 256 * K}},
     0,
     256 * K,
     0,
     -1,
     5,
     false,
     {},
     {},
     0,
     20 * K,
     true},
    // The span [0, 16K) is mapped in four reads, two more requests read on, then the stop.
    {"StopWhileReadingOnAfterTheSpan",
     1024 * K,
     {{0, 4 * K}},
     0,
     16 * K,
     0,
     -1,
     6,
     true,
     {{0, 4 * K}},
     {{48 * K, 976 * K}},
     44 * K,
     4 * K,
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamageMapTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
