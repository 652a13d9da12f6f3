/*
 * Runs the minimizers on small functions whose minima are known in closed form and checks the
 * point found, the result code and the cause kept in NumericState. The file-local functions supply
 * values, gradients and half Hessians, and the index range passed with a vector tells which
 * elements are parameters. Code 0 stands for success, -1 for a singular system, -2 for the damping
 * limit and -3 for the iteration limit. Hooks and counters live in the NumericState, so a test
 * that resumes a run must pass the same object again.
 */
#include "core/numerics/Minimizers.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Rosenbrock's function as the sum of squares r1^2 + r2^2, r1 = 10 (y - x^2), r2 = 1 - x.
double rosenbrock(const TVector& p)
{
    const double r1 = 10.0 * (p[1] - p[0] * p[0]);
    const double r2 = 1.0 - p[0];
    return r1 * r1 + r2 * r2;
}

// Half the gradient and the Gauss-Newton half Hessian J^T J of the sum of squares.
void rosenbrockHessGrad(const ObjectiveFunc&, const TVector& p, int, int, TVector& G, TMatrix& H)
{
    // Rows of j are the residuals and columns the parameters, so J^T r is half the gradient. The
    // second derivatives of r1 are left out of H; at the minimum (1, 1) the residuals are 0 and H
    // = [[401, -200], [-200, 100]] is exact there.
    const double r1 = 10.0 * (p[1] - p[0] * p[0]);
    const double r2 = 1.0 - p[0];
    const double j[2][2] = {{-20.0 * p[0], 10.0}, {-1.0, 0.0}};
    const double r[2] = {r1, r2};
    for (int a = 0; a < 2; ++a) {
        G[a] = j[0][a] * r[0] + j[1][a] * r[1];
        for (int b = 0; b < 2; ++b)
            H[a][b] = j[0][a] * j[0][b] + j[1][a] * j[1][b];
    }
}

// BFGS takes the full gradient, so the half gradient is doubled; the half Hessian goes into a
// scratch matrix and is dropped.
void rosenbrockGradient(const ObjectiveFunc& f, const TVector& p, int lb, int ub, TVector& G)
{
    TMatrix h(2, TVector(2));
    rosenbrockHessGrad(f, p, lb, ub, G, h);
    G[0] *= 2.0;
    G[1] *= 2.0;
}

// A quadratic with its minimum 3 at (1, -2) on indices 1..2.
double quadratic(const TVector& p)
{
    // Element 0 is not read, which lets tests see whether a minimizer respects a range that starts
    // at 1.
    return (p[1] - 1.0) * (p[1] - 1.0) + 10.0 * (p[2] + 2.0) * (p[2] + 2.0) + 3.0;
}

void quadraticGradient(const ObjectiveFunc&, const TVector& p, int, int, TVector& G)
{
    G[1] = 2.0 * (p[1] - 1.0);
    G[2] = 20.0 * (p[2] + 2.0);
}

// Half derivatives, unlike the full ones in quadraticGradient. From (5, 7) they give G = (4, 90)
// and H = diag(1, 10), so one undamped step of (-4, -9) lands on the minimum (1, -2).
void quadraticHessGrad(const ObjectiveFunc&, const TVector& p, int, int, TVector& G, TMatrix& H)
{
    G[1] = p[1] - 1.0;
    G[2] = 10.0 * (p[2] + 2.0);
    H[1][1] = 1.0;
    H[2][2] = 10.0;
    H[1][2] = H[2][1] = 0.0;
}

} // namespace

