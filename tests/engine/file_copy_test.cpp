// The copy of one file in a rescue: written whole under a temporary name and renamed into place,
// or left partial under its own name with its mapfile, and continued by a later pass.
#include "rescue/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "mapfile_oracle.h"
#include "small_tmpfs.h"
#include "test_tree.h"

namespace vellum::rescue {
namespace {

namespace fs = std::filesystem;

// The same seed always gives the same bytes, since each char keeps the low byte of a 32-bit
// mt19937 draw; each test uses its own seed.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

// Reads in binary mode into one string, so the zero bytes of bad and untried ranges compare byte
// for byte with the source.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a link is not followed; a failure is recorded with its path but is not fatal, and
// the zeroed stat is returned, so the checks that follow fail.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Nanoseconds; the checks split it into 1600000000 seconds and 123456789 nanoseconds, so a copy
// that kept only whole seconds fails.
constexpr std::int64_t kMtime = 1'600'000'000'123'456'789LL;

// Writes source's [pos, pos + n) into copy.
void Copy(FileCopy& copy, const std::string& source, std::int64_t pos, std::int64_t n) {
    std::string error;
    // The assertion returns only from this helper, so a failed write is reported but the calling
    // test goes on; callers keep pos + n within source.
    ASSERT_TRUE(copy.Write(pos, source.data() + pos, static_cast<std::size_t>(n), error)) << error;
}

class WholeCopyTest : public ::testing::TestWithParam<unsigned> {};

// While it is being written, only the temporary exists; Finish renames it into place, and only
// then does the file carry the given mode and time, with no mapfile left.
TEST_P(WholeCopyTest, TakesItsNameTimeAndModeOnlyOnceComplete) {
    test::TempTree tree;
    const std::string source = RandomBytes(300000, 1);
    const std::string place = tree.Path("out/file.bin");
    fs::create_directories(tree.Path("out"));
    FileCopy copy;
    std::string error;
    ASSERT_TRUE(
        copy.Begin(place, static_cast<std::int64_t>(source.size()), kMtime, GetParam(), {}, error))
        << error;
    EXPECT_FALSE(copy.Continuing());
    // 300000 bytes in 65536-byte writes: four full writes and a last one of 300000 - 262144 =
    // 37856 bytes.
    for (std::int64_t pos = 0; pos < 300000; pos += 65536) {
        Copy(copy, source, pos, std::min<std::int64_t>(65536, 300000 - pos));
        EXPECT_FALSE(fs::exists(place)) << "a copy under its own name before its last byte";
        EXPECT_TRUE(fs::exists(TemporaryFor(place)));
    }
    ASSERT_TRUE(copy.Finish(error)) << error;
    EXPECT_TRUE(copy.Complete());
    EXPECT_EQ(Contents(place), source);
    EXPECT_FALSE(fs::exists(TemporaryFor(place)));
    EXPECT_FALSE(fs::exists(MapfileFor(place)));
    const struct stat st = StatOf(place);
    // The 07777 mask drops the file-type bits; the 0444 case shows that a read-only mode is set
    // after the writes.
    EXPECT_EQ(st.st_mode & 07777, GetParam());
    EXPECT_EQ(st.st_mtim.tv_sec, kMtime / 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, kMtime % 1000000000);
    EXPECT_EQ(StateOf(place, 300000), CopyState::Complete);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeCopyTest, ::testing::Values(0644u, 0444u, 0755u, 0600u));

// With size 0 there are no writes, so Finish alone must create the file under its name.
TEST(FileCopy, AnEmptyFileIsCompleteAtOnce) {
    test::TempTree tree;
    const std::string place = tree.Path("empty");
    FileCopy copy;
    std::string error;
    ASSERT_TRUE(copy.Begin(place, 0, kMtime, 0644, {}, error)) << error;
    ASSERT_TRUE(copy.Finish(error)) << error;
    EXPECT_EQ(fs::file_size(place), 0u);
    EXPECT_EQ(StateOf(place, 0), CopyState::Complete);
}

// The 1048576 bytes end as 200000 copied, 10000 bad, 500000 copied from 210000 to 710000, and
// 1048576 - 710000 = 338576 never tried.
TEST(FileCopy, ADamagedFileKeepsHolesAndItsMapfileAndALaterPassCompletesIt) {
    test::TempTree tree;
    const std::string source = RandomBytes(1 << 20, 2);
    const std::string place = tree.Path("damaged.bin");
    {
        FileCopy copy;
        std::string error;
        ASSERT_TRUE(copy.Begin(place, 1 << 20, kMtime, 0444, {"Mapfile. Created by a test"}, error))
            << error;
        Copy(copy, source, 0, 200000);
        // MarkBad writes no bytes, so the bad range reads back as zeros below.
        copy.MarkBad(200000, 10000);
        Copy(copy, source, 210000, 500000);
        // [710000, end) not tried: the mapping ran out of time.
        ASSERT_TRUE(copy.Finish(error)) << error;
        EXPECT_FALSE(copy.Complete());
    }
    ASSERT_TRUE(fs::exists(MapfileFor(place)));
    EXPECT_FALSE(fs::exists(TemporaryFor(place)));
    const std::string copied = Contents(place);
    ASSERT_EQ(copied.size(), source.size());
    EXPECT_EQ(copied.substr(0, 200000), source.substr(0, 200000));
    EXPECT_EQ(copied.substr(200000, 10000), std::string(10000, '\0'));
    EXPECT_EQ(copied.substr(210000, 500000), source.substr(210000, 500000));
    EXPECT_EQ(copied.substr(710000), std::string(source.size() - 710000, '\0'));
    // The owner may write it, for the pass that completes it.
    EXPECT_EQ(StatOf(place).st_mode & 07777, 0644u);

    RescueMap map;
    // Given a map, StateOf fills it from the mapfile; Partial needs a full-size copy together with
    // a mapfile of that size.
    ASSERT_EQ(StateOf(place, 1 << 20, &map), CopyState::Partial);
    // '+' marks finished, '-' bad and '?' untried; the blocks cover the file end to end in order.
    EXPECT_EQ(
        map.Blocks(),
        (std::vector<MapBlock>{
            {0, 200000, '+'}, {200000, 10000, '-'}, {210000, 500000, '+'}, {710000, 338576, '?'}}));
    const test::MapfileTotals t = test::DdrescuelogTotals(MapfileFor(place));
    // A status of 127 skips the cross-check with ddrescuelog; otherwise the tool must accept the
    // mapfile and count the 10000 bad bytes.
    if (t.status != 127) {
        EXPECT_EQ(t.status, 0) << t.output;
        EXPECT_EQ(t.bad, test::DdrescueFigure(10000)) << t.output;
    }

    // The later pass reads what is not finished, and the copy is complete.
    FileCopy again;
    std::string error;
    // The size matches the mapfile, so Begin continues in place; the 0444 asked for again is
    // applied only once the copy is complete.
    ASSERT_TRUE(again.Begin(place, 1 << 20, kMtime, 0444, {}, error)) << error;
    EXPECT_TRUE(again.Continuing());
    // Unfinished yields both [200000, 210000), which was bad, and [710000, end), so the bad range
    // is read again too.
    for (const MapBlock& b : again.Map().Unfinished()) Copy(again, source, b.pos, b.size);
    ASSERT_TRUE(again.Finish(error)) << error;
    EXPECT_TRUE(again.Complete());
    EXPECT_EQ(Contents(place), source);
    EXPECT_FALSE(fs::exists(MapfileFor(place)));
    EXPECT_EQ(StatOf(place).st_mode & 07777, 0444u);
    EXPECT_EQ(StatOf(place).st_mtim.tv_sec, kMtime / 1000000000);
}

// Interrupt leaves the file under its name at its full 100000 bytes, with 40960 finished and the
// other 59040 untried.
TEST(FileCopy, AnInterruptedCopyIsLeftUnderItsNameWithWhatWasReadFinished) {
    test::TempTree tree;
    const std::string source = RandomBytes(100000, 3);
    const std::string place = tree.Path("cut.bin");
    FileCopy copy;
    std::string error;
    ASSERT_TRUE(copy.Begin(place, 100000, kMtime, 0644, {}, error)) << error;
    Copy(copy, source, 0, 40960);
    ASSERT_TRUE(copy.Interrupt(error)) << error;
    RescueMap map;
    ASSERT_EQ(StateOf(place, 100000, &map), CopyState::Partial);
    EXPECT_EQ(map.Blocks(), (std::vector<MapBlock>{{0, 40960, '+'}, {40960, 59040, '?'}}));
    EXPECT_EQ(Contents(place).substr(0, 40960), source.substr(0, 40960));
    EXPECT_EQ(fs::file_size(place), 100000u);
}

TEST(FileCopy, AWholeCopyReplacesWhatAnEarlierPassLeftOfAnotherVersion) {
    test::TempTree tree;
    const std::string source = RandomBytes(5000, 4);
    const std::string place = tree.File("f", std::string_view("an older, shorter copy"));
    tree.File(".f.vellum-part", std::string_view("left by a crash"));
    // A mapfile of another size does not describe this file.
    std::string error;
    // A 22-byte map, the stale copy's length, does not match the 5000 bytes asked for, so the
    // state is Missing and Begin starts afresh.
    ASSERT_TRUE(SaveMapfile(MapfileFor(place), RescueMap(22, '?'), {}, error));
    EXPECT_EQ(StateOf(place, 5000), CopyState::Missing);
    FileCopy copy;
    ASSERT_TRUE(copy.Begin(place, 5000, kMtime, 0644, {}, error)) << error;
    EXPECT_FALSE(copy.Continuing());
    Copy(copy, source, 0, 5000);
    ASSERT_TRUE(copy.Finish(error)) << error;
    EXPECT_EQ(Contents(place), source);
    EXPECT_FALSE(fs::exists(MapfileFor(place)));
    EXPECT_FALSE(fs::exists(tree.Path(".f.vellum-part")));
}

struct StateCase {
    const char* name;
    std::int64_t copy_size;  // -1: no copy
    std::int64_t map_size;   // -1: no mapfile
    CopyState expected;
};

class StateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateTest, TellsCompleteFromPartialFromMissing) {
    const StateCase& c = GetParam();
    test::TempTree tree;
    const std::string place = tree.Path("f");
    if (c.copy_size >= 0) tree.File("f", c.copy_size);
    std::string error;
    if (c.map_size >= 0) {
        ASSERT_TRUE(SaveMapfile(MapfileFor(place), RescueMap(c.map_size), {}, error));
    }
    EXPECT_EQ(StateOf(place, 1000), c.expected);
}

// Complete needs a copy of the expected size and no mapfile; Partial needs both at that size; any
// other size, or a mapfile alone, is Missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateTest,
    ::testing::Values(StateCase{"NoCopy", -1, -1, CopyState::Missing},
                      StateCase{"SameSizeNoMapfile", 1000, -1, CopyState::Complete},
                      StateCase{"OtherSize", 999, -1, CopyState::Missing},
                      StateCase{"WithItsMapfile", 1000, 1000, CopyState::Partial},
                      StateCase{"MapfileOfAnotherSize", 1000, 999, CopyState::Missing},
                      StateCase{"MapfileWithoutCopy", -1, 1000, CopyState::Missing}),
    [](const auto& info) { return std::string(info.param.name); });

