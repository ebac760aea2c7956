#include "status_line.h"

#include <gtest/gtest.h>

namespace {

using vellum::cli::FormatStatusLine;
using vellum::cli::Progress;
using vellum::cli::ShowControls;

TEST(ShowControls, EscapesControlCharactersAsLsDoesAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain /m/Grüße.txt", "plain /m/Grüße.txt"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\033[31mred", "\\033[31mred"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"\x7f\x01", "\\177\\001"},
        {"\a\b\v\f", "\\a\\b\\v\\f"},
        // C1 controls as UTF-8 spells them (U+009B, a one-byte CSI to some terminals).
        {"x\xc2\x9b" "2J", "x\\302\\2332J"},
        // Not controls: the characters after them, a lone byte that is not UTF-8, a backslash.
        {"\xc2\xa0 \xff \\", "\xc2\xa0 \xff \\"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShowControls(c.text), c.shown) << c.shown;
}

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
