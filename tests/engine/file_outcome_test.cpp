// A file's status and whether it gets an entry, from what its reading came to and what its damage
// map found.

#include "results/file_outcome.h"

#include <gtest/gtest.h>

namespace {

using vellum::ByteRange;
using vellum::FileReading;
using vellum::FileStatus;
using vellum::FileVerdict;

// Reading fields are given in this order: failed, size, read, short read, map stopped, given up;
// bad and untried fill the damage map.
struct VerdictCase {
    const char* name;
    FileReading reading;
    bool mapped;
    std::vector<ByteRange> bad;
    std::vector<ByteRange> untried;
    FileVerdict expected;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class JudgeFileTest : public ::testing::TestWithParam<VerdictCase> {};

// Taken from the table: any failure is OpenFailed; a short read without a map is ReadFailed;
// stopping early, or giving up with every byte read, is Aborted and unreported; a map with bad
// ranges is Damaged; a map with nothing bad or untried is Recovered; untried with no bad is
// Damaged, or ReadFailed if the map stopped.
TEST_P(JudgeFileTest, GivesTheStatusAndWhetherItIsReported) {
    const VerdictCase& c = GetParam();
    vellum::FileOutcome map;
    map.mapped = c.mapped;
    map.bad = c.bad;
    map.untried = c.untried;
    // FileVerdict compares as a pair of status and whether the file gets an entry.
    EXPECT_EQ(vellum::JudgeFile(c.reading, map), c.expected);
}

// reading: failed, size, read, short read, map stopped, given up.
const VerdictCase kCases[] = {
    {"ReadToItsEnd",
     {false, 100, 100, false, false, false},
     false,
     {},
     {},
     {FileStatus::Ok, false}},
    {"EmptyFile", {false, 0, 0, false, false, false}, false, {}, {}, {FileStatus::Ok, false}},
    {"GrewWhileRead",
     {false, 100, 300, false, false, false},
     false,
     {},
     {},
     {FileStatus::Ok, false}},
    {"NotOpened", {true, 0, 0, false, false, false}, false, {}, {}, {FileStatus::OpenFailed, true}},
    // A failure of the file layer after some reads outweighs everything the reads found.
    {"FailedWhileMapped",
     {true, 100, 40, true, false, false},
     true,
     {{40, 10}},
     {},
     {FileStatus::OpenFailed, true}},
    {"RequestFailed",
     {false, 100, 40, true, false, false},
     false,
     {},
     {},
     {FileStatus::ReadFailed, true}},
    {"RequestFailedThenGivenUp",
     {false, 100, 40, true, false, true},
     false,
     {},
     {},
     {FileStatus::ReadFailed, true}},
    {"StoppedBeforeItsEnd",
     {false, 100, 40, false, false, false},
     false,
     {},
     {},
     {FileStatus::Aborted, false}},
    // Given up in its last request: its end was never confirmed.
    {"GivenUpInItsLastRequest",
     {false, 100, 100, false, false, true},
     false,
     {},
     {},
     {FileStatus::Aborted, false}},
    {"MappedBadFound",
     {false, 100, 40, true, false, false},
     true,
     {{40, 10}},
     {},
     {FileStatus::Damaged, true}},
    {"MappedBadFoundThenStopped",
     {false, 100, 40, true, true, false},
     true,
     {{40, 10}},
     {{60, 40}},
     {FileStatus::Damaged, true}},
    {"MappedEveryByteReadInTheEnd",
     {false, 100, 40, true, false, false},
     true,
     {},
     {},
     {FileStatus::Recovered, true}},
    {"MappedBudgetEndedBeforeAnythingBad",
     {false, 100, 40, true, false, false},
     true,
     {},
     {{40, 60}},
     {FileStatus::Damaged, true}},
    {"MappedStoppedBeforeAnythingBad",
     {false, 100, 40, true, true, false},
     true,
     {},
     {{40, 60}},
     {FileStatus::ReadFailed, true}},
    {"MappedGivenUpBeforeAnythingBad",
     {false, 100, 40, true, true, true},
     true,
     {},
     {{40, 60}},
     {FileStatus::ReadFailed, true}},
};

// Each case is named after its name field, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Cases, JudgeFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
