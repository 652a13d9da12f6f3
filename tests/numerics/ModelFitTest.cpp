/*
 * Fits curves to computed points through RunModelFit and compares the recovered parameters,
 * deviations and result codes with known answers. A test of a built-in model first calls SetModel,
 * then sizes its arrays and then runs the fit, because the array bounds come from the model's
 * parameter indices. Model 2 is a polynomial and model 3 a quotient of polynomials; the
 * optimization copy takes its model, parameter count and weights from externalModel instead.
 * Points are counted from 1, with element 0 as a placeholder.
 */
#include "core/numerics/ModelFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct FitArrays
{
    // theta[0] receives the residual variance, and the later elements are variance-model
    // parameters set before the fit; b holds the parameters, s the deviations of the points and v
    // the covariances.
    TVector theta, b, bmin, bmax, ycalc, s;
    TMatrix v;
    RegressionTest test;
};

// Sizes the arrays as the material manager does before a fit.
FitArrays arraysFor(const NumericState& st, int n)
{
    // LastVarianceParam and LastModelParam are the highest indices in use, so SetModel must have
    // run on st before.
    FitArrays a;
    AllocVector(a.theta, LastVarianceParam(st));
    AllocVector(a.b, LastModelParam(st));
    AllocVector(a.bmin, LastModelParam(st));
    AllocVector(a.bmax, LastModelParam(st));
    for (int i = FirstModelParam(st); i <= LastModelParam(st); ++i) {
        a.bmin[i] = -1000000;
        a.bmax[i] = 1000000;
    }
    AllocMatrix(a.v, LastModelParam(st), LastModelParam(st));
    AllocVector(a.ycalc, n);
    AllocVector(a.s, n);
    return a;
}

int runFit(NumericState& st, const TVector& x, const TVector& y, int maxIter, FitArrays& a)
{
    // Element 0 is no point: a vector of 18 elements holds 17.
    const int n = static_cast<int>(x.size()) - 1;
    return RunModelFit(st, x, TMatrix{}, y, n, true, maxIter, 0.001, a.theta, a.b, a.bmin, a.bmax, a.v,
                       a.ycalc, a.s, a.test);
}

// Wavelengths 0.4 .. 2.0 um at points 1..17 with f's values, plus a small alternating error.
void sample(const std::function<double(double)>& f, double noise, TVector& x, TVector& y)
{
    x = {0.0};
    y = {0.0};
    for (int i = 0; i <= 16; ++i) {
        const double w = 0.4 + 0.1 * i;
        x.push_back(w);
        y.push_back(f(w) + (i % 2 == 0 ? noise : -noise));
    }
}

} // namespace

TEST(ModelFit, SetModelKeepsRejectedSettingsAndWritesTheEquation)
{
    NumericState st;
    std::string text = "unchanged";
    // Before SetModel there is no equation: the text stays as it was and the model value is 0.
    ModelEquationN(st, text);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(ModelValue(st, {1.0, 2.0}, 3.0), 0.0);

    // A polynomial of degree 1 would end at index 1. The index 2 shows that the setting was not
    // taken.
    SetModel(st, 2, 0, {1, 0, 0, 0, 0});
    EXPECT_EQ(LastModelParam(st), 2);
    SetModel(st, 2, 0, {3, 0, 0, 0, 0});
    ModelEquationN(st, text);
    EXPECT_EQ(text, "n  =  b0 + b1.x + b2.x^2 + b3.x^3");
    ModelEquationK(st, text);
    EXPECT_EQ(text, "k  =  b0 + b1.x + b2.x^2 + b3.x^3");
    ModelParamName(st, 2, text);
    EXPECT_EQ(text, "b2");

    // Without the constant term the indices start at 1: p1, p2 and then q1 at 3. The denominator
    // setting 0 still yields q1.
    SetModel(st, 3, 0, {2, 0, 0, 0, 0});
    EXPECT_EQ(FirstModelParam(st), 1);
    EXPECT_EQ(LastModelParam(st), 3);
    ModelParamName(st, 3, text);
    EXPECT_EQ(text, "q1");
    ModelParamName(st, 2, text);
    EXPECT_EQ(text, "p2");
    ModelEquationN(st, text);
    EXPECT_EQ(text, "n  =  (p1.x + p2.x^2) / (1 + q1.x)");
    SetModel(st, 3, 0, {2, 2, 1, 0, 0});
    ModelEquationK(st, text);
    EXPECT_EQ(text, "k  =  (p0 + p1.x + p2.x^2) / (1 + q1.x + q2.x^2)");
    EXPECT_EQ(FirstModelParam(st), 0);
    EXPECT_EQ(LastVarianceParam(st), 0);
    SetModel(st, 3, 2, {2, 2, 1, 0, 0});
    EXPECT_EQ(LastVarianceParam(st), 2);
}

