// The front-end code both desktop programs share: the job control's states and the Problems
// tab's damage strip and sort order.

#include <gtest/gtest.h>

#include "job_state.h"
#include "problem_rows.h"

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

}  // namespace
