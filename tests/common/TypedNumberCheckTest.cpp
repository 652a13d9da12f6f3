#include "common/TypedNumberCheck.h"

#include <gtest/gtest.h>

TEST(TypedNumberCheck, CommaRangeAndNumberTextsGetTheirVerdicts)
{
    struct Case
    {
        const char* text;
        TypedNumberVerdict verdict;
        double value;
    };
    for (const Case& c : {Case{"250", TypedNumberVerdict::Number, 250}, Case{" 12.5 ", TypedNumberVerdict::Number, 12.5},
                          Case{"1000", TypedNumberVerdict::OutOfRange, 1000}, Case{"5", TypedNumberVerdict::OutOfRange, 5},
                          Case{"5,5", TypedNumberVerdict::Comma, 0}, Case{"1,000", TypedNumberVerdict::Comma, 0},
                          Case{"", TypedNumberVerdict::NotANumber, 0}, Case{"-", TypedNumberVerdict::NotANumber, 0},
                          Case{"nan", TypedNumberVerdict::NotANumber, 0}}) {
        const TypedNumber n = checkTypedNumber(c.text, 10, 500);
        EXPECT_EQ(n.verdict, c.verdict) << c.text;
        if (c.verdict != TypedNumberVerdict::Comma && c.verdict != TypedNumberVerdict::NotANumber) {
            EXPECT_EQ(n.value, c.value) << c.text;
        }
    }
    for (const char* growing : {"", "-", "1.", "1e", "1e-", "5,", " 12"})
        EXPECT_TRUE(typedNumberInProgress(growing)) << growing;
    for (const char* refused : {"1a", "1..2", "1-", "x"})
        EXPECT_FALSE(typedNumberInProgress(refused)) << refused;
}
