/*
 * Checks three helpers with small tables of cases: MulDiv's rounding half away from zero, Round's
 * rounding of halves to even, and IsValidIdent's acceptance of identifiers only.
 */
#include "host/sysutils.h"

#include <gtest/gtest.h>

using namespace ivo;

TEST(MulDiv, RoundsHalfAwayFromZero)
{
    struct Case { int n, num, den, expected; const char* why; };
    // 10 * 72 / 96 is 7.5 and gives 8, and 100000 * 100000 needs more than 32 bits before it is
    // divided. A zero divisor yields -1 instead of failing.
    const Case cases[] = {
        {1, 1, 2, 1, "0.5 rounds up"},
        {-1, 1, 2, -1, "-0.5 rounds away from zero"},
        {3, 1, 2, 2, "1.5 rounds up"},
        {5, 1, 3, 2, "1.67 to nearest"},
        {4, 1, 3, 1, "1.33 to nearest"},
        {1, -1, 2, -1, "negative numerator"},
        {1, 1, -2, -1, "negative denominator"},
        {-1, -1, 2, 1, "two negatives"},
        {10, 72, 96, 8, "7.5 rounds up"},
        {100000, 100000, 100000, 100000, "64-bit intermediate"},
        {7, 3, 0, -1, "zero divisor gives -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.why;
}

TEST(Round, HalvesToEven)
{
    struct Case { double v; int64_t expected; };
    // Halves go to the even neighbour, unlike MulDiv: 2.5 gives 2, but 1.5 gives 2 and -1.5 gives
    // -2.
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.51, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(Round(c.v), c.expected) << c.v;
}

TEST(IsValidIdent, AcceptsOnlyIdentifiers)
{
    EXPECT_TRUE(IsValidIdent("DetailBand1"));
    EXPECT_TRUE(IsValidIdent("_x"));
    EXPECT_FALSE(IsValidIdent(""));
    EXPECT_FALSE(IsValidIdent("1band"));
    EXPECT_FALSE(IsValidIdent("a b"));
    EXPECT_FALSE(IsValidIdent(QString::fromUtf8("bänd")));
}
