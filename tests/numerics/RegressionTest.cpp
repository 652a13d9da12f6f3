/*
 * Checks linear and nonlinear regression against small data sets worked out by hand. The linear
 * fits return parameters and the plain inverse normal matrix; RegressionStatistics then turns
 * residuals into variance, R squared and the F test and scales that matrix in place, so it has to
 * run after the fit and once per matrix. SumSquaresObjective reads the data and bounds that
 * SetRegressionData stored in NumericState beforehand. Points are counted from 1.
 */
#include "core/numerics/Regression.h"

#include "core/numerics/ElementaryFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Points 1..n of index-1 vectors (index 0 holds no point).
TVector points(std::initializer_list<double> values)
{
    TVector v = {0.0};
    v.insert(v.end(), values);
    return v;
}

TMatrix oneVariable(const TVector& x)
{
    // One row per variable, one column per point; row 0 stands for no variable and is filled with
    // zeros.
    return {TVector(x.size(), 0.0), x};
}

} // namespace

TEST(Regression, LinearFitByBothMethodsGivesTheLineAndItsCovariance)
{
    // y = 1 + 2x at x = 1, 2, 3; the normal matrix [[3, 6], [6, 14]] has the inverse
    // [[14, -6], [-6, 3]] / 6.
    for (std::uint8_t method : {0, 1}) {
        NumericState st;
        st.regression.LinearFitMethod = method;
        const TVector x = points({1, 2, 3});
        const TVector y = points({3, 5, 7});
        TVector b(2);
        TMatrix v(2, TVector(2));
        ASSERT_EQ(LinearFit(st, 0, oneVariable(x), y, {}, 3, 1, true, b, v), 0);
        EXPECT_NEAR(b[0], 1.0, 1e-13);
        EXPECT_NEAR(b[1], 2.0, 1e-13);
        // The points fit exactly, yet v is not 0: LinearFit returns the inverse itself, not yet
        // multiplied by the residual variance.
        EXPECT_NEAR(v[0][0], 14.0 / 6.0, 1e-13);
        EXPECT_NEAR(v[0][1], -1.0, 1e-13);
        EXPECT_NEAR(v[1][1], 0.5, 1e-13);
    }
}

TEST(Regression, WeightedFitsAgreeBetweenMethodsAndFollowTheWeights)
{
    const TVector x = points({0, 1, 2, 3});
    const TVector y = points({1, 2, 2, 7});
    const TVector w = points({1, 1e6, 1e6, 1});
    TVector b0(3), b1(3);
    TMatrix v0(3, TVector(3)), v1(3, TVector(3));
    NumericState normal, svd;
    normal.regression.LinearFitMethod = 0;
    ASSERT_EQ(PolynomialFit(normal, 1, x, y, w, 4, 1, b0, v0), 0);
    ASSERT_EQ(PolynomialFit(svd, 1, x, y, w, 4, 1, b1, v1), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(b0[i], b1[i], 1e-9);
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(v0[i][j], v1[i][j], 1e-12);
    }
    // The two heavy points (1, 2) and (2, 2) almost fix a flat line.
    EXPECT_NEAR(b1[1], 0.0, 1e-4);
    EXPECT_NEAR(b1[0], 2.0, 1e-4);
}

TEST(Regression, StatisticsOfAnInexactLine)
{
    // Line through (1,1), (2,3), (3,2), (4,5): y = 1.1 x; SSE 2.7, SST 8.75, F(1, 2) = 4.4815 whose
    // tail is 1 - sqrt(F / (F + 2)).
    NumericState st;
    const TVector x = points({1, 2, 3, 4});
    const TVector y = points({1, 3, 2, 5});
    TVector b(2);
    TMatrix v(2, TVector(2));
    ASSERT_EQ(PolynomialFit(st, 0, x, y, {}, 4, 1, b, v), 0);
    // RegressionStatistics multiplies v in place, so the value before the call is kept for
    // comparison.
    const double v00 = v[0][0];
    TVector yc = points({b[0] + b[1], b[0] + 2 * b[1], b[0] + 3 * b[1], b[0] + 4 * b[1]});
    RegressionTest t;
    // SSE 2.7 over 4 - 2 degrees of freedom is 1.35; R squared is 1 - 2.7 / 8.75, the adjusted one
    // 1 - 1.35 / (8.75 / 3), and F is (8.75 - 2.7) / 1.35.
    RegressionStatistics(st, 0, y, yc, {}, 4, 0, 1, v, t);
    EXPECT_NEAR(t.ResidualVariance, 1.35, 1e-13);
    EXPECT_NEAR(t.RSquared, 0.6914285714285715, 1e-13);
    EXPECT_NEAR(t.AdjustedRSquared, 0.5371428571428573, 1e-13);
    EXPECT_NEAR(t.FRatio, 4.481481481481483, 1e-12);
    EXPECT_NEAR(t.FProbability, 1.0 - std::sqrt(t.FRatio / (t.FRatio + 2.0)), 1e-13);
    EXPECT_NEAR(v[0][0], v00 * 1.35, 1e-13);
}