TEST(Minimizers, GoldenSectionExpandsTheBracketAndRaisesAZeroTolerance)
{
    const LineFunction f = [](double x) { return (x - 2.0) * (x - 2.0); };
    double xmin = 0, ymin = 0;
    // The minimum at 2 lies outside the starting interval 0..1, so the search has to widen it
    // first.
    EXPECT_EQ(GoldenSectionSearch(f, 0.0, 1.0, 100, 1e-6, xmin, ymin), 0);
    EXPECT_NEAR(xmin, 2.0, 1e-5);
    // With Tol = 0 the search would never meet its test; 2^-26 ends it well inside 1000 steps.
    EXPECT_EQ(GoldenSectionSearch(f, 0.0, 1.0, 1000, 0.0, xmin, ymin), 0);
    EXPECT_NEAR(xmin, 2.0, 1e-6);
    // Three steps shrink a golden-section interval to about 0.24 of its width, far from 1e-6,
    // hence the limit code.
    EXPECT_EQ(GoldenSectionSearch(f, 0.0, 1.0, 3, 1e-6, xmin, ymin), -3);
}

TEST(Minimizers, BracketEndsWhenTheFunctionKeepsFalling)
{
    // -x has no minimum to enclose. The test is that the call returns at all and leaves the ends
    // in order.
    double a = 0, b = 1, c = 0, fa, fb, fc;
    BracketMinimum([](double x) { return -x; }, a, b, c, fa, fb, fc);
    EXPECT_LT(a, c);
}

TEST(Minimizers, LineMinimizeMovesAlongTheDirection)
{
    // Element 0 is outside the range 1..2; the 99 must survive the move.
    TVector x = {99, 0, 0};
    double fmin = 0;
    ASSERT_EQ(LineMinimize(quadratic, x, {0, 1, -2}, 1, 2, 100, 1e-8, fmin), 0);
    // Along (t, -2t) the function is 41 (t - 1)^2 + 3, lowest at t = 1.
    EXPECT_NEAR(x[1], 1.0, 1e-6);
    EXPECT_NEAR(x[2], -2.0, 1e-6);
    EXPECT_EQ(x[0], 99);
    EXPECT_NEAR(fmin, 3.0, 1e-10);
}

TEST(Minimizers, ParametersConvergedUsesAnAbsoluteFloor)
{
    // The change of 0.9 is under 1 % of 100.
    EXPECT_TRUE(ParametersConverged({100}, {100.9}, 0, 0, 0.01));
    // The change of 0.0105 is just above the tolerance 0.01 taken as an absolute amount, so it is
    // refused.
    EXPECT_FALSE(ParametersConverged({0.001}, {0.0115}, 0, 0, 0.01));
    // One moving parameter is enough to refuse convergence, though the other stands still.
    EXPECT_FALSE(ParametersConverged({1, 1}, {2, 1}, 0, 1, 0.01));
}

TEST(Minimizers, SimplexFindsTheMinimumOfRosenbrockAndAQuadratic)
{
    NumericState st;
    TVector x = {-1.2, 1.0};
    double fmin = 0;
    EXPECT_EQ(MinimizeSimplex(st, rosenbrock, x, 0, 1, 5000, 1e-9, fmin), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-5);
    EXPECT_NEAR(x[1], 1.0, 1e-5);
    EXPECT_LT(fmin, 1e-10);

    TVector q = {0, 0.5, -1.5};
    EXPECT_EQ(MinimizeSimplex(st, quadratic, q, 1, 2, 1000, 1e-9, fmin), 0);
    EXPECT_NEAR(q[1], 1.0, 1e-5);
    EXPECT_NEAR(q[2], -2.0, 1e-5);
    EXPECT_NEAR(fmin, 3.0, 1e-9);
}

TEST(Minimizers, SimplexCodeDependsOnlyOnTheIterationCount)
{
    NumericState st;
    int reports = 0;
    st.hooks.progress = [&](int, double) { ++reports; };
    TVector x = {1.0, -2.0};
    double fmin = 0;
    EXPECT_EQ(MinimizeSimplex(
                  st, [](const TVector& p) { return p[0] * p[0] + p[1] * p[1]; }, x, 0, 1, 1, 1e-3, fmin),
              -3);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(st.lastFitCause, FitCause::IterationLimit);
}

