/*
 * Compares the gamma, incomplete beta and F distribution functions with closed forms, sums and
 * table values, with arguments picked so that different branches run. The functions report trouble
 * through MathErrorCode in NumericState and still return a number: a limit such as MaxNum, or the
 * last approximation. A later successful call sets the code back to kMathOk, so it has to be read
 * right after the call it belongs to.
 */
#include "core/numerics/SpecialFunctions.h"

#include "core/numerics/ElementaryFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
const double kSqrtPi = std::sqrt(std::numbers::pi);
}

TEST(SpecialFunctions, GammaMatchesClosedFormsOverEveryBranch)
{
    NumericState st;
    struct Case
    {
        double x, expected, relTol;
    };
    // gamma(5) = 4! = 24 has the tolerance 0, which selects the exact comparison below.
    // gamma(-0.5) = gamma(0.5) / (-0.5) gives -2 sqrt(pi).
    const Case cases[] = {
        {5.0, 24.0, 0.0},
        {0.5, kSqrtPi, 1e-15},
        {-0.5, -2.0 * kSqrtPi, 1e-15},
        {1.5, kSqrtPi / 2.0, 1e-15},
        {0.01, 99.43258511915059, 1e-14}, // near 0: series of 1/gamma
        {-0.02, -50.59736779062556, 1e-14},
        {10.5, 1133278.3889487854, 1e-14},   // (19!! / 2^10) sqrt(pi)
        {20.0, 121645100408832000.0, 1e-13}, // 19!
        {50.0, 6.082818640342675e62, 1e-13}, // 49!
        {-5.3, 0.019241658279893072, 1e-13},
        {-13.5, 1.360449247303171e-10, 1e-13},   // sqrt(pi) / ((-0.5)(-1.5)...(-13.5))
        {-20.5, -2.8346565743913346e-19, 1e-13}, // integer part 20 is even: negative
    };
    for (const auto& c : cases) {
        const double g = GammaFunction(st, c.x);
        // The ratio is compared since the values run from about 1e-19 to 1e62, where one absolute
        // tolerance could not serve.
        if (c.relTol == 0.0)
            EXPECT_EQ(g, c.expected) << c.x;
        else
            EXPECT_NEAR(g / c.expected, 1.0, c.relTol) << c.x;
        EXPECT_EQ(st.MathErrorCode, kMathOk) << c.x;
    }
}

TEST(SpecialFunctions, GammaPolesAndOverflowSetTheCode)
{
    NumericState st;
    // The sign of the limit goes by the pole: negative at the even ones 0 and -2, positive at -3.
    EXPECT_EQ(GammaFunction(st, -2.0), -MaxNum);
    EXPECT_EQ(st.MathErrorCode, kMathSingularity);
    EXPECT_EQ(GammaFunction(st, -3.0), MaxNum);
    EXPECT_EQ(GammaFunction(st, 0.0), -MaxNum);
    EXPECT_EQ(st.MathErrorCode, kMathSingularity);
    // gamma(172) = 171! is about 1.24e309, beyond the largest double, 1.8e308.
    EXPECT_EQ(GammaFunction(st, 172.0), MaxNum);
    EXPECT_EQ(st.MathErrorCode, kMathOverflow);
    EXPECT_EQ(GammaFunction(st, 3.0), 2.0);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
}

TEST(SpecialFunctions, LogGammaMatchesClosedForms)
{
    NumericState st;
    double logFactorial99 = 0.0;
    // gamma(100) = 99!, so the logarithms of 2..99 add up to the expected value.
    for (int k = 2; k <= 99; ++k)
        logFactorial99 += std::log(k);
    struct Case
    {
        double x, expected, absTol;
    };
    // Where gamma is negative, as at -0.5 and -40.5, the logarithm is that of its absolute value.
    const Case cases[] = {
        {1.0, 0.0, 1e-15},
        {2.0, 0.0, 0.0},
        {100.0, logFactorial99, 1e-12},
        {2.5, std::log(0.75 * kSqrtPi), 1e-15},
        {0.001, 6.907178885383854, 1e-14},
        {30.25, 72.104204742008, 1e-13},
        {-40.5, -111.02964715732848, 1e-12},
        {1e6, 12815504.569147611, 1e-8},
        {-0.5, std::log(2.0 * kSqrtPi), 1e-15},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(LogGamma(st, c.x), c.expected, c.absTol) << c.x;
        EXPECT_EQ(st.MathErrorCode, kMathOk) << c.x;
    }
    EXPECT_EQ(LogGamma(st, -4.0), MaxNum);
    EXPECT_EQ(st.MathErrorCode, kMathSingularity);
    // x (ln x - 1) is about 2.1e308 here, above the largest double.
    EXPECT_EQ(LogGamma(st, 3e305), MaxNum);
    EXPECT_EQ(st.MathErrorCode, kMathOverflow);
}

