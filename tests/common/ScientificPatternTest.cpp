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