TEST(Minimizers, MarquardtSolvesRosenbrockAndTheQuadratic)
{
    NumericState st;
    TVector x = {-1.2, 1.0};
    TMatrix hinv(2, TVector(2));
    double fmin = 0;
    EXPECT_EQ(MinimizeMarquardt(st, rosenbrock, rosenbrockHessGrad, x, 0, 1, 1000, 1e-8, fmin, hinv), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-9);
    EXPECT_NEAR(x[1], 1.0, 1e-9);
    EXPECT_EQ(st.lastFitCause, FitCause::None);

    TVector q = {0, 5.0, 7.0};
    TMatrix qinv(3, TVector(3));
    EXPECT_EQ(MinimizeMarquardt(st, quadratic, quadraticHessGrad, q, 1, 2, 100, 1e-4, fmin, qinv), 0);
    EXPECT_NEAR(q[1], 1.0, 1e-12);
    EXPECT_NEAR(q[2], -2.0, 1e-12);
    // The inverse of the half Hessian diag(1, 10).
    EXPECT_NEAR(qinv[1][1], 1.0, 1e-12);
    EXPECT_NEAR(qinv[2][2], 0.1, 1e-12);
}

TEST(Minimizers, MarquardtReportsTheDampingLimitAndTheIterationLimit)
{
    // Near -1e12 a lowering by 1 is below 1e-10 of the value: every damped step is rejected.
    NumericState st;
    // The start value is 1 - 1e12 and the full step to 1 gains just 1, while 1e-10 of the value is
    // about 100.
    const ObjectiveFunc f = [](const TVector& p) { return (p[0] - 1.0) * (p[0] - 1.0) - 1e12; };
    const HessGradProc hg = [](const ObjectiveFunc&, const TVector& p, int, int, TVector& G, TMatrix& H) {
        G[0] = p[0] - 1.0;
        H[0][0] = 1.0;
    };
    TVector x = {0.0};
    TMatrix hinv(1, TVector(1));
    double fmin = 0;
    EXPECT_EQ(MinimizeMarquardt(st, f, hg, x, 0, 0, 100, 1e-6, fmin, hinv), -2);
    EXPECT_EQ(st.lastFitCause, FitCause::DampingLimit);

    TVector r = {-1.2, 1.0};
    TMatrix rinv(2, TVector(2));
    EXPECT_EQ(MinimizeMarquardt(st, rosenbrock, rosenbrockHessGrad, r, 0, 1, 2, 1e-8, fmin, rinv), -3);
    EXPECT_EQ(st.lastFitCause, FitCause::IterationLimit);
}

TEST(Minimizers, MarquardtReportsASingularSystem)
{
    NumericState st;
    const HessGradProc flat = [](const ObjectiveFunc&, const TVector&, int, int, TVector& G, TMatrix& H) {
        G[0] = 1.0;
        H[0][0] = 0.0;
    };
    TVector x = {0.0};
    TMatrix hinv(1, TVector(1));
    double fmin = 0;
    EXPECT_EQ(MinimizeMarquardt(
                  st, [](const TVector&) { return 1.0; }, flat, x, 0, 0, 10, 1e-6, fmin, hinv),
              -1);
    EXPECT_EQ(st.lastFitCause, FitCause::SingularMatrix);
    // A failed solve leaves the start point in place, with fmin holding its value.
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(fmin, 1.0);
}

TEST(Minimizers, BfgsSolvesRosenbrockAndStopsAtTheLimit)
{
    NumericState st;
    TVector x = {-1.2, 1.0};
    TMatrix hinv(2, TVector(2));
    double fmin = 0;
    EXPECT_EQ(MinimizeBFGS(st, rosenbrock, rosenbrockGradient, x, 0, 1, 1000, 1e-10, fmin, hinv), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-4);
    EXPECT_NEAR(x[1], 1.0, 1e-4);

    TVector q = {0, 5.0, 7.0};
    TMatrix qinv(3, TVector(3));
    EXPECT_EQ(MinimizeBFGS(st, quadratic, quadraticGradient, q, 1, 2, 1000, 1e-10, fmin, qinv), 0);
    EXPECT_NEAR(q[1], 1.0, 1e-5);
    EXPECT_NEAR(q[2], -2.0, 1e-5);

    TVector y = {-1.2, 1.0};
    EXPECT_EQ(MinimizeBFGS(st, rosenbrock, rosenbrockGradient, y, 0, 1, 2, 1e-10, fmin, hinv), -3);
}

