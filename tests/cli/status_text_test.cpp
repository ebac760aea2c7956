#include "status_text.h"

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
        {"x\xc2\x9b"
         "2J",
         "x\\302\\2332J"},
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
        {{0, 0, 7, false, "/very/long/path/name/of/a/file/on/the/disc"},
         40,
         "total 7  ...h/name/of/a/file/on/the/disc"},
        // On a narrow terminal the empty bar makes way for the path.
        {{0, 0, 7, false, "/very/long/path/name"}, 42, "total 7  /very/long/path/name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStatusLine(c.progress, c.width), c.text);
        EXPECT_LE(FormatStatusLine(c.progress, c.width).size(), c.width);
    }
}

// The whole job once its size is known: its bar and percentage, the speed and the time left come
// first; the current file's part and the total follow where the terminal has room for them and
// a path.
TEST(StatusLine, ShowsTheWholeJobFittedToTheWidth) {
    Progress known{524288, 1048576, 410000000, false, "/media/disc/video/track01.vob"};
    known.job_size = 1000000000;
    known.mb_per_s = 118.2;
    known.seconds_left = 42.5;
    Progress counting = known;
    counting.job_size = -1;
    counting.seconds_left = -1;
    const struct {
        Progress progress;
        std::size_t width;
        std::string text;
    } cases[] = {
        {known, 79, "[====>     ]  41%  118 MB/s  0:42 left  /media/disc/video/track01.vob"},
        {known, 199,
         "[========>           ]  41%  118 MB/s  0:42 left  [##########..........]  50% 524,288 / "
         "1,048,576  total 410,000,000  /media/disc/video/track01.vob"},
        {counting, 79, "118 MB/s  total 410,000,000  /media/disc/video/track01.vob"},
        {counting, 199,
         "118 MB/s  [##########..........]  50% 524,288 / 1,048,576  total 410,000,000  "
         "/media/disc/video/track01.vob"},
        // Narrower than the job's part: cut.
        {known, 20, "[====>     ]  41%  1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStatusLine(c.progress, c.width), c.text) << c.width;
        EXPECT_LE(FormatStatusLine(c.progress, c.width).size(), c.width);
    }
    // Done: a full bar.
    Progress done = known;
    done.total_bytes = done.job_size;
    EXPECT_EQ(FormatStatusLine(done, 79).substr(0, 18), "[==========] 100% ");
}

}  // namespace
