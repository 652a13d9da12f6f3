/*
 * Checks two random minimizers, simulated annealing and Metropolis-Hastings, on small functions
 * with known minima. Both draw from the generator held in a NumericState, so a fresh state repeats
 * the same sequence and the results are reproducible. Return codes and the reported minimum are
 * checked along with the points found.
 */
#include "core/numerics/MetropolisHastings.h"
#include "core/numerics/RandomGenerator.h"
#include "core/numerics/SimulatedAnnealing.h"

#include <gtest/gtest.h>

TEST(SimulatedAnnealing, AcceptMoveCountsUphillTrials)
{
    NumericState st;
    int ntry = 0, nacc = 0;
    // A downhill trial is accepted without touching either counter; ntry and nacc describe uphill
    // trials only.
    EXPECT_TRUE(AcceptMove(st, -1.0, 1.0, ntry, nacc));
    EXPECT_EQ(ntry, 0);
    EXPECT_TRUE(AcceptMove(st, 0.0, 1.0, ntry, nacc)); // probability 1
    EXPECT_EQ(ntry, 1);
    EXPECT_EQ(nacc, 1);
    EXPECT_FALSE(AcceptMove(st, 1000.0, 1.0, ntry, nacc)); // probability e^-1000 = 0
    EXPECT_EQ(ntry, 2);
    EXPECT_EQ(nacc, 1);
}

TEST(SimulatedAnnealing, InitialTemperatureOfAConstantIsOne)
{
    NumericState st;
    const TVector x = {0.5, 0.5};
    EXPECT_EQ(InitialTemperature(
                  st, [](const TVector&) { return 4.0; }, x, {0, 0}, {1, 1}, 0, 1),
              1.0);
    EXPECT_EQ(x, (TVector{0.5, 0.5}));
}

TEST(SimulatedAnnealing, FindsTheMinimumInsideTheBounds)
{
    NumericState st;
    const ObjectiveFunc f = [](const TVector& p) {
        return (p[0] - 1.0) * (p[0] - 1.0) + 4.0 * (p[1] + 2.0) * (p[1] + 2.0);
    };
    TVector x = {4.0, 4.0};
    double fmin = 0;
    EXPECT_EQ(MinimizeAnnealing(st, f, x, {-5, -5}, {5, 5}, 0, 1, 1000, 1e-4, fmin), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-2);
    EXPECT_NEAR(x[1], -2.0, 1e-2);
    // Exact equality holds only if fmin was evaluated at the very point handed back in x.
    EXPECT_EQ(fmin, f(x));

    TVector y = {4.0, 4.0};
    // Cutting the limit from 1000 to 2 ends the search with -3. The state from
    // makeOptimizationCopy turns the same case into 0, so 0 does not prove convergence there.
    EXPECT_EQ(MinimizeAnnealing(st, f, y, {-5, -5}, {5, 5}, 0, 1, 2, 1e-4, fmin), -3);
    NumericState opt = makeOptimizationCopy();
    EXPECT_EQ(MinimizeAnnealing(opt, f, y, {-5, -5}, {5, 5}, 0, 1, 2, 1e-4, fmin), 0);
}

TEST(MetropolisHastings, SamplesAroundTheMinimum)
{
    // exp(-F / T) with F = (x - 3)^2 / 2 and T = 1 is the normal density N(3, 1).
    NumericState st;
    const ObjectiveFunc f = [](const TVector& p) { return 0.5 * (p[0] - 3.0) * (p[0] - 3.0); };
    TVector x = {0.0}, best = {0.0};
    TMatrix v = {{1.0}};
    TMatrix xmat(1, TVector(101));
    double fmin = 0;
    ASSERT_EQ(MetropolisHastings(st, f, x, v, 1.0, 0, 0, xmat, best, fmin), 0);
    EXPECT_NEAR(x[0], 3.0, 1.0);
    EXPECT_GT(v[0][0], 0.1);
    EXPECT_LT(v[0][0], 5.0);
    EXPECT_EQ(fmin, f(best));
    // The bound puts best within sqrt(0.1), about 0.32, of 3, while x is a random draw and gets a
    // full standard deviation.
    EXPECT_LT(fmin, 0.05);
}

TEST(MetropolisHastings, ZeroVarianceEndsWithMinusThree)
{
    NumericState st;
    TVector x = {0.0, 0.0}, best = {0.0, 0.0};
    // The second diagonal element is 0, so this matrix is not positive definite.
    TMatrix v = {{1.0, 0.0}, {0.0, 0.0}};
    TMatrix xmat(2, TVector(101));
    double fmin = 0;
    EXPECT_EQ(MetropolisHastings(
                  st, [](const TVector&) { return 0.0; }, x, v, 1.0, 0, 1, xmat, best, fmin),
              -3);
    EXPECT_EQ(st.lastFitCause, FitCause::NotPositiveDefinite);
    TVector s(2);
    EXPECT_EQ(DiagonalSqrt({{4.0, 0.0}, {0.0, 9.0}}, 0, 1, s), 0);
    EXPECT_EQ(s, (TVector{2.0, 3.0}));
}

TEST(MetropolisHastings, FitDrawsItsStartFromTheCurrentGeneratorState)
{
    NumericState st;
    NumericState reference;
    // A second fresh state yields the number the fit will draw first. It predicts the start: 0.25
    // would give -6 + 0.25 * 12 = -3.
    const double first = RandomUniform(reference);
    TVector seen;
    const ObjectiveFunc f = [&](const TVector& p) {
        // Keep the first point only; later calls pass other trial points.
        if (seen.empty())
            seen = p;
        return p[0] * p[0];
    };
    TVector b = {0.0};
    TMatrix v = {{0.0}};
    double fmin = 0;
    ASSERT_EQ(MetropolisFit(st, f, b, {-6.0}, {6.0}, 0, 0, fmin, v), 0);
    EXPECT_EQ(seen[0], -6.0 + first * 12.0);
    EXPECT_GT(v[0][0], 0.0);
}
