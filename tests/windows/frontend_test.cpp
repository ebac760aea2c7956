// The front-end code both desktop programs share: the job control's states, the Problems tab's
// damage strip and sort order, the whole job's figures over a real tree and the Speed tab's plot.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "job_figures.h"
#include "job_state.h"
#include "problem_rows.h"
#include "speed_plot.h"

namespace {

using vellum::frontend::JobState;
using vellum::frontend::JobStateMachine;
using vellum::frontend::ProblemColumn;
using vellum::frontend::ProblemRow;

TEST(JobStateMachine, ReadAbortAndTheEndAsTheButtonShowsThem) {
    JobStateMachine job;
    EXPECT_FALSE(job.RequestStop());  // nothing to stop
    EXPECT_EQ(job.ButtonCaption(), "READ!");
    EXPECT_EQ(job.Tag(), 0);
    ASSERT_TRUE(job.Start());
    EXPECT_FALSE(job.Start());  // one job at a time
    EXPECT_EQ(job.ButtonCaption(), "ABORT!");
    EXPECT_EQ(job.Tag(), 1);
    EXPECT_TRUE(job.ButtonEnabled());
    EXPECT_FALSE(job.BrowsingEnabled());
    ASSERT_TRUE(job.RequestStop());
    EXPECT_FALSE(job.RequestStop());  // pressed once
    EXPECT_EQ(job.state(), JobState::Stopping);
    EXPECT_EQ(job.ButtonCaption(), "ABORT!");  // until the job has ended
    EXPECT_FALSE(job.ButtonEnabled());
    EXPECT_EQ(job.Tag(), 1);
    job.Finish();
    EXPECT_EQ(job.ButtonCaption(), "READ!");
    EXPECT_TRUE(job.ButtonEnabled());
    EXPECT_TRUE(job.BrowsingEnabled());
    EXPECT_TRUE(job.Start());  // and again
}

TEST(StripSpans, RangesBecomePixelSpansOfAtLeastOnePixelMergedWhereTheyTouch) {
    using vellum::ByteRange;
    const struct {
        std::vector<ByteRange> ranges;
        std::int64_t size;
        int width;
        std::vector<std::pair<int, int>> spans;
    } cases[] = {
        {{{0, 50}}, 100, 10, {{0, 5}}},
        {{{99, 1}}, 100, 10, {{9, 10}}},          // a byte is still a pixel
        {{{10, 1}, {12, 1}}, 100, 10, {{1, 2}}},  // in one pixel: one span
        {{{0, 10}, {10, 10}, {50, 10}}, 100, 10, {{0, 2}, {5, 6}}},
        {{{0, 4096}}, std::int64_t{1} << 40, 200, {{0, 1}}},  // a large file: no overflow
        {{{0, 10}}, 0, 10, {}},
        {{{0, 10}}, 100, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> spans;
        for (const auto& span : vellum::frontend::StripSpans(c.ranges, c.size, c.width)) {
            spans.emplace_back(span.left, span.right);
        }
        EXPECT_EQ(spans, c.spans) << c.size << " bytes in " << c.width << " pixels";
    }
}

TEST(CompareRows, NumbersByValueWithRowsWithoutOneBelowAll) {
    ProblemRow open_failed;
    open_failed.kind = ProblemRow::Kind::OpenFailed;
    open_failed.path = "a";
    ProblemRow small;
    small.kind = ProblemRow::Kind::ReadFailed;
    small.size = 10;
    small.readable_bytes = 5;
    small.path = "b";
    ProblemRow large = small;
    large.size = 1000;
    large.readable_bytes = 999;
    large.path = "c";
    EXPECT_LT(vellum::frontend::CompareRows(open_failed, small, ProblemColumn::Size), 0);
    EXPECT_LT(vellum::frontend::CompareRows(small, large, ProblemColumn::Size), 0);
    EXPECT_LT(vellum::frontend::CompareRows(open_failed, small, ProblemColumn::Readable), 0);
    EXPECT_LT(vellum::frontend::CompareRows(small, large, ProblemColumn::Readable), 0);
    EXPECT_EQ(vellum::frontend::CompareRows(small, small, ProblemColumn::Path), 0);
    EXPECT_GT(vellum::frontend::CompareRows(large, small, ProblemColumn::Path), 0);
    EXPECT_EQ(vellum::frontend::CellText(open_failed, ProblemColumn::Size), "");
    EXPECT_EQ(vellum::frontend::CellText(large, ProblemColumn::Size), "1,000");
}

// A folder of files of the given sizes below the system's temporary folder, removed at the end.
class SizedTree {
public:
    explicit SizedTree(const std::vector<std::int64_t>& sizes) {
        root_ = std::filesystem::temp_directory_path() /
                ("vellum-figures-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(root_ / "d");
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::ofstream out(root_ / "d" / ("f" + std::to_string(i) + ".bin"), std::ios::binary);
            out << std::string(static_cast<std::size_t>(sizes[i]), 'x');
        }
    }
    ~SizedTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Folder() const { return (root_ / "d").string(); }

private:
    std::filesystem::path root_;
};

// Starts figures over folder and waits until its size has been counted. A bound on the wait
// only keeps a broken counter from hanging the suite.
bool StartCounted(vellum::frontend::JobFigures& figures, const std::string& folder) {
    vellum::JobOptions options;
    options.paths = {folder};
    figures.Start(options);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (figures.JobSize() < 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return figures.JobSize() >= 0;
}

TEST(JobFigures, AJobReadAtAFixedRateShowsItsShareItsSpeedAndTheTimeLeft) {
    // 800 kB in three files, read at 100 kB/s with a sample every 100 ms: 8 s in all.
    const SizedTree tree({300000, 300000, 200000});
    vellum::frontend::JobFigures figures;
    ASSERT_TRUE(StartCounted(figures, tree.Folder()));
    EXPECT_EQ(figures.JobSize(), 800000);
    const struct {
        int tick;  // tenths of a second
        const char* bar;
        int permille;
        const char* files;
        const char* elapsed;
        const char* speed;
        const char* left;
    } cases[] = {
        {1, "1%  10/800 kB", 12, "1 of 3 files", "0:00", "", ""},
        // A speed after five ticks; no time left until the samples span the 3 s window.
        {5, "6%  50/800 kB", 62, "1 of 3 files", "0:00", "0.10 MB/s", ""},
        {30, "37%  300/800 kB", 375, "1 of 3 files", "0:03", "0.10 MB/s", "0:05 left"},
        {40, "50%  400/800 kB", 500, "2 of 3 files", "0:04", "0.10 MB/s", "0:04 left"},
        {70, "87%  700/800 kB", 875, "3 of 3 files", "0:07", "0.10 MB/s", "0:01 left"},
        {80, "100%  800/800 kB", 1000, "3 of 3 files", "0:08", "0.10 MB/s", "0:00 left"},
    };
    int tick = 0;
    std::int64_t next_file = 0;
    for (const auto& c : cases) {
        for (; tick < c.tick; ++tick) {
            const std::int64_t position = (tick + 1) * 10000;
            // Files begin at 0, 300 kB and 600 kB, as the job announces them.
            while (next_file < 3 && position > next_file * 300000) {
                figures.FileStarted(next_file * 300000);
                ++next_file;
            }
            figures.Sample((tick + 1) / 10.0, position);
        }
        SCOPED_TRACE(c.tick);
        const vellum::frontend::JobFigures::Texts texts = figures.Shown();
        EXPECT_TRUE(texts.counted);
        EXPECT_EQ(texts.BarText(), c.bar);
        EXPECT_EQ(texts.permille, c.permille);
        EXPECT_EQ(texts.files, c.files);
        EXPECT_EQ(texts.elapsed, c.elapsed);
        EXPECT_EQ(texts.speed, c.speed);
        EXPECT_EQ(texts.left, c.left);
        EXPECT_EQ(figures.PlotExtent(), 800000);
    }
    // The result's speed lines: one a second, each at the rate.
    const std::vector<vellum::JobResult::SpeedLine> lines = figures.SpeedLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3].job_bytes, 400000);
    EXPECT_NE(lines[3].line.find("\"mb_per_s\":0.1"), std::string::npos) << lines[3].line;
}

TEST(JobFigures, ADamagedFilesUnreadRestIsMarkedAndLeftOutOfTheSpeed) {
    const SizedTree tree({100000, 100000});
    vellum::frontend::JobFigures figures;
    ASSERT_TRUE(StartCounted(figures, tree.Folder()));
    vellum::FileOutcome ok;
    ok.status = vellum::FileStatus::Ok;
    ok.size = 100000;
    vellum::FileOutcome damaged;
    damaged.status = vellum::FileStatus::ReadFailed;
    damaged.size = 100000;
    damaged.error_position = 40000;
    EXPECT_EQ(figures.FileFinished(100000, ok), std::nullopt);
    const auto range = figures.FileFinished(200000, damaged);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, std::make_pair(std::int64_t{140000}, std::int64_t{200000}));
    // 140,000 bytes read in the first second; the rest of the second file is counted, not read.
    figures.Sample(1.0, 200000);
    EXPECT_EQ(figures.Meter().Latest().read, 140000);
}

