// The speed and the time left from samples of a job's counters, and their texts.

#include "job/speed_meter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <vector>

namespace {

using vellum::SpeedMeter;

// One reading of a job's counters at time t. position also moves over bytes passed over unread;
// read counts only bytes really read.
struct Sample {
    double t;
    std::int64_t position;
    std::int64_t read;
};

// One row of the table: the samples fed in order and what the meter must answer after the last
// one.
struct MeterCase {
    const char* name;
    double window;
    std::vector<Sample> samples;
    std::int64_t total;                  // of the job, for the time left
    double mb_per_s;                     // expected after the last sample
    bool steady;                         // expected
    std::optional<double> seconds_left;  // expected
    std::size_t curve_points;            // expected
};

class SpeedMeterTable : public testing::TestWithParam<MeterCase> {};

// Feeds every sample through Add, then checks speed, steadiness, time left and curve length
// together.
TEST_P(SpeedMeterTable, SpeedSteadinessTimeLeftAndCurve) {
    const MeterCase& c = GetParam();
    SpeedMeter meter(c.window);
    for (const Sample& s : c.samples) meter.Add(s.t, s.position, s.read);
    EXPECT_NEAR(meter.MegabytesPerSecond(), c.mb_per_s, 1e-9);
    EXPECT_EQ(meter.Steady(), c.steady);
    // No value while the window is not covered or the speed is zero; 0 once the position reaches
    // total, even before steady, as in "at the end".
    const std::optional<double> left = meter.SecondsLeft(c.total);
    // Whether a time left exists is checked first, so a value is compared only when both sides
    // have one.
    ASSERT_EQ(left.has_value(), c.seconds_left.has_value());
    if (left) {
        EXPECT_NEAR(*left, *c.seconds_left, 1e-9);
    }
    // One point per sample after the first, less any dropped: "steady rate" has 4 samples and 3
    // points, and "a rest counted before its outcome" drops its t=1.5 sample.
    EXPECT_EQ(meter.Curve().size(), c.curve_points);
}

// Decimal megabyte, the unit MegabytesPerSecond reports in.
constexpr std::int64_t MB = 1000000;

// The speed comes from read over the last window and the time left from position. For "slowed
// down", (104-100) MB / 2 s = 2 MB/s, and (200-104)/2 = 48 s. For "a damaged file's rest",
// (15-5)/2 = 5 MB/s from read, and (75-65)/5 = 2 s from position. For "steady rate", (100-30)/10 =
// 7 s.
INSTANTIATE_TEST_SUITE_P(
    Samples, SpeedMeterTable,
    testing::Values(
        MeterCase{"none", 3, {}, 100 * MB, 0, false, std::nullopt, 0},
        MeterCase{"one sample", 3, {{0.1, MB, MB}}, 100 * MB, 0, false, std::nullopt, 0},
        // 10 MB/s from the start; the window is not yet covered, so no time left yet.
        MeterCase{"short of the window",
                  3,
                  {{0, 0, 0}, {1, 10 * MB, 10 * MB}, {2, 20 * MB, 20 * MB}},
                  100 * MB,
                  10,
                  false,
                  std::nullopt,
                  2},
        MeterCase{"steady rate",
                  3,
                  {{0, 0, 0}, {1, 10 * MB, 10 * MB}, {2, 20 * MB, 20 * MB}, {3, 30 * MB, 30 * MB}},
                  100 * MB,
                  10,
                  true,
                  7.0,
                  3},
        // Only the last window counts: a fast start does not lift the speed after a slow-down.
        MeterCase{"slowed down",
                  2,
                  {{0, 0, 0},
                   {1, 50 * MB, 50 * MB},
                   {2, 100 * MB, 100 * MB},
                   {3, 102 * MB, 102 * MB},
                   {4, 104 * MB, 104 * MB}},
                  200 * MB,
                  2,
                  true,
                  48.0,
                  4},
        // A damaged file's unread rest moves the position but is not read: the speed stays.
        MeterCase{"a damaged file's rest",
                  2,
                  {{0, 0, 0}, {1, 5 * MB, 5 * MB}, {2, 60 * MB, 10 * MB}, {3, 65 * MB, 15 * MB}},
                  75 * MB,
                  5,
                  true,
                  2.0,
                  3},
        // The rest counted one sample before the outcome was known: that sample and its point
        // of the curve are dropped.
        MeterCase{"a rest counted before its outcome",
                  2,
                  {{0, 0, 0},
                   {1, 5 * MB, 5 * MB},
                   {1.5, 60 * MB, 60 * MB},
                   {2, 60 * MB, 10 * MB},
                   {3, 65 * MB, 15 * MB}},
                  75 * MB,
                  5,
                  true,
                  2.0,
                  3},
        // A read that waits: no speed, so no time left, rather than an endless one.
        MeterCase{"stalled",
                  2,
                  {{0, 0, 0}, {1, MB, MB}, {2, MB, MB}, {3, MB, MB}},
                  10 * MB,
                  0,
                  true,
                  std::nullopt,
                  3},
        MeterCase{"at the end", 2, {{0, 0, 0}, {1, 10 * MB, 10 * MB}}, 10 * MB, 10, false, 0.0, 1}),
    [](const testing::TestParamInfo<MeterCase>& info) {
        // Test names allow only letters, digits and '_', so "a damaged file's rest" becomes
        // "a_damaged_file_s_rest".
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Each point's speed is from the sample before it: 4 MB in the first second, then 2 MB in the
// next.
TEST(SpeedMeter, CurveHoldsEachSamplesPositionAndSpeed) {
    SpeedMeter meter(1);
    meter.Add(0, 0, 0);
    meter.Add(1, 4 * MB, 4 * MB);
    meter.Add(2, 6 * MB, 6 * MB);
    ASSERT_EQ(meter.Curve().size(), 2u);
    EXPECT_EQ(meter.Curve()[0].position, 4 * MB);
    EXPECT_DOUBLE_EQ(meter.Curve()[0].mb_per_s, 4);
    EXPECT_EQ(meter.Curve()[1].position, 6 * MB);
    EXPECT_DOUBLE_EQ(meter.Curve()[1].mb_per_s, 2);
}

// For a failing status the skipped bytes are size minus error_position, 100 - 40 = 60 or 100 - 70
// = 30. Ok and OpenFailed give 0.
TEST(SpeedMeter, SkippedBytesAreTheRestAfterTheFirstFailure) {
    struct Case {
        vellum::FileStatus status;
        std::int64_t size, error_position, skipped;
    };
    using vellum::FileStatus;
    for (const Case& c :
         {Case{FileStatus::Ok, 100, 0, 0}, Case{FileStatus::OpenFailed, 0, 0, 0},
          Case{FileStatus::ReadFailed, 100, 40, 60}, Case{FileStatus::Damaged, 100, 40, 60},
          Case{FileStatus::Recovered, 100, 40, 60}, Case{FileStatus::Aborted, 100, 70, 30}}) {
        vellum::FileOutcome o;
        o.status = c.status;
        o.size = c.size;
        o.error_position = c.error_position;
        // StatusName labels which status failed.
        EXPECT_EQ(vellum::SkippedBytes(o), c.skipped) << vellum::StatusName(c.status);
    }
}

TEST(SpeedMeter, Texts) {
    // Seconds are cut, not rounded (42.9 gives 0:42). Negatives show as 0:00, and hours appear
    // only from 3600 s.
    EXPECT_EQ(vellum::ClockText(0), "0:00");
    EXPECT_EQ(vellum::ClockText(42.9), "0:42");
    EXPECT_EQ(vellum::ClockText(725), "12:05");
    EXPECT_EQ(vellum::ClockText(3723), "1:02:03");
    EXPECT_EQ(vellum::ClockText(-5), "0:00");
    // Fewer decimals as the speed grows: 118, 37.2, 9.6, 0.42.
    EXPECT_EQ(vellum::SpeedText(118.4), "118");
    EXPECT_EQ(vellum::SpeedText(37.25), "37.2");
    EXPECT_EQ(vellum::SpeedText(9.6), "9.6");
    EXPECT_EQ(vellum::SpeedText(0.42), "0.42");
    EXPECT_EQ(vellum::SpeedText(0), "0.00");
    // The unit follows the sizes, down to plain bytes. An unfinished total gets "+", and an
    // optional last argument replaces " of ".
    EXPECT_EQ(vellum::PartOfText(1204000000, 2930000000, true), "1.20 of 2.93 GB");
    EXPECT_EQ(vellum::PartOfText(1204000000, 2930000000, false), "1.20 of 2.93+ GB");
    EXPECT_EQ(vellum::PartOfText(512000, 700000, true), "512 of 700 kB");
    EXPECT_EQ(vellum::PartOfText(30500000, 45240000, true), "30.5 of 45.2 MB");
    EXPECT_EQ(vellum::PartOfText(0, 12, true), "0 of 12 B");
    EXPECT_EQ(vellum::PartOfText(33500000, 44000000, false, "/"), "33.5/44.0+ MB");
}

}  // namespace
