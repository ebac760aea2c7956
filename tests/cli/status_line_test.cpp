#include "status_line.h"

#include <gtest/gtest.h>

namespace {

using vellum::cli::FormatStatusLine;
using vellum::cli::Progress;

TEST(StatusLine, ShowsBarPercentBytesTotalAndPath) {
    const struct {
        Progress progress;
        std::size_t width;
        std::string text;
    } cases[] = {
        {{1048576, 2097152, 5000000, false, "/m/a"},
         200,
         "[##########..........]  50% 1,048,576 / 2,097,152  total 5,000,000  /m/a"},
        // Between files there is no bar, and an overflowed total is not shown.
        {{0, 0, 0, true, "/m/a"}, 200, "[                    ]  /m/a"},
        // A file that grew past its size shows a full bar, not more.
        {{300, 200, 10, false, "/g"}, 200, "[####################] 100% 300 / 200  total 10  /g"},
        // A long path is shortened from the left to fit.
        {{0, 0, 7, false, "/very/long/path/name"},
         42,
         "[                    ]  total 7  ...h/name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStatusLine(c.progress, c.width), c.text);
        EXPECT_LE(FormatStatusLine(c.progress, c.width).size(), c.width);
    }
}

}  // namespace