TEST(ModelFit, RationalValueAndDerivativesMatchTheFormula)
{
    NumericState st;
    SetModel(st, 3, 0, {2, 1, 1, 0, 0});
    const TVector b = {1.2, 0.5, 0.1, 0.2};
    const double x = 1.5;
    // den = 1.3 and y = 2.175 / 1.3 = 1.673. A numerator parameter has the derivative x^i / den,
    // and q1 has -x y / den, about -1.930, which reuses the y passed in.
    const double den = 1.0 + 0.2 * x;
    const double y = (1.2 + 0.5 * x + 0.1 * x * x) / den;
    EXPECT_NEAR(ModelValue(st, b, x), y, 1e-15);
    TVector d(4);
    RationalDerivatives(st, x, y, b, d);
    EXPECT_NEAR(d[0], 1.0 / den, 1e-15);
    EXPECT_NEAR(d[2], x * x / den, 1e-15);
    EXPECT_NEAR(d[3], -x * y / den, 1e-15);
}

TEST(ModelFit, PolynomialFitRecoversItsParameters)
{
    NumericState st;
    SetModel(st, 2, 0, {2, 0, 0, 0, 0});
    TVector x, y;
    sample([](double w) { return 1.45 + 0.02 * w - 0.003 * w * w; }, 0.0, x, y);
    FitArrays a = arraysFor(st, 17);
    ASSERT_EQ(runFit(st, x, y, 1000, a), 0);
    EXPECT_NEAR(a.b[0], 1.45, 1e-12);
    EXPECT_NEAR(a.b[1], 0.02, 1e-12);
    EXPECT_NEAR(a.b[2], -0.003, 1e-12);
    EXPECT_NEAR(a.test.RSquared, 1.0, 1e-12);
    EXPECT_NEAR(a.ycalc[17], y[17], 1e-12);
    EXPECT_LT(a.theta[0], 1e-25);
}

TEST(ModelFit, PolynomialThroughExactlyEnoughPointsHasNoSpread)
{
    NumericState st;
    SetModel(st, 2, 0, {2, 0, 0, 0, 0});
    // y = 1 + x^2 through three points leaves 3 - 3 = 0 degrees of freedom, so the variance is set
    // to 0 rather than divided out.
    const TVector x = {0, 1, 2, 3}, y = {0, 2, 5, 10};
    FitArrays a = arraysFor(st, 3);
    // A stale value, to show that the fit clears the matrix.
    a.v[1][1] = 5.0;
    ASSERT_EQ(runFit(st, x, y, 1000, a), 0);
    EXPECT_NEAR(a.b[0], 1.0, 1e-12);
    EXPECT_NEAR(a.b[1], 0.0, 1e-12);
    EXPECT_NEAR(a.b[2], 1.0, 1e-12);
    EXPECT_EQ(a.test.ResidualVariance, 0.0);
    EXPECT_EQ(a.s, (TVector{0, 0, 0, 0}));
    EXPECT_EQ(a.v[1][1], 0.0);
}