TEST(SpeedPlot, PixelsAndPositionsMapBothWaysInsideThePlotOnly) {
    vellum::SpeedMeter meter(1.0);
    meter.Add(0, 0, 0);
    meter.Add(1, 30000000, 30000000);
    vellum::frontend::SpeedPlot plot;
    plot.Clear(&meter);
    plot.SetSize(400, 200);
    plot.SetJobSize(60000000);
    plot.Rescale();
    const vellum::frontend::SpeedPlot::Area area = plot.Plot();
    EXPECT_EQ(area.left, 44);
    EXPECT_EQ(area.right, 389);
    EXPECT_EQ(area.top, 8);
    EXPECT_EQ(area.bottom, 179);
    const struct {
        int x;
        std::int64_t position;
    } cases[] = {{43, -1}, {44, 0}, {389, 60000000}, {390, -1}};
    for (const auto& c : cases) EXPECT_EQ(plot.PositionAt(c.x), c.position) << c.x;
    for (const std::int64_t position : {0LL, 1000000LL, 30000000LL, 59999999LL}) {
        const std::int64_t back = plot.PositionAt(plot.ColumnOf(position));
        EXPECT_LE(std::abs(back - position), 60000000 / 345) << position;
    }
    // 30 MB/s at most: the top is the next round step, 40, and the ticks are 10 apart.
    EXPECT_EQ(plot.RowOf(0), area.bottom);
    EXPECT_EQ(plot.RowOf(40), area.top);
    std::vector<std::string> labels;
    for (const auto& tick : plot.YTicks()) labels.push_back(tick.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "10", "20", "30", "40"}));
    labels.clear();
    for (const auto& tick : plot.XTicks()) labels.push_back(tick.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"0 B", "20 MB", "40 MB", "60 MB"}));
    EXPECT_FALSE([] {
        vellum::frontend::SpeedPlot tiny;
        tiny.SetSize(50, 30);
        return tiny.Drawable();
    }());
}

