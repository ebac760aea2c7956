/*
 * Checks the report text builders in vellum::report against exact line lists: the header, numbered
 * error entries, the summary with its singular, plural and grouping rules, the closing lines,
 * elapsed time, local date and time, and checksum lines. Each builder is called with fixed inputs
 * and returns either lines or a single string, so no job is run. The local time checks pin the
 * time zone and time locale in a fixture, so the expected text does not depend on the machine
 * running the test.
 */
#include "results/report.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

using vellum::report::Lines;
using namespace std::chrono_literals;

TEST(ReportHeader, HasTitleDateAndExamining) {
    EXPECT_EQ(vellum::report::Header("1/2/26 3:04:05 PM"),
              (Lines{"Vellum 3.0 Report", "", "1/2/26 3:04:05 PM", "", "Examining...", ""}));
}

// The first entry has no leading blank line, while later ones begin with one. A period is appended
// after the message.
TEST(ReportErrorEntry, FirstFollowsHeaderLaterOnesAfterABlankLine) {
    EXPECT_EQ(vellum::report::ErrorEntry(1, "/d/a", 0, "Cannot open file \"/d/a\". Denied"),
              (Lines{"/d/a", "Error at position 0.", "Cannot open file \"/d/a\". Denied."}));
    // A read error has no message: the line is a lone period. The position is never grouped.
    EXPECT_EQ(vellum::report::ErrorEntry(2, "/d/b", 2097152, ""),
              (Lines{"", "/d/b", "Error at position 2097152.", "."}));
}

// One named summary case. The name becomes the test's suffix through the lambda passed to the
// instantiation.
struct SummaryCase {
    const char* name;
    vellum::report::Totals totals;
    Lines lines;
};

class ReportSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ReportSummaryTest, Wording) {
    EXPECT_EQ(vellum::report::Summary(GetParam().totals), GetParam().lines);
}

// Judging by the expected lines, Totals holds errors, files, folders, bytes and an overflow flag.
// A count of 0 or 1 takes the singular, the error block appears only for a nonzero count, and a
// set overflow flag drops the byte line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportSummaryTest,
    ::testing::Values(
        SummaryCase{"AllVanished", {0, 0, 0, 0, false}, {"0 file in", "0 folder", "0 byte", ""}},
        SummaryCase{"Singulars",
                    {1, 1, 1, 1, false},
                    {"", "1 error detected", "", "1 file in", "1 folder", "1 byte", ""}},
        SummaryCase{
            "Plurals",
            {2, 1234, 56, 2097152, false},
            {"", "2 errors detected", "", "1,234 files in", "56 folders", "2,097,152 bytes", ""}},
        SummaryCase{"OverflowDropsByteLine", {0, 3, 0, 99, true}, {"3 files in", "0 folder", ""}},
        SummaryCase{"ThousandsOfErrors",
                    {1500, 2000, 1, 0, false},
                    {"", "1,500 errors detected", "", "2,000 files in", "1 folder", "0 byte", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportClosing, AbortAndDone) {
    EXPECT_EQ(vellum::report::Aborted(), (Lines{"Aborted by user !", ""}));
    EXPECT_EQ(vellum::report::DoneLine(), "Done.");
}

// Elapsed time is first rounded to whole milliseconds, then the fraction of a second is cut off:
// 999,500,000 ns becomes 1000 ms and shows one second, while 59,999 ms shows 59. Hours grow past
// 24 and past two digits, a negative duration shows zeros, and the separator goes between every
// field, so 3723 s with "." gives 01.02.03.
TEST(ReportElapsed, RoundsToMillisecondsTruncatesSecondsAndNeverWrapsHours) {
    const struct {
        std::chrono::nanoseconds elapsed;
        const char* separator;
        const char* line;
    } cases[] = {
        {0ns, ":", "Time elapsed: 00:00:00"},
        {999ms, ":", "Time elapsed: 00:00:00"},
        {999'500'000ns, ":", "Time elapsed: 00:00:01"},  // rounds up to 1000 ms first
        {59'999ms, ":", "Time elapsed: 00:00:59"},
        {3723s, ".", "Time elapsed: 01.02.03"},
        {25h, ":", "Time elapsed: 25:00:00"},
        {100h + 59min + 59s, ":", "Time elapsed: 100:59:59"},
        {-5s, ":", "Time elapsed: 00:00:00"},
    };
    for (const auto& c : cases) {
        // Streaming the raw count identifies which case failed.
        EXPECT_EQ(vellum::report::ElapsedLine(c.elapsed, c.separator), c.line) << c.elapsed.count();
    }
}

// Forces TZ to UTC and LC_TIME to "C" for each test, and tzset makes the C library reread TZ.
// TearDown restores the previous TZ, or removes it if it was unset.
class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        std::setlocale(LC_TIME, "C");
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_tz_;
    bool had_tz_ = false;
};

// A time of exactly midnight gives the date alone; one second later, the time is shown again.
TEST_F(LocalTimeTest, DateAndTimeInTheLocaleFormatsTimeLeftOutAtMidnight) {
    const std::time_t afternoon = 1767366245;  // 2026-01-02 15:04:05 UTC
    EXPECT_EQ(vellum::report::LocalDateTimeText(afternoon), "01/02/26 15:04:05");
    EXPECT_EQ(vellum::report::LocalDateTimeText(1767312000), "01/02/26");  // 00:00:00
    EXPECT_EQ(vellum::report::LocalDateTimeText(1767312001), "01/02/26 00:00:01");
    EXPECT_EQ(vellum::report::LocaleTimeSeparator(), ":");
}

// A failed or missing file's name is escaped as coreutils escapes it, except that a backslash
// that separates a path's parts (Windows) stays as it is.
TEST(ReportChecksumLines, EscapeNamesButNotTheWindowsSeparator) {
    const struct {
        std::string path;
        char separator;
        std::string line;
    } cases[] = {
        {"/d/plain.txt", '/', "FAILED: /d/plain.txt"},
        {"/d/back\\slash.txt", '/', "\\FAILED: /d/back\\\\slash.txt"},
        {"/d/line\nbreak", '/', "\\FAILED: /d/line\\nbreak"},
        {"V:\\Documents\\letter.odt", '\\', "FAILED: V:\\Documents\\letter.odt"},
        {"V:\\odd\rname", '\\', "\\FAILED: V:\\odd\\rname"},
    };
    // Each case builds a tally with one failed entry. The output has three lines, the first being
    // the header with both counts.
    for (const auto& c : cases) {
        vellum::ChecksumTally tally;
        tally.failed = 1;
        tally.problems.push_back({vellum::ChecksumStatus::Failed, c.path});
        const auto lines = vellum::report::ChecksumLines("SUMS", tally, c.separator);
        ASSERT_EQ(lines.size(), 3U);
        EXPECT_EQ(lines[0], "Checksums (SUMS): 0 OK, 1 FAILED");
        // On a slash system, a backslash in the name is doubled and the line gets a leading
        // backslash. With the backslash separator, backslashes stay as they are, yet a carriage
        // return is still escaped and the line is still prefixed.
        EXPECT_EQ(lines[1], c.line) << c.path;
    }
}

}  // namespace
