// The speed and the time left of a real job, read from a file that the fault-injecting file
// system serves at a fixed rate, and the size counted ahead of a job on that file system.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "fault_fs_mount.h"
#include "job/job_size_counter.h"
#include "job/speed_meter.h"
#include "job_runner.h"
#include "platform/read_buffers.h"

namespace {

using Clock = std::chrono::steady_clock;

// 4 KiB requests, each answered 25 ms late: the file system cannot serve more than 4096 bytes
// per 25 ms, 0.164 MB/s; however loaded the machine, the job is no faster.
constexpr double kRequestSeconds = 0.025;
constexpr double kRate = vellum::kSmallBufferSize / kRequestSeconds / 1e6;

TEST(SpeedEstimate, ShowsTheRateAFileIsServedAtAndATimeLeftThatFalls) {
    // 280 requests: 7 s, of which the last 4 s after the meter's 3 s window.
    VELLUM_MOUNT_FAULTFS(fs, "file slow.bin size=1120K slow_ms=25 direct_io\n");
    const std::int64_t size = 1120 * 1024;

    struct Reading {
        double t;
        double mb_per_s;
        std::optional<double> left;
    };
    std::vector<Reading> readings;
    vellum::SpeedMeter meter(3.0);
    const Clock::time_point start = Clock::now();
    Clock::time_point sampled = start;
    vellum::test::JobRun run;
    run.options.paths = {fs.Path("slow.bin")};
    run.tick = std::chrono::milliseconds(5);
    // As a front end's timer: every 100 ms, the job's published total.
    run.on_tick = [&](vellum::TReadingThread& job) {
        const Clock::time_point now = Clock::now();
        if (now - sampled < std::chrono::milliseconds(100)) return;
        sampled = now;
        const double t = std::chrono::duration<double>(now - start).count();
        const std::int64_t position = job.TotalBytes.load();
        meter.Add(t, position, position);
        if (meter.Steady() && position < size) {
            readings.push_back({t, meter.MegabytesPerSecond(), meter.SecondsLeft(size)});
        }
    };
    const auto job = vellum::test::RunJob(run);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(job.total_bytes, size);
    ASSERT_GE(readings.size(), 5U);

    // Never above the rate the file system allows (the window spans at least 120 requests, so
    // one request more or less in it is under 1 %).
    for (const Reading& r : readings) EXPECT_LE(r.mb_per_s, kRate * 1.1) << r.t;
    // The speed shown is the rate the job really read at, measured by the test over the whole
    // job (a machine that is loaded slows both alike): within 10 %.
    std::vector<double> speeds;
    for (const Reading& r : readings) speeds.push_back(r.mb_per_s);
    std::sort(speeds.begin(), speeds.end());
    const double median = speeds[speeds.size() / 2];
    const double average = static_cast<double>(size) / seconds / 1e6;
    EXPECT_NEAR(median, average, average * 0.1) << "rate " << kRate;

    // The time left is known once the speed is steady, and falls as the job goes.
    for (const Reading& r : readings) ASSERT_TRUE(r.left.has_value()) << r.t;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        EXPECT_LE(*readings[i].left, *readings[i - 1].left + 0.5) << readings[i].t;
    }
    EXPECT_LT(*readings.back().left, *readings.front().left - 1.0);
}

TEST(CountAhead, EqualsTheJobsCountsOnAFileSystemWithFaults) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "dir d/locked list_error=EACCES\n"
                         "file d/a.bin size=300K\n"
                         "file d/sub/b.bin size=1M read_error_at=4096\n"
                         "file d/sub/c.bin size=12345\n");
    vellum::JobOptions options;
    options.paths = {fs.Path("d")};
    vellum::JobSizeCounter counter(options);
    counter.Start();
    vellum::test::JobRun run;
    run.options = options;
    const auto job = vellum::test::RunJob(run);
    while (!counter.Done()) std::this_thread::yield();
    EXPECT_EQ(counter.Files(), job.file_count);
    EXPECT_EQ(counter.Folders(), job.folder_count);
    EXPECT_EQ(counter.Bytes(), job.total_bytes);
}

}  // namespace