TEST(Minimizers, BfgsAtAStationaryPointReturnsAtOnce)
{
    NumericState st;
    TVector x = {0, 1.0, -2.0};
    // The fill of 7 shows what is written: the block 1..2 becomes the identity, while element
    // [0][0] keeps its 7.
    TMatrix hinv(3, TVector(3, 7.0));
    double fmin = 0;
    EXPECT_EQ(MinimizeBFGS(st, quadratic, quadraticGradient, x, 1, 2, 1, 1e-6, fmin, hinv), 0);
    EXPECT_EQ(fmin, 3.0);
    EXPECT_EQ(hinv[1][1], 1.0);
    EXPECT_EQ(hinv[1][2], 0.0);
    EXPECT_EQ(hinv[0][0], 7.0);
}

TEST(Minimizers, LogFileIsWrittenOnlyWhenSwitchedOn)
{
    const TempFolder dir("numerics_log");
    NumericState st;
    st.logFileName = (dir / "optim.log").string();
    // A file left from an earlier run would defeat the first existence check.
    std::filesystem::remove(st.logFileName);
    TVector x = {1.0, 1.0};
    double fmin = 0;
    (void)MinimizeSimplex(st, rosenbrock, x, 0, 1, 3, 1e-6, fmin);
    EXPECT_FALSE(std::filesystem::exists(st.logFileName));
    st.OptimLogEnabled = true;
    (void)MinimizeSimplex(st, rosenbrock, x, 0, 1, 3, 1e-6, fmin);
    EXPECT_TRUE(std::filesystem::exists(st.logFileName));
}

TEST(Minimizers, OptimizationCopyPausesAndResumesTheIterationCount)
{
    NumericState st = makeOptimizationCopy();
    int last = 0;
    int calls = 0;
    st.hooks.progress = [&](int iteration, double) {
        last = iteration;
        ++calls;
    };
    // Stops once iteration 60 has been reported; that iteration is not completed, so it is the
    // next one to run.
    st.hooks.stopRequested = [&] { return last == 60; };
    TVector x = {-1.2, 1.0};
    double fmin = 0;
    EXPECT_EQ(MinimizeSimplex(st, rosenbrock, x, 0, 1, 100, 1e-30, fmin), 0);
    EXPECT_EQ(st.nextIteration, 60);
    EXPECT_EQ(st.lastIteration, 59);
    EXPECT_EQ(fmin, rosenbrock(x));

    calls = 0;
    // Left in place, the hook would stop the second run at its first report, again iteration 60.
    st.hooks.stopRequested = nullptr;
    EXPECT_EQ(MinimizeSimplex(st, rosenbrock, x, 0, 1, 100, 1e-30, fmin), 0); // always 0 in this copy
    // Iterations 60 to 100 inclusive make 41 reports.
    EXPECT_EQ(calls, 41);
    EXPECT_EQ(st.nextIteration, 101);
}

TEST(Minimizers, MarquardtAcceptsAStartThatFitsExactly)
{
    // A sum of squares already at 0 cannot be lowered; that is convergence, not a failure.
    NumericState st;
    TMatrix hinv(2, TVector(2));
    double fmin = 0;
    TVector r = {1.0, 1.0};
    EXPECT_EQ(MinimizeMarquardt(st, rosenbrock, rosenbrockHessGrad, r, 0, 1, 100, 1e-6, fmin, hinv), 0);
    EXPECT_EQ(r, (TVector{1.0, 1.0}));
    EXPECT_EQ(fmin, 0.0);
}
