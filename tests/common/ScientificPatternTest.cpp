#include "common/NumberFormat.h"

#include <gtest/gtest.h>

// The zeros after "E+" / "E-" are the least count of exponent digits; "E+" always writes the sign,
// "E-" only a minus. "E+00" patterns keep their two digits.
TEST(NumberFormat, ScientificExponentFollowsThePattern)
{
    struct Case
    {
        double value;
        const char* pattern;
        const char* text;
    };
    for (const Case c :
         {Case{0.0005, "0.00E+0", "5.00E-4"}, Case{1234.0, "0.00E+0", "1.23E+3"},
          Case{0.0005, "0.0E-0", "5.0E-4"}, Case{1234.0, "0.0E-0", "1.2E3"}, Case{1.5, "0.00E+0", "1.50E+0"},
          Case{0.0, "0.00E+0", "0.00E+0"}, Case{-2.5e-12, "0.00E+0", "-2.50E-12"},
          Case{1e123, "0.0E+00", "1.0E+123"}, Case{1234.0, "0.00E+000", "1.23E+003"},
          Case{0.000123, "0.00E+00", "1.23E-04"}, Case{1234.0, "0.00E+00", "1.23E+03"}})
        EXPECT_EQ(formatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

// Exact ties round away from zero; values a hair off a tie (the double nearest 1.0000005 lies above
// it, the one nearest 0.0000005 below) and values beyond the quick test's bounds round as their exact
// digits say.
TEST(NumberFormat, FixedDecimalsRoundExactTiesAwayFromZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    for (const Case c : {Case{0.125, 2, "0.13"}, Case{-0.125, 2, "-0.13"}, Case{2.5, 0, "3"},
                         Case{-0.5, 0, "-1"}, Case{1.0000005, 6, "1.000001"}, Case{0.0000005, 6, "0.000000"},
                         Case{0.12500001, 2, "0.13"}, Case{0.12499999, 2, "0.12"},
                         Case{1073741824.5, 0, "1073741825"}, Case{4503599627370495.5, 0, "4503599627370496"},
                         Case{1234.5678, 2, "1234.57"}, Case{0.3, 1, "0.3"}, Case{-0.0001, 2, "-0.00"}})
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}
