// Mapfiles in GNU ddrescue's format: the block list kept merged, the text written as ddrescue
// writes it, read back, accepted by ddrescuelog with the same totals, and saved atomically.
#include "rescue/mapfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "mapfile_oracle.h"
#include "test_tree.h"
#include "tool_run.h"

namespace vellum::rescue {
namespace {

using Blocks = std::vector<MapBlock>;

// One scenario for RescueMap::Mark: a map of size bytes, the marks applied one after another, and
// the merged block list expected at the end.
struct MarkCase {
    const char* name;
    std::int64_t size;
    std::vector<MapBlock> marks;  // pos, size, status, applied in order
    Blocks expected;
};

class MarkTest : public ::testing::TestWithParam<MarkCase> {};

// Besides matching the exact list, the block sizes must add up to the map size, however the marks
// cut the map.
TEST_P(MarkTest, KeepsContiguousMergedBlocks) {
    const MarkCase& c = GetParam();
    RescueMap map(c.size);
    for (const MapBlock& m : c.marks) map.Mark(m.pos, m.size, m.status);
    EXPECT_EQ(map.Blocks(), c.expected);
    std::int64_t total = 0;
    for (const MapBlock& b : map.Blocks()) total += b.size;
    EXPECT_EQ(total, c.size);
}

// Blocks of equal status next to each other merge. In OverlapsSeveralBlocks, marking 5 to 35 as
// '?' over four 10-byte blocks leaves 0 to 5 '+', 5 to 35 '?', 35 to 40 '-' and the untouched '?'
// from 40. Marks past the end or before 0 are cut to the map: 90 plus 50 keeps 90 to 100, and -10
// plus 20 keeps 0 to 10. A size 0 mark changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkTest,
    ::testing::Values(
        MarkCase{"Untouched", 100, {}, {{0, 100, '?'}}},
        MarkCase{"SequentialReadsMerge",
                 100,
                 {{0, 10, '+'}, {10, 10, '+'}, {20, 80, '+'}},
                 {{0, 100, '+'}}},
        MarkCase{"BadInTheMiddle",
                 100,
                 {{0, 40, '+'}, {40, 10, '-'}, {50, 50, '+'}},
                 {{0, 40, '+'}, {40, 10, '-'}, {50, 50, '+'}}},
        MarkCase{"HealedBadJoinsBothNeighbours",
                 100,
                 {{0, 40, '+'}, {40, 10, '-'}, {50, 50, '+'}, {40, 10, '+'}},
                 {{0, 100, '+'}}},
        MarkCase{"SplitsOneBlockInThree",
                 100,
                 {{30, 20, '-'}},
                 {{0, 30, '?'}, {30, 20, '-'}, {50, 50, '?'}}},
        MarkCase{"OverlapsSeveralBlocks",
                 100,
                 {{0, 10, '+'}, {10, 10, '-'}, {20, 10, '+'}, {30, 10, '-'}, {5, 30, '?'}},
                 {{0, 5, '+'}, {5, 30, '?'}, {35, 5, '-'}, {40, 60, '?'}}},
        MarkCase{"CutAtTheFileEnd", 100, {{90, 50, '+'}}, {{0, 90, '?'}, {90, 10, '+'}}},
        MarkCase{"BeforeTheStartAndEmpty",
                 100,
                 {{-10, 20, '+'}, {50, 0, '-'}},
                 {{0, 10, '+'}, {10, 90, '?'}}},
        MarkCase{"BeyondFourGiB",
                 0x180000000LL,
                 {{0x100000000LL, 0x1000, '-'}},
                 {{0, 0x100000000LL, '?'},
                  {0x100000000LL, 0x1000, '-'},
                  {0x100001000LL, 0x7FFFF000LL, '?'}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unfinished joins every block that is not '+' into '?' ranges, so 10 to 20 '-' and 20 to 40 '?'
// become one range at 10 of size 30. BytesWith('?') counts 20 to 40 and 50 to 100, which is 70
// bytes.
TEST(RescueMap, UnfinishedJoinsBadAndNonTriedNeighbours) {
    RescueMap map(100);
    map.Mark(0, 10, '+');
    map.Mark(10, 10, '-');
    map.Mark(40, 10, '+');
    EXPECT_EQ(map.Unfinished(), (Blocks{{10, 30, '?'}, {50, 50, '?'}}));
    EXPECT_EQ(map.BytesWith('-'), 10);
    EXPECT_EQ(map.BytesWith('?'), 70);
    EXPECT_FALSE(map.Complete());
}

// Each comment gets "# " in front, and a newline inside it becomes a space. The status line puts
// current_pos at the first untried byte, 0x117000 plus 0x200 = 0x117200, with status '?' and pass
// 1. Numbers are hexadecimal with capital letters and at least eight digits, so the tail block,
// 0x118000 minus 0x117200, is written 0x00000E00.
TEST(FormatMapfile, WritesTheLinesAsDdrescueDoes) {
    RescueMap map(0x118000);
    map.Mark(0, 0x117000, '+');
    map.Mark(0x117000, 0x200, '-');
    EXPECT_EQ(FormatMapfile(map, {"Mapfile. Created by test", "two\nlines"}),
              "# Mapfile. Created by test\n"
              "# two lines\n"
              "# current_pos  current_status  current_pass\n"
              "0x00117200     ?               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x00117000  +\n"
              "0x00117000  0x00000200  -\n"
              "0x00117200  0x00000E00  ?\n");
}

// A 12 GiB map with positions past 32 bits. The empty map that reads it ends with the same size,
// and the status line's position is the first untried byte, 0x1000.
TEST(ParseMapfile, ReadsBackWhatItWrites) {
    RescueMap map(0x3'0000'0000LL);
    map.Mark(0, 0x1000, '+');
    map.Mark(0x2'0000'0000LL, 0x800, '-');
    map.Mark(0x2'0000'0800LL, 0x1'0000'0000LL - 0x800, '+');
    RescueMap back;
    RescueMap::Status status;
    std::string error;
    ASSERT_TRUE(ParseMapfile(FormatMapfile(map, {"x"}), back, status, error)) << error;
    EXPECT_EQ(back.Blocks(), map.Blocks());
    EXPECT_EQ(back.Size(), map.Size());
    EXPECT_EQ(status.status, '?');
    EXPECT_EQ(status.pos, 0x1000);
}

struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    Blocks expected;    // when ok
    const char* error;  // part of the error when not ok
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// A failing case only needs its error text to contain the expected part, such as the line number.
TEST_P(ParseTest, AcceptsDdrescuesSyntaxOnly) {
    const ParseCase& c = GetParam();
    RescueMap map;
    RescueMap::Status status;
    std::string error;
    ASSERT_EQ(ParseMapfile(c.text, map, status, error), c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(map.Blocks(), c.expected);
    } else {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Numbers follow C syntax: 010 is octal 8, 0x8 is hexadecimal 8, and 09 fails as a bad octal
// digit. Text after # and blank lines are skipped, and CR LF endings are read. The status line may
// omit the pass, but a pass that is given must be decimal. A lone zero-sized block makes an empty
// map, yet a zero size after other blocks fails. Gaps also fail, as do a first block not at 0,
// unknown statuses and 0x8000000000000000, which passes the int64 range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"DecimalOctalHexAndComments",
                  "# head\n  # indented comment\n0 + 1 # after blanks\n"
                  "0 010 +\n8 0x8 - # bad\n16 16 ?\n\n",
                  true,
                  {{0, 8, '+'}, {8, 8, '-'}, {16, 16, '?'}},
                  ""},
        ParseCase{"StatusLineWithoutPass", "0x0 ?\n0x0 0x10 ?\n", true, {{0, 16, '?'}}, ""},
        ParseCase{"CrLfLines", "0 + 1\r\n0 4 +\r\n", true, {{0, 4, '+'}}, ""},
        ParseCase{"TrimmingAndScrapingStatuses",
                  "0 * 1\n0 4 *\n4 4 /\n",
                  true,
                  {{0, 4, '*'}, {4, 4, '/'}},
                  ""},
        ParseCase{"EmptyDomain", "0 + 1\n0 0 ?\n", true, {}, ""},
        ParseCase{"NoStatusLine", "# only comments\n", false, {}, "no status line"},
        ParseCase{"NotContiguous", "0 + 1\n0 4 +\n8 4 -\n", false, {}, "line 3: blocks are not"},
        ParseCase{"NotFromZero", "0 + 1\n4 4 +\n", false, {}, "does not start at 0"},
        ParseCase{"UnknownStatus", "0 + 1\n0 4 x\n", false, {}, "line 2: not a block line"},
        ParseCase{"BadDigit", "0 + 1\n0 09 +\n", false, {}, "not a block line"},
        ParseCase{"PassMustBeDecimal", "0 + 0x1\n", false, {}, "not a status line"},
        ParseCase{"Overflow", "0 + 1\n0 0x8000000000000000 +\n", false, {}, "not a block"},
        ParseCase{"ZeroSizedBlockInside", "0 + 1\n0 4 +\n4 0 -\n", false, {}, "size 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Twenty rounds use a fixed seed so that a failure repeats. The first map is one byte, and the
// rest are 1 byte to 8 GiB, each marked 30 times with random statuses. Lengths reach 2 KiB in the
// first ten rounds and 1 MiB after that, and marks near the end run past it and are cut. Each
// saved mapfile must pass ddrescuelog with totals matching BytesWith as formatted by
// DdrescueFigure.
TEST(MapfileWithDdrescuelog, AcceptsOursWithTheSameTotals) {
    test::TempTree tree;
    std::mt19937_64 random(22);
    for (int round = 0; round < 20; ++round) {
        // Sizes from one byte to 8 GiB; ranges of any length, most of them small.
        const std::int64_t size =
            round == 0 ? 1 : static_cast<std::int64_t>(random() % 0x2'0000'0000ULL) + 1;
        RescueMap map(size);
        for (int i = 0; i < 30; ++i) {
            const auto pos = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size));
            const std::int64_t len =
                static_cast<std::int64_t>(random() % (round < 10 ? 0x800 : 0x100000)) + 1;
            map.Mark(pos, len, "+-?"[random() % 3]);
        }
        const std::string path = tree.Path("map" + std::to_string(round));
        std::string error;
        ASSERT_TRUE(SaveMapfile(path, map, {"Mapfile. Created by a test"}, error)) << error;
        const test::MapfileTotals t = test::DdrescuelogTotals(path);
        // Exit status 127 is taken to mean the tool is not installed, and the whole test is
        // skipped then.
        if (t.status == 127) GTEST_SKIP() << "ddrescuelog is not installed";
        ASSERT_EQ(t.status, 0) << t.output;
        EXPECT_EQ(t.bad, test::DdrescueFigure(map.BytesWith('-'))) << t.output;
        EXPECT_EQ(t.rescued, test::DdrescueFigure(map.BytesWith('+'))) << t.output;
        EXPECT_EQ(t.non_tried, test::DdrescueFigure(map.BytesWith('?'))) << t.output;
    }
}

// -b 512 turns block numbers 0, 1, 5 and 9 into 512-byte blocks. That gives 0 to 1024 rescued,
// 1024 to 2560 bad, 2560 to 3072 rescued (block 5), 3072 to 4608 bad, 4608 to 5120 rescued (block
// 9), and bad from 5120 up to INT64_MAX.
TEST(MapfileWithDdrescuelog, ReadsWhatDdrescuelogWrites) {
    // ddrescuelog --create-mapfile: the blocks listed finished, the rest (to the largest
    // position) bad.
    test::TempTree tree;
    const std::string path = tree.Path("made");
    const test::ToolRun run = test::RunTool(
        {"sh", "-c", "printf '0\\n1\\n5\\n9\\n' | ddrescuelog -b 512 -c " + path}, tree.root());
    // A missing program is reported by the shell, either as status 127 or with "not found" in its
    // output.
    if (run.status == 127 || run.output.find("not found") != std::string::npos) {
        GTEST_SKIP() << "ddrescuelog is not installed";
    }
    ASSERT_EQ(run.status, 0) << run.output;
    RescueMap map;
    std::string error;
    // LoadMapfile returns 1 when it read a mapfile, 0 when the file is missing and -1 when the
    // file cannot be parsed, as the last test shows.
    ASSERT_EQ(LoadMapfile(path, map, error), 1) << error;
    EXPECT_EQ(map.Blocks(), (Blocks{{0, 1024, '+'},
                                    {1024, 1536, '-'},
                                    {2560, 512, '+'},
                                    {3072, 1536, '-'},
                                    {4608, 512, '+'},
                                    {5120, INT64_MAX - 5120, '-'}}));
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// After two saves the folder holds exactly one entry, so no temporary file is left.
TEST(SaveMapfile, ReplacesTheOldOneAndLeavesNoTemporaryFile) {
    test::TempTree tree;
    const std::string path = tree.Path("copy.vellum-map");
    std::string error;
    ASSERT_TRUE(SaveMapfile(path, RescueMap(10, '?'), {"old"}, error)) << error;
    RescueMap done(10, '+');
    ASSERT_TRUE(SaveMapfile(path, done, {"new"}, error)) << error;
    EXPECT_EQ(Contents(path), FormatMapfile(done, {"new"}));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.root()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(SaveMapfile, AWriteThatFailsLeavesTheOldMapfile) {
    test::TempTree tree;
    const std::string path = tree.Path("copy.vellum-map");
    std::string error;
    const RescueMap old(10, '?');
    ASSERT_TRUE(SaveMapfile(path, old, {"old"}, error)) << error;
    // In a child whose files may not grow past 100 bytes, the new mapfile cannot be written
    // whole.
    RescueMap big(1 << 30);
    // 100 marks of 2048 bytes give about 200 block lines, far more than fits in the 100-byte
    // limit.
    for (int i = 0; i < 100; ++i) big.Mark(i * 4096, 2048, '+');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, SIGXFSZ is ignored so a write past RLIMIT_FSIZE fails with an error instead of
    // killing the process. _exit skips the test framework's exit handlers, and status 3 tells a
    // failed save apart from success.
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string child_error;
        _exit(SaveMapfile(path, big, {"new"}, child_error) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must exit normally with status 3. The old mapfile and a folder with a single entry
    // then show that the failed save left nothing behind.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Contents(path), FormatMapfile(old, {"old"}));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tree.root()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(LoadMapfile, TellsMissingFromUnreadable) {
    test::TempTree tree;
    RescueMap map;
    std::string error;
    EXPECT_EQ(LoadMapfile(tree.Path("none"), map, error), 0);
    tree.File("broken", std::string_view("0 + 1\n4 4 +\n"));
    EXPECT_EQ(LoadMapfile(tree.Path("broken"), map, error), -1);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace vellum::rescue