TEST(ModelFit, RationalFitRecoversItsParameters)
{
    NumericState st;
    SetModel(st, 3, 0, {2, 1, 1, 0, 0});
    TVector x, y;
    const auto truth = [](double w) { return (1.2 + 0.5 * w + 0.1 * w * w) / (1.0 + 0.2 * w); };
    sample(truth, 1e-6, x, y);
    FitArrays a = arraysFor(st, 17);
    ASSERT_EQ(runFit(st, x, y, 1000, a), 0);
    EXPECT_NEAR(a.b[0], 1.2, 1e-3);
    EXPECT_NEAR(a.b[1], 0.5, 1e-3);
    EXPECT_NEAR(a.b[2], 0.1, 1e-3);
    EXPECT_NEAR(a.b[3], 0.2, 1e-3);
    EXPECT_NEAR(a.theta[0], a.test.ResidualVariance, 0.0);
    // The true parameters would leave 17 residuals of 1e-6 and 17 - 4 = 13 degrees of freedom:
    // sqrt(17e-12 / 13) = 1.14e-6.
    EXPECT_NEAR(std::sqrt(a.test.ResidualVariance), 1e-6, 5e-7);
    EXPECT_GT(a.v[0][0], 0.0);
    EXPECT_EQ(a.s[3], std::sqrt(a.test.ResidualVariance));
}

TEST(ModelFit, RationalFitOfExactDataSucceeds)
{
    // Data computed from the model itself: the linear estimate is already the answer and the
    // refinement has nothing left to lower.
    NumericState st;
    SetModel(st, 3, 0, {2, 1, 1, 0, 0});
    TVector x, y;
    sample([](double w) { return (1.2 + 0.5 * w + 0.1 * w * w) / (1.0 + 0.2 * w); }, 0.0, x, y);
    FitArrays a = arraysFor(st, 17);
    ASSERT_EQ(runFit(st, x, y, 1000, a), 0);
    EXPECT_NEAR(a.b[0], 1.2, 1e-9);
    EXPECT_NEAR(a.b[3], 0.2, 1e-9);
    EXPECT_NEAR(a.test.RSquared, 1.0, 1e-12);
}

TEST(ModelFit, RationalWithoutIterationsKeepsTheLinearEstimate)
{
    NumericState st;
    // y (1 + q1 x) = p1 x is linear in both parameters, so points without error give the exact
    // answer with no refinement. There is no p0, so b[0] stays 0, and v[1][1] stays 0 because no
    // covariances are computed.
    SetModel(st, 3, 0, {1, 1, 0, 0, 0});
    TVector x, y;
    sample([](double w) { return 0.8 * w / (1.0 + 0.3 * w); }, 0.0, x, y);
    FitArrays a = arraysFor(st, 17);
    ASSERT_EQ(runFit(st, x, y, 0, a), 0);
    EXPECT_EQ(a.b[0], 0.0);
    EXPECT_NEAR(a.b[1], 0.8, 1e-10);
    EXPECT_NEAR(a.b[2], 0.3, 1e-10);
    EXPECT_EQ(a.v[1][1], 0.0);
}

TEST(ModelFit, WeightedFitSpreadsByWeight)
{
    NumericState st;
    SetModel(st, 2, 1, {2, 0, 0, 0, 0});
    TVector x, y;
    sample([](double w) { return 1.0 + w * w; }, 1e-3, x, y);
    FitArrays a = arraysFor(st, 17);
    a.theta[1] = 0.5;
    ASSERT_EQ(runFit(st, x, y, 10, a), 0);
    // y[1] = 1.161 gives the weight 1 / 1.5805; a smaller weight means a larger deviation.
    const double w1 = 1.0 / (1.0 + 0.5 * y[1]);
    EXPECT_NEAR(a.s[1], std::sqrt(a.test.ResidualVariance / w1), 1e-15);
    EXPECT_NEAR(a.b[2], 1.0, 1e-2);
}