// A 1 MiB disk cannot hold the 3 MiB copy, so a write fails part way through.
TEST(FileCopy, AFullDiskLeavesACopyAndAMapfileThatAgree) {
    test::SmallTmpfs disk(1 << 20);
    VELLUM_NEED_TMPFS(disk);
    const std::string source = RandomBytes(3 << 20, 5);
    const std::string place = disk.Path("big.bin");
    FileCopy copy;
    std::string error;
    ASSERT_TRUE(copy.Begin(place, 3 << 20, kMtime, 0644, {"Mapfile. Created by a test"}, error));
    std::int64_t pos = 0;
    // Full success would take 48 writes of 65536 bytes; the loop stops at the first failure,
    // leaving pos at its offset.
    for (; pos < (3 << 20); pos += 65536) {
        if (!copy.Write(pos, source.data() + pos, 65536, error)) break;
    }
    ASSERT_LT(pos, 3 << 20) << "the disk did not fill up";
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    std::string interrupt_error;
    // Interrupt must still succeed on the full disk and save a mapfile.
    ASSERT_TRUE(copy.Interrupt(interrupt_error)) << interrupt_error;
    // Every byte its mapfile calls finished is in the copy.
    RescueMap map;
    ASSERT_EQ(StateOf(place, 3 << 20, &map), CopyState::Partial);
    const std::string copied = Contents(place);
    ASSERT_EQ(copied.size(), source.size());
    EXPECT_GT(map.BytesWith(kFinished), 0);
    // Only finished blocks are compared; bad or untried ones may hold anything.
    for (const MapBlock& b : map.Blocks()) {
        if (b.status != kFinished) continue;
        EXPECT_EQ(copied.compare(static_cast<std::size_t>(b.pos), static_cast<std::size_t>(b.size),
                                 source, static_cast<std::size_t>(b.pos),
                                 static_cast<std::size_t>(b.size)),
                  0)
            << b.pos;
    }
    EXPECT_FALSE(fs::exists(TemporaryFor(place)));
}

}  // namespace
}  // namespace vellum::rescue