TEST(SpeedPlot, TheTipNamesTheFileAtAColumnAndSaysWhereItIsDamaged) {
    constexpr std::int64_t MB = 1000000;
    vellum::SpeedMeter meter(1.0);
    meter.Add(0, 0, 0);
    meter.Add(1, 30 * MB, 30 * MB);
    vellum::frontend::SpeedPlot plot;
    plot.Clear(&meter);
    plot.SetSize(400, 200);
    plot.SetJobSize(30 * MB);
    plot.AddFile(0, "V:\\disc\\a.bin");
    plot.AddFile(10 * MB, "V:\\disc\\empty.txt");  // no bytes: b.bin owns its place
    plot.AddFile(10 * MB, "V:\\disc\\b.bin");
    plot.AddFile(20 * MB, "V:\\disc\\c.bin");
    plot.AddDamaged(22 * MB, 30 * MB, "V:\\disc\\c.bin");
    const struct {
        std::int64_t position;
        const char* tip;
    } cases[] = {{5 * MB, "V:\\disc\\a.bin"},
                 {15 * MB, "V:\\disc\\b.bin"},
                 {21 * MB, "V:\\disc\\c.bin"},
                 {26 * MB, "V:\\disc\\c.bin\ndamaged"}};
    for (const auto& c : cases) EXPECT_EQ(plot.TipAt(plot.ColumnOf(c.position)), c.tip);
    EXPECT_EQ(plot.TipAt(0), "");  // on the axis's labels
    EXPECT_EQ(plot.FileAt(-1), "");
    // The damaged range on the axis: from its start's column to its end's.
    const std::vector<vellum::frontend::SpeedPlot::Span> spans = plot.DamagedSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, plot.ColumnOf(22 * MB));
    EXPECT_EQ(spans[0].last, plot.ColumnOf(30 * MB));
}

TEST(SpeedPlot, TheCurveIsOnePointPerColumnAndBreaksWhereTheJobJumped) {
    constexpr std::int64_t MB = 1000000;
    vellum::SpeedMeter meter(1.0);
    meter.Add(0, 0, 0);
    std::int64_t read = 0;
    // 10 MB read in 100 steps, then a damaged file's unread 10 MB counted at once, then 10 MB more.
    for (int i = 1; i <= 200; ++i) {
        const std::int64_t step = 100000;
        read += step;
        const std::int64_t position = read + (i > 100 ? 10 * MB : 0);
        meter.Add(i / 10.0, position, read);
    }
    vellum::frontend::SpeedPlot plot;
    plot.Clear(&meter);
    plot.SetSize(400, 200);
    plot.SetJobSize(30 * MB);
    plot.Rescale();
    const auto lines = plot.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        for (std::size_t i = 1; i < line.size(); ++i) EXPECT_GT(line[i].x, line[i - 1].x);
    }
    EXPECT_LE(lines[0].back().x, plot.ColumnOf(10 * MB));
    EXPECT_GE(lines[1].front().x, plot.ColumnOf(20 * MB));
}

TEST(BytesLabel, ThreeSignificantDigitsInTheUnitTheValueCalls) {
    const struct {
        double bytes;
        const char* label;
    } cases[] = {{0, "0 B"},        {999, "999 B"},     {1000, "1 kB"},    {819200, "819 kB"},
                 {1.2e9, "1.2 GB"}, {2.5e12, "2.5 TB"}, {4e15, "4e+03 TB"}};
    for (const auto& c : cases) EXPECT_EQ(vellum::frontend::BytesLabel(c.bytes), c.label);
}

}  // namespace
