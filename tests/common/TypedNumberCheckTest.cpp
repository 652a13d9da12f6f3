/*
 * Checks how typed text is judged: its verdict and value against a range, whether half-typed text
 * may still grow into a number, and the wording of a refusal. Table rows stream their text into
 * the failure message, so a failing row identifies itself.
 */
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
    // Blanks around a number are ignored, and 1000 and 5 miss the range 10 to 500 but keep their
    // value. A comma gets its own verdict, so "1,000" is not read as a thousand.
    for (const Case& c : {Case{"250", TypedNumberVerdict::Number, 250}, Case{" 12.5 ", TypedNumberVerdict::Number, 12.5},
                          Case{"1000", TypedNumberVerdict::OutOfRange, 1000}, Case{"5", TypedNumberVerdict::OutOfRange, 5},
                          Case{"5,5", TypedNumberVerdict::Comma, 0}, Case{"1,000", TypedNumberVerdict::Comma, 0},
                          Case{"", TypedNumberVerdict::NotANumber, 0}, Case{"-", TypedNumberVerdict::NotANumber, 0},
                          Case{"nan", TypedNumberVerdict::NotANumber, 0}}) {
        const TypedNumber n = checkTypedNumber(c.text, 10, 500);
        EXPECT_EQ(n.verdict, c.verdict) << c.text;
        // The 0 in the comma and not-a-number rows is a filler; no value is expected there.
        if (c.verdict != TypedNumberVerdict::Comma && c.verdict != TypedNumberVerdict::NotANumber) {
            EXPECT_EQ(n.value, c.value) << c.text;
        }
    }
    for (const char* growing : {"", "-", "1.", "1e", "1e-", "5,", " 12"})
        EXPECT_TRUE(typedNumberInProgress(growing)) << growing;
    for (const char* refused : {"1a", "1..2", "1-", "x"})
        EXPECT_FALSE(typedNumberInProgress(refused)) << refused;
}

TEST(TypedNumberCheck, ARefusalNamesTheFieldTheFaultAndWhatTheFieldTakes)
{
    struct Case
    {
        const char* text;
        bool whole;
        const char* message;
    };
    // An empty message means the text is accepted. The refusal quotes " 5,5 " without its blanks.
    for (const Case& c :
         {Case{"250", false, ""}, Case{"25", true, ""},
          Case{"abc", false, "Lambda [nm], row 3: \"abc\" is not a number. It takes a number from 1 to 100000."},
          Case{" 5,5 ", false,
               "Lambda [nm], row 3: \"5,5\" has a comma where a decimal point (.) belongs. It takes a number from 1 "
               "to 100000."},
          Case{"200000", false, "Lambda [nm], row 3: 200000 is outside the allowed range. It takes a number from 1 "
                                "to 100000."},
          Case{"", false, "Lambda [nm], row 3: the entry is empty. It takes a number from 1 to 100000."},
          Case{"2.5", true, "Lambda [nm], row 3: 2.5 is not a whole number. It takes a whole number from 1 to "
                            "100000."}}) {
        EXPECT_EQ(typedNumberRefusal("Lambda [nm], row 3", c.text, 1, 100000, c.whole), c.message) << c.text;
    }
    // Without the last argument the wording asks for "a number", and the limits print without
    // padding zeros.
    EXPECT_EQ(typedNumberRefusal("Minimum", "x", -10, 99.999),
              "Minimum: \"x\" is not a number. It takes a number from -10 to 99.999.");
}
