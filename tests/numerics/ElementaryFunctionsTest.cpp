/*
 * Checks the guarded elementary functions and the vector and matrix helpers. A guarded function
 * does not throw on a bad argument: it returns a default result and leaves a code in the
 * NumericState passed to it. The tests therefore look at both, and at which functions reset the
 * code and which leave an earlier one in place. The helpers work on inclusive index ranges, so the
 * tests also look at the elements just outside them.
 */
#include "core/numerics/ElementaryFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>

TEST(ElementaryFunctions, ConstantsHaveTheirExactBitPatterns)
{
    // The bit patterns pin each constant to the last digit: MaxNum is four units in the last place
    // below the largest double, and MinNum is subnormal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(MaxNum), 0x7FEFFFFFFFFFFFFBull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(MinNum), 0x0004000000000000ull); // 2^-1024
    EXPECT_EQ(MachineEpsilon, 2.220446049250313e-16);
    EXPECT_EQ(SqrtMachineEpsilon, 1.4901161193847656e-8);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(MinLog), 0xC086232BDD7ABCD2ull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(MaxLog), 0x40862E42FEFA39EFull);
}

struct GuardedCase
{
    const char* name;
    std::function<double(NumericState&)> call;
    double expected;
    int code;
};

TEST(ElementaryFunctions, GuardedFunctionsGiveDefaultResultsAndCodes)
{
    // Integer and real powers differ on tiny results: 10^-400 gives 0 with kMathOk, while
    // 10^-400.5 gives 0 with kMathUnderflow. A negative base is accepted by CheckedPower when the
    // exponent is a whole number, as in (-2)^3 = -8, and is a domain error otherwise. The
    // Hypotenuse row would overflow if the sides were squared directly, since 9e600 is far beyond
    // a double.
    const GuardedCase cases[] = {
        {"log10(0)", [](NumericState& s) { return CheckedLog10(s, 0.0); }, -MaxNum, kMathSingularity},
        {"log10(-1)", [](NumericState& s) { return CheckedLog10(s, -1.0); }, -MaxNum, kMathDomain},
        {"log10(1000)", [](NumericState& s) { return CheckedLog10(s, 1000.0); }, 3.0, kMathOk},
        {"log2(0.25)", [](NumericState& s) { return CheckedLog2(s, 0.25); }, -2.0, kMathOk},
        {"log2(-3)", [](NumericState& s) { return CheckedLog2(s, -3.0); }, -MaxNum, kMathDomain},
        {"exp(710)", [](NumericState& s) { return CheckedExp(s, 710.0); }, MaxNum, kMathOverflow},
        {"exp(-709)", [](NumericState& s) { return CheckedExp(s, -709.0); }, 0.0, kMathUnderflow},
        {"intpow(0,-1)", [](NumericState& s) { return CheckedIntPower(s, 0.0, -1); }, MaxNum,
         kMathSingularity},
        {"intpow(2,10)", [](NumericState& s) { return CheckedIntPower(s, 2.0, 10); }, 1024.0, kMathOk},
        {"intpow(-2,3)", [](NumericState& s) { return CheckedIntPower(s, -2.0, 3); }, -8.0, kMathOk},
        {"intpow(2,-2)", [](NumericState& s) { return CheckedIntPower(s, 2.0, -2); }, 0.25, kMathOk},
        {"intpow(10,400)", [](NumericState& s) { return CheckedIntPower(s, 10.0, 400); }, MaxNum,
         kMathOverflow},
        {"intpow(10,-400)", [](NumericState& s) { return CheckedIntPower(s, 10.0, -400); }, 0.0, kMathOk},
        {"pow(0,0.5)", [](NumericState& s) { return CheckedPower(s, 0.0, 0.5); }, 0.0, kMathOk},
        {"pow(0,0)", [](NumericState& s) { return CheckedPower(s, 0.0, 0.0); }, 1.0, kMathOk},
        {"pow(-8,1/3)", [](NumericState& s) { return CheckedPower(s, -8.0, 1.0 / 3.0); }, 0.0, kMathDomain},
        {"pow(-2,3)", [](NumericState& s) { return CheckedPower(s, -2.0, 3.0); }, -8.0, kMathOk},
        {"pow(4,0.5)", [](NumericState& s) { return CheckedPower(s, 4.0, 0.5); }, 2.0, kMathOk},
        {"pow(10,400.5)", [](NumericState& s) { return CheckedPower(s, 10.0, 400.5); }, MaxNum,
         kMathOverflow},
        {"pow(10,-400.5)", [](NumericState& s) { return CheckedPower(s, 10.0, -400.5); }, 0.0,
         kMathUnderflow},
        {"hypot(3e300,4e300)", [](NumericState& s) { return Hypotenuse(s, 3e300, -4e300); }, 5e300, kMathOk},
        {"hypot(0,0)", [](NumericState& s) { return Hypotenuse(s, 0.0, 0.0); }, 0.0, kMathOk},
    };
    for (const auto& c : cases) {
        // A fresh state for each row, because the power functions do not clear a code left by an
        // earlier call.
        NumericState st;
        const double result = c.call(st);
        EXPECT_DOUBLE_EQ(result, c.expected) << c.name;
        EXPECT_EQ(st.MathErrorCode, c.code) << c.name;
    }
}