TEST(Regression, StatisticsOfExactAndSaturatedFits)
{
    NumericState st;
    RegressionTest t;
    TMatrix v = {{1, 2}, {2, 1}};
    // Three points and two parameters leave one degree of freedom but no residual, so F would
    // divide by 0 and is given as MaxNum with probability 0.
    RegressionStatistics(st, 0, points({3, 5, 7}), points({3, 5, 7}), {}, 3, 0, 1, v, t);
    EXPECT_EQ(t.ResidualVariance, 0.0);
    EXPECT_EQ(t.RSquared, 1.0);
    EXPECT_EQ(t.FRatio, MaxNum);
    EXPECT_EQ(t.FProbability, 0.0);

    TMatrix v2 = {{1, 2}, {2, 1}};
    // Two points and two parameters leave no degree of freedom: the variance cannot be estimated,
    // v is cleared and no F test is made.
    RegressionStatistics(st, 0, points({3, 5}), points({3, 5}), {}, 2, 0, 1, v2, t);
    EXPECT_EQ(t.ResidualVariance, 0.0);
    EXPECT_EQ(t.RSquared, 1.0);
    EXPECT_EQ(t.AdjustedRSquared, 0.0);
    EXPECT_EQ(t.FRatio, 0.0);
    EXPECT_EQ(t.FProbability, 1.0);
    EXPECT_EQ(v2, (TMatrix{{0, 0}, {0, 0}}));
}

// Constant observations: a fit through them that is exact up to rounding explains them fully, one
// that misses them explains nothing.
TEST(Regression, ConstantObservationsFittedUpToRoundingAreExplained)
{
    struct Case
    {
        double fitted;
        double rSquared;
    };
    // The total sum of squares is 0 up to rounding, so 1 - SSE / SST has no useful value and the
    // size of the miss decides. Doubles near 1.38 are 2.2e-16 apart: 4e-16 and 2e-15 are a few
    // such steps, while 1e-6 is a real miss.
    const Case cases[] = {{1.38, 1.0}, {1.38 + 4e-16, 1.0}, {1.38 - 2e-15, 1.0}, {1.38 + 1e-6, 0.0}};
    for (const Case& c : cases) {
        NumericState st;
        RegressionTest t;
        TMatrix v = {{1, 0}, {0, 1}};
        RegressionStatistics(st, 0, points({1.38, 1.38, 1.38, 1.38}), points({1.38, c.fitted, 1.38, 1.38}), {},
                             4, 0, 1, v, t);
        EXPECT_EQ(t.RSquared, c.rSquared) << c.fitted - 1.38;
    }
}

TEST(Regression, StatisticsWithoutRegressionDegreesOfFreedom)
{
    // A single parameter (the mean) and a fit that explains nothing: no F test, probability 1.
    NumericState st;
    RegressionTest t;
    TMatrix v = {{1}};
    // SSE = 1 + 0 + 1 = 2 over 3 - 1 = 2 degrees of freedom gives the variance 1. SST is also 2,
    // so R squared is 0.
    RegressionStatistics(st, 0, points({1, 2, 3}), points({2, 2, 2}), {}, 3, 0, 0, v, t);
    EXPECT_EQ(t.ResidualVariance, 1.0);
    EXPECT_EQ(t.RSquared, 0.0);
    EXPECT_EQ(t.FRatio, 0.0);
    EXPECT_EQ(t.FProbability, 1.0);
    EXPECT_EQ(st.MathErrorCode, kMathOk);
}