TEST(ModelFit, IterationLimitIsReportedWithItsCause)
{
    NumericState st;
    SetModel(st, 3, 0, {2, 1, 1, 0, 0});
    TVector x, y;
    sample([](double w) { return (1.2 + 0.5 * w + 0.1 * w * w) / (1.0 + 0.2 * w); }, 1e-3, x, y);
    FitArrays a = arraysFor(st, 17);
    // The error of 1e-3 keeps the linear estimate from being the least-squares answer, and one
    // iteration does not finish the refinement.
    EXPECT_EQ(runFit(st, x, y, 1, a), -3);
    EXPECT_EQ(st.lastFitCause, FitCause::IterationLimit);
}

TEST(ModelFit, OptimizationCopyFitsItsExternalModel)
{
    NumericState st = makeOptimizationCopy();
    int lastPoint = 0;
    st.externalModel.parameterCount = 2;
    st.externalModel.value = [&](double x, const TVector& b) {
        // The fit sets the point index before evaluating, so a model can tell which point it is
        // asked for.
        lastPoint = st.RegressionPointIndex;
        return b[1] * x + b[2];
    };
    st.externalModel.weights = {0, 1, 1, 1, 1};
    double startMerit = -1;
    st.hooks.fitStarted = [&](double merit) { startMerit = merit; };
    const TVector x = {0, 1, 2, 3, 4}, y = {0, 3, 5, 7, 9};
    TVector theta(2), b = {0, 1.0, 0.5}, ycalc(5), s(5);
    TMatrix v = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    RegressionTest test;
    EXPECT_EQ(RunModelFit(st, x, {}, y, 4, false, 2000, 1e-10, theta, b, {0, 0, 0}, {0, 1e6, 1e6}, v, ycalc,
                          s, test),
              0);
    EXPECT_NEAR(b[1], 2.0, 1e-6);
    EXPECT_NEAR(b[2], 1.0, 1e-6);
    EXPECT_EQ(lastPoint, 4);
    // The start line x + 0.5 misses the points by 1.5, 2.5, 3.5 and 4.5. The merit 41 can be
    // compared exactly because halves have no rounding error in binary.
    EXPECT_EQ(startMerit, 1.5 * 1.5 + 2.5 * 2.5 + 3.5 * 3.5 + 4.5 * 4.5);
    EXPECT_GT(st.nextIteration, 1);
    EXPECT_EQ(v[0][0], 7.0);
}

TEST(ModelFit, OptimizationCopyLeavesTheDeviationOfAWeightlessPointAtZero)
{
    NumericState st = makeOptimizationCopy();
    st.externalModel.parameterCount = 1;
    st.externalModel.value = [](double x, const TVector& b) { return b[1] * x; };
    // Point 3 lies far off the line but has weight 0, so it does not pull the slope; the weighted
    // least-squares slope is 21.7 / 21 = 1.033.
    st.externalModel.weights = {0, 1, 1, 0, 1};
    const TVector x = {0, 1, 2, 3, 4}, y = {0, 1.1, 1.9, 9.0, 4.2};
    TVector theta(2), b = {0, 0.5}, ycalc(5), s(5);
    TMatrix v(2, TVector(2));
    RegressionTest test;
    EXPECT_EQ(RunModelFit(st, x, {}, y, 4, false, 500, 1e-10, theta, b, {0, -10}, {0, 10}, v, ycalc, s, test),
              0);
    EXPECT_GT(test.ResidualVariance, 0.0);
    // Variance / weight would divide by 0 here, so the deviation is left at 0.
    EXPECT_EQ(s[3], 0.0);
    EXPECT_TRUE(std::isfinite(s[1]));
    EXPECT_NEAR(s[1], std::sqrt(test.ResidualVariance), 1e-15);
}
