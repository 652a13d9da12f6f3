/*
 * Checks the random number generator against a hand-computed sequence and against the moments of
 * many draws. The generator's state, including the second of two Gaussian deviates, lives in
 * NumericState, so a fresh object repeats the sequence from the default seed.
 */
#include "core/numerics/RandomGenerator.h"

#include "core/numerics/LinearAlgebra.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RandomGenerator, SequenceAfterTheDefaultSeedIsExact)
{
    // (18000 x 1802 mod 65536) shl 16 + (30903 x 9373 mod 65536) = 61216 shl 16 + 50235.
    NumericState fresh;
    // 61216 x 65536 + 50235 = 4011902011, read as a signed 32-bit number by subtracting 2^32.
    EXPECT_EQ(RandomInteger(fresh), -283065285);
    EXPECT_EQ(RandomInteger(fresh), 2079260528);
    EXPECT_EQ(RandomInteger(fresh), 269317527);

    NumericState reseeded;
    RandomInteger(reseeded);
    SeedRandom(reseeded, 1802, 9373);
    EXPECT_EQ(RandomInteger(reseeded), -283065285);

    NumericState uniform;
    // Adding 2^31 and dividing by 2^32 maps the integer into 0..1, here to 0.4341.
    EXPECT_EQ(RandomUniform(uniform), (-283065285.0 + 2147483648.0) / 4294967296.0);
}

TEST(RandomGenerator, CopiesKeepTheirOwnState)
{
    RandomInteger(fittingNumerics());
    NumericState other = makeOptimizationCopy();
    EXPECT_EQ(RandomInteger(other), -283065285);
}

TEST(RandomGenerator, GaussianDeviatesComeInPairs)
{
    NumericState st;
    const double u1 = RandomUniform(st);
    const double u2 = RandomUniform(st);
    const double r = std::sqrt(-2.0 * std::log(u1));
    // g starts from the same seed as st, so it turns the same u1 and u2 into the cosine deviate,
    // then the sine one.
    NumericState g;
    EXPECT_DOUBLE_EQ(RandomGaussianStd(g), r * std::cos(2.0 * M_PI * u2));
    EXPECT_DOUBLE_EQ(RandomGaussian(g, 1.0, 2.0), 1.0 + 2.0 * r * std::sin(2.0 * M_PI * u2));

    // Moments of many deviates.
    double sum = 0, sumSq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = RandomGaussianStd(g);
        sum += v;
        sumSq += v * v;
    }
    // The standard error of the mean is 1 / sqrt(20000) = 0.007, so 0.03 allows about four of
    // them.
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(sumSq / n, 1.0, 0.05);
}

TEST(RandomGenerator, MultinormalFollowsTheCholeskyFactor)
{
    const TMatrix cov = {{4, 2}, {2, 3}};
    // The factor is [[2, 0], [1, sqrt(2)]]: 2 x 1 = 2 and 1 + 2 = 3 reproduce the covariances.
    TMatrix l(2, TVector(2, 0.0));
    ASSERT_EQ(CholeskyFactor(cov, 0, 1, l), 0);
    NumericState st;
    const int n = 20000;
    double s00 = 0, s01 = 0, s11 = 0;
    TVector x(2);
    for (int i = 0; i < n; ++i) {
        RandomMultinormal(st, {1.0, -1.0}, l, 0, 1, x);
        s00 += (x[0] - 1) * (x[0] - 1);
        s01 += (x[0] - 1) * (x[1] + 1);
        s11 += (x[1] + 1) * (x[1] + 1);
    }
    EXPECT_NEAR(s00 / n, 4.0, 0.2);
    EXPECT_NEAR(s01 / n, 2.0, 0.15);
    EXPECT_NEAR(s11 / n, 3.0, 0.15);
}