TEST(Regression, ObjectiveRefusesParametersOutsideTheirBounds)
{
    NumericState st;
    int calls = 0;
    const RegressionFunc f = [&](double x, const TVector& b) {
        ++calls;
        return b[0] + b[1] * x;
    };
    SetRegressionData(st, f, {}, 0, points({1, 2}), points({1, 2}), {}, 2, 0, 1, {-1, -1}, {1, 1});
    // -2 breaks the lower bound -1: the penalty 1e30 comes back before the model is evaluated, so
    // a minimizer is turned away without calling the model outside its bounds.
    EXPECT_EQ(SumSquaresObjective(st, {-2, 0}), 1e30);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SumSquaresObjective(st, {0, 1}), 0.0);
    // The model is 0 at both points, giving 1^2 + 2^2 = 5; the point index is left at the last
    // point.
    EXPECT_EQ(SumSquaresObjective(st, {0, 0}), 5.0);
    EXPECT_EQ(st.RegressionPointIndex, 2);
}

TEST(Regression, NumericDerivativesMoveAParameterAtZero)
{
    NumericState st;
    const RegressionFunc f = [](double x, const TVector& b) { return b[0] + b[1] * x * x; };
    SetRegressionData(st, f, {}, 0, {}, {}, {}, 0, 0, 1, {-10, -10}, {10, 10});
    TVector d(2);
    // A step proportional to b[1] = 0 would be no step at all; the expected derivative x^2 = 4
    // proves that a step was taken.
    const TVector b = {3.0, 0.0};
    NumericDerivatives(st, f, 2.0, f(2.0, b), b, d);
    EXPECT_NEAR(d[0], 1.0, 1e-7);
    EXPECT_NEAR(d[1], 4.0, 1e-7);
    EXPECT_EQ(b[1], 0.0);
}

TEST(Regression, NonlinearFitRecoversAnExponentialWithEveryMinimizer)
{
    // y = 2 exp(-0.5 x) sampled exactly at x = 0..7.
    TVector x = {0.0}, y = {0.0};
    for (int k = 0; k < 8; ++k) {
        x.push_back(k);
        y.push_back(2.0 * std::exp(-0.5 * k));
    }
    const RegressionFunc model = [](double t, const TVector& b) { return b[1] * std::exp(-b[2] * t); };
    struct Case
    {
        std::uint8_t method;
        double tol, precision;
    };
    for (const Case c :
         {Case{0, 1e-6, 1e-6}, Case{1, 1e-10, 1e-6}, Case{2, 1e-10, 1e-4}, Case{3, 1e-6, 1e-2}}) {
        NumericState st;
        st.regression.FitMethod = c.method;
        // NumericDerivatives needs the state, which the DerivativeProc signature does not carry,
        // so the lambda captures it by reference; st must outlive the fit.
        const DerivativeProc derivatives = [&st](const RegressionFunc& f, double t, double v,
                                                 const TVector& b,
                                                 TVector& d) { NumericDerivatives(st, f, t, v, b, d); };
        TVector b = {0, 1.0, 1.0};
        TMatrix v(3, TVector(3));
        EXPECT_EQ(NonlinearFit(st, model, derivatives, 0, x, y, {}, 8, 1, 2, 1000, c.tol, b, {0, 0, 0},
                               {0, 5, 5}, v),
                  0)
            << int(c.method);
        EXPECT_NEAR(b[1], 2.0, c.precision) << int(c.method);
        EXPECT_NEAR(b[2], 0.5, c.precision) << int(c.method);
        if (c.method != 2) { // BFGS leaves its inverse-Hessian estimate
            EXPECT_GT(v[1][1], 0.0) << int(c.method);
        }
    }
}

TEST(Regression, UnknownFitMethodFitsNothing)
{
    NumericState st;
    st.regression.FitMethod = 7;
    TVector b = {0, 1, 1};
    TMatrix v = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    // An unknown method returns 0 with b and v untouched, so the code alone does not tell that a
    // fit took place.
    EXPECT_EQ(NonlinearFit(
                  st, [](double, const TVector&) { return 0.0; }, {}, 0, points({1}), points({1}), {}, 1, 1,
                  2, 10, 1e-3, b, {0, -1, -1}, {0, 1, 1}, v),
              0);
    EXPECT_EQ(b, (TVector{0, 1, 1}));
    EXPECT_EQ(v[1][1], 9);
}