TEST(ElementaryFunctions, ExpIsComputedUpToItsLimits)
{
    NumericState st;
    // Compared as a ratio: near 709 neighbouring doubles lie about 1.1e-13 apart, and exp turns
    // that absolute step into a relative one of the same size. Both limits themselves still count
    // as valid arguments.
    EXPECT_NEAR(CheckedExp(st, MaxLog) / 1.7976931348622732e308, 1.0, 1e-13);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
    EXPECT_GT(CheckedExp(st, MinLog), 0.0);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
}

TEST(ElementaryFunctions, PowersKeepAnEarlierCode)
{
    NumericState st;
    CheckedLog10(st, -1.0);
    // A successful power leaves the domain error of the logarithm standing, whereas CheckedExp
    // below resets it. After a power, the code may therefore belong to an earlier call.
    EXPECT_EQ(CheckedIntPower(st, 3.0, 2), 9.0);
    EXPECT_DOUBLE_EQ(CheckedPower(st, 9.0, 0.5), 3.0);
    EXPECT_EQ(st.MathErrorCode, kMathDomain);
    CheckedExp(st, 1.0);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
}

TEST(ElementaryFunctions, SignsAndComparisons)
{
    EXPECT_EQ(SignOf(-0.5), -1);
    // Zero counts as positive, here and as the sign source of CopySign.
    EXPECT_EQ(SignOf(0.0), 1);
    EXPECT_EQ(CopySign(-3.0, 0.0), 3.0);
    EXPECT_EQ(CopySign(3.0, -1e-300), -3.0);
}

TEST(VectorsMatrices, AllocationSizesZeroesAndReleases)
{
    TVector v{7.0, 8.0};
    // The argument is the highest index, not the size: 0 gives one element and -1 gives none. The
    // old contents are dropped.
    AllocVector(v, 0);
    EXPECT_EQ(v, TVector{0.0});
    AllocVector(v, -1);
    EXPECT_TRUE(v.empty());

    TMatrix a;
    // Highest indices 2 and 3 make 3 rows of 4 columns.
    AllocMatrix(a, 2, 3);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], TVector(4, 0.0));
    AllocMatrix(a, 2, -1);
    EXPECT_TRUE(a.empty());

    TIntVector iv;
    AllocIntVector(iv, 2);
    EXPECT_EQ(iv, (TIntVector{0, 0, 0}));
}

TEST(VectorsMatrices, CopySwapAndMaxWorkOnTheGivenRanges)
{
    TMatrix a = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Only columns 1 to 2 of the two rows are exchanged, so a[0][0] keeps its 1.
    SwapRows(0, 2, a, 1, 2);
    EXPECT_EQ(a[0], (TVector{1, 8, 9}));
    SwapColumns(0, 1, a, 0, 0);
    EXPECT_EQ(a[0], (TVector{8, 1, 9}));
    // The vector is read at the row's own index: row 1 receives element 1, which is -2, and row 0
    // is left alone.
    CopyVectorToColumn(a, TVector{-1, -2, -3}, 1, 2, 0);
    EXPECT_EQ(a[1][0], -2);
    EXPECT_EQ(a[0][0], 8);
    // The 9 at index 0 lies outside the range 1 to 3 and must not win.
    EXPECT_EQ(VectorMax(TVector{9, 1, 5, 5}, 1, 3), 5);
}

TEST(ElementaryFunctions, TrimSpacesRemovesOnlyBlanks)
{
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces(""), "");
    EXPECT_EQ(TrimSpaces("   "), "");
    // A tab is not a blank here, so it stays.
    EXPECT_EQ(TrimSpaces("\ta "), "\ta");
}