TEST(SpecialFunctions, IncompleteBetaMatchesBinomialSums)
{
    // For integer a and b, I_x(a, b) is the probability of at least a successes in a + b - 1 trials.
    NumericState st;
    struct Case
    {
        double a, b, x, expected;
    };
    // The first case is at least 2 successes in 4 trials: 1 - (1 + 4) / 16 = 0.6875. The last is
    // 0.64^2.5 = 0.8^5 = 0.32768.
    const Case cases[] = {
        {2, 3, 0.5, 0.6875},
        {3, 5, 0.4, 0.580096},
        {20, 30, 0.4, 0.5077001996576479},  // continued fraction
        {50, 40, 0.6, 0.8011534179744887},  // exchanged, continued fraction
        {5, 200, 0.02, 0.3869403220501117}, // a + b beyond the gamma range: logarithms
        {10, 10, 0.5, 0.5},
        {1, 1, 0.3, 0.3},
        {2.5, 1, 0.64, 0.32768}, // I_x(a, 1) = x^a
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(IncompleteBeta(st, c.a, c.b, c.x) / c.expected, 1.0, 1e-13)
            << c.a << "," << c.b << "," << c.x;
        EXPECT_EQ(st.MathErrorCode, kMathOk);
    }
}

TEST(SpecialFunctions, IncompleteBetaEdges)
{
    NumericState st;
    // The ends 0 and 1 are valid arguments; beyond them the result is that of the nearer end, with
    // the domain code.
    EXPECT_EQ(IncompleteBeta(st, 2, 3, 0.0), 0.0);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
    EXPECT_EQ(IncompleteBeta(st, 2, 3, 1.0), 1.0);
    EXPECT_EQ(IncompleteBeta(st, 2, 3, 1.5), 1.0);
    EXPECT_EQ(st.MathErrorCode, kMathDomain);
    EXPECT_EQ(IncompleteBeta(st, 2, 3, -0.1), 0.0);
    EXPECT_EQ(st.MathErrorCode, kMathDomain);
    EXPECT_EQ(IncompleteBeta(st, 0.0, 3, 0.5), 0.0);
    EXPECT_EQ(st.MathErrorCode, kMathDomain);
}

TEST(SpecialFunctions, SlowContinuedFractionReportsNoConvergence)
{
    // Near the mean of a very narrow distribution the fraction needs more than 401 pairs; the last
    // convergent is still used.
    NumericState st;
    // With a = b the distribution is symmetric about 0.5, so the exact value is 0.5; the tolerance
    // is wide because the fraction stops early.
    EXPECT_NEAR(IncompleteBeta(st, 1e6, 1e6, 0.5), 0.5, 1e-6);
    EXPECT_EQ(st.MathErrorCode, kMathNoConvergence);
}

TEST(SpecialFunctions, FUpperTailMatchesClosedFormAndTables)
{
    NumericState st;
    EXPECT_NEAR(FUpperTail(st, 2, 2, 1.0), 0.5, 1e-15);
    // With two numerator degrees of freedom the tail is (1 + 2F/Nu2)^(-Nu2/2).
    EXPECT_NEAR(FUpperTail(st, 2, 10, 3.0), std::pow(1.6, -5.0), 1e-15);
    // Published 5 % and 1 % critical values.
    EXPECT_NEAR(FUpperTail(st, 5, 10, 3.3258), 0.05, 1e-4);
    EXPECT_NEAR(FUpperTail(st, 3, 20, 4.9382), 0.01, 1e-5);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
    // F = 0 is treated as outside the domain and gives 0.
    EXPECT_EQ(FUpperTail(st, 1, 10, 0.0), 0.0);
    EXPECT_EQ(st.MathErrorCode, kMathDomain);
}
