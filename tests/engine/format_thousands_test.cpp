/*
 * Checks that FormatThousands puts a comma between every group of three digits, counting from the
 * right, with a minus sign kept in front of the groups and the int64 maximum grouped in full, and
 * that PluralS gives "s" only to counts above one.
 */
#include "results/format_thousands.h"

#include <gtest/gtest.h>

#include <limits>

#include "results/report.h"

namespace {

struct Case {
    std::int64_t value;
    const char* text;
};

class FormatThousandsTest : public ::testing::TestWithParam<Case> {};

TEST_P(FormatThousandsTest, GroupsDigitsInThrees) {
    EXPECT_EQ(vellum::FormatThousands(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatThousandsTest,
    ::testing::Values(Case{0, "0"}, Case{999, "999"}, Case{100, "100"}, Case{1000, "1,000"},
                      Case{4096, "4,096"}, Case{100000, "100,000"}, Case{2097152, "2,097,152"},
                      Case{std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
                      Case{-1000, "-1,000"}, Case{-999, "-999"}, Case{-100000, "-100,000"}));

TEST(PluralRule, OnlyCountsAboveOneTakeAnS) {
    const struct {
        std::int64_t count;
        const char* suffix;
    } cases[] = {{-1, ""}, {0, ""}, {1, ""}, {2, "s"}, {1000, "s"}};
    for (const auto& c : cases) EXPECT_STREQ(vellum::report::PluralS(c.count), c.suffix) << c.count;
}

}  // namespace
