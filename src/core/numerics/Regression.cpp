/*
 * Least-squares fits of linear, polynomial and nonlinear models, and the statistics that follow
 * them. A linear fit goes through the normal equations or a singular value decomposition, as
 * LinearFitMethod says. A nonlinear fit first registers its data in st.data, then hands closures
 * over that data to the minimizer chosen by FitMethod. The objective leaves its model values in
 * st.data.Ycalc, and the gradient and Hessian read them instead of calling the model again, so the
 * objective has to run first. RegressionStatistics comes last and turns the unscaled V into the
 * parameter covariance.
 */
#include "core/numerics/Regression.h"

#include "core/numerics/ElementaryFunctions.h"
#include "core/numerics/LinearAlgebra.h"
#include "core/numerics/MetropolisHastings.h"
#include "core/numerics/Minimizers.h"
#include "core/numerics/SimulatedAnnealing.h"
#include "core/numerics/SpecialFunctions.h"
#include "core/numerics/Statistics.h"

#include <cmath>

namespace {

// Doubles as the penalty for parameters outside their bounds and as the cap on the sum of squares,
// so a minimizer sees a huge but finite value in both cases.
constexpr double kOutOfRange = 1e30;

// Lowest parameter index: 0 when B[0] holds the constant term, 1 when the model has none and index
// 0 stays out of the solve.
int firstParameter(bool ConsTerm)
{
    return ConsTerm ? 0 : 1;
}

} // namespace

// Accumulates the weighted normal matrix A and right side b, then lets one Gauss-Jordan solve
// deliver both the coefficients B and the inverse V.
int NormalEquationsFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y, const TVector& W,
                       int N, int Nvar, bool ConsTerm, TVector& B, TMatrix& V)
{
    const int first = st.regression.FirstPoint;
    const int lb = firstParameter(ConsTerm);
    const bool weighted = Mode == 1;
    TMatrix A;
    TVector b;
    AllocMatrix(A, Nvar, Nvar);
    AllocVector(b, Nvar);
    if (ConsTerm) {
        for (int k = first; k <= N; ++k) {
            const double w = weighted ? W[k] : 1.0;
            // Row 0 belongs to the constant term, whose regressor is 1 at each point, so A[0][0]
            // is the sum of the weights. These sums build up in place and count on A and b being
            // zero after allocation.
            A[0][0] += w;
            b[0] += w * Y[k];
            for (int j = 1; j <= Nvar; ++j)
                A[0][j] += w * U[j][k];
        }
        for (int j = 1; j <= Nvar; ++j)
            A[j][0] = A[0][j];
    }
    for (int i = 1; i <= Nvar; ++i) {
        // The matrix is symmetric, so the sum over the points is formed for j >= i and stored in
        // both places.
        for (int j = i; j <= Nvar; ++j) {
            double sum = 0.0;
            for (int k = first; k <= N; ++k)
                sum += (weighted ? W[k] : 1.0) * U[i][k] * U[j][k];
            A[i][j] = sum;
            A[j][i] = sum;
        }
        double sum = 0.0;
        for (int k = first; k <= N; ++k)
            sum += (weighted ? W[k] : 1.0) * Y[k] * U[i][k];
        b[i] = sum;
    }
    double det = 0.0;
    return failWith(st, GaussJordanSolve(A, b, lb, Nvar, V, B, det), FitCause::SingularMatrix);
}

// Solves the design matrix directly instead of forming the normal matrix, which would square its
// condition number. V is then rebuilt from the singular values and right singular vectors.
int SvdFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y, const TVector& W, int N, int Nvar,
           bool ConsTerm, TVector& B, TMatrix& V)
{
    const int first = st.regression.FirstPoint;
    const int lb = firstParameter(ConsTerm);
    const int points = N - first + 1;
    // Rows start at the same index as the columns. Ten points give rows 0..9 with a constant term
    // and rows 1..10 without one.
    const int lastRow = lb + points - 1;
    TMatrix A, Vsvd;
    TVector S, b;
    AllocMatrix(A, lastRow, Nvar);
    AllocMatrix(Vsvd, Nvar, Nvar);
    AllocVector(S, Nvar);
    AllocVector(b, lastRow);
    for (int k = first; k <= N; ++k) {
        const int r = lb + k - first;
        // Scaling a row and its observation by the root of the weight makes the squared residual
        // carry the full weight: W = 4 doubles the residual and quadruples its square. Weights
        // must not be negative.
        const double s = Mode == 1 ? std::sqrt(W[k]) : 1.0;
        if (ConsTerm)
            A[r][0] = s;
        for (int j = 1; j <= Nvar; ++j)
            A[r][j] = s * U[j][k];
        b[r] = s * Y[k];
    }
    const int code = SvdDecompose(A, lb, lastRow, Nvar, S, Vsvd);
    if (code != 0)
        return failWith(st, code, FitCause::SvdNoConvergence);
    // The cutoff grows with the number of points. Directions whose singular value is zeroed here
    // are also left out of the covariance sum below.
    SvdZeroSmall(S, lb, Nvar, points * MachineEpsilon);
    SvdSolve(A, S, Vsvd, b, lb, lastRow, Nvar, B);
    // Covariance as Vsvd * S^-2 * Vsvd', computed for the lower triangle and mirrored. Skipping
    // S[k] = 0 avoids a division by zero in directions the data do not determine.
    for (int i = lb; i <= Nvar; ++i)
        for (int j = lb; j <= i; ++j) {
            double sum = 0.0;
            for (int k = lb; k <= Nvar; ++k)
                if (S[k] > 0.0)
                    sum += Vsvd[i][k] * Vsvd[j][k] / (S[k] * S[k]);
            V[i][j] = sum;
            V[j][i] = sum;
        }
    return failWith(st, 0, FitCause::None);
}

int LinearFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y, const TVector& W, int N,
              int Nvar, bool ConsTerm, TVector& B, TMatrix& V)
{
    switch (st.regression.LinearFitMethod) {
    case 0:
        return NormalEquationsFit(st, Mode, U, Y, W, N, Nvar, ConsTerm, B, V);
    case 1:
        return SvdFit(st, Mode, U, Y, W, N, Nvar, ConsTerm, B, V);
    default:
        return 0;
    }
}

// Each row is the previous one times X, so row order matters: X = 3 gives 3, 9, 27. No row 0 is
// written, because the constant term is handled by ConsTerm in the linear fit.
void PowerMatrix(const NumericState& st, const TVector& X, int N, int Deg, TMatrix& U)
{
    for (int k = st.regression.FirstPoint; k <= N; ++k) {
        U[1][k] = X[k];
        for (int i = 2; i <= Deg; ++i)
            U[i][k] = U[i - 1][k] * X[k];
    }
}

// Treats the powers of X as Deg separate regressors of a linear fit with constant term, so B needs
// the indices 0..Deg.
int PolynomialFit(NumericState& st, int Mode, const TVector& X, const TVector& Y, const TVector& W, int N,
                  int Deg, TVector& B, TMatrix& V)
{
    TMatrix U;
    AllocMatrix(U, Deg, N);
    PowerMatrix(st, X, N, Deg, U);
    return LinearFit(st, Mode, U, Y, W, N, Deg, true, B, V);
}

// Copies points, weights and bounds into st.data, where the callbacks find them, since a minimizer
// passes only the parameter vector. Must run before the objective, the derivatives or
// ParametersOutOfRange.
void SetRegressionData(NumericState& st, const RegressionFunc& RegFunc, const DerivativeProc& DerivProc,
                       int Mode, const TVector& X, const TVector& Y, const TVector& W, int N, int FirstPar,
                       int LastPar, const TVector& Bmin, const TVector& Bmax)
{
    RegressionData& d = st.data;
    const int first = st.regression.FirstPoint;
    AllocVector(d.X, N);
    AllocVector(d.Y, N);
    AllocVector(d.Ycalc, N);
    // An unweighted fit gets an upper index of -1 and copies no weights, so W may be read only
    // when Mode is 1.
    AllocVector(d.W, Mode == 1 ? N : -1);
    CopyVector(d.X, X, first, N);
    CopyVector(d.Y, Y, first, N);
    if (Mode == 1)
        CopyVector(d.W, W, first, N);
    AllocVector(d.Bmin, LastPar);
    AllocVector(d.Bmax, LastPar);
    CopyVector(d.Bmin, Bmin, FirstPar, LastPar);
    CopyVector(d.Bmax, Bmax, FirstPar, LastPar);
    d.Mode = Mode;
    d.N = N;
    d.FirstPar = FirstPar;
    d.LastPar = LastPar;
    d.RegFunc = RegFunc;
    d.DerivProc = DerivProc;
}

// The bounds are inclusive: a parameter equal to Bmin or Bmax is still in range.
bool ParametersOutOfRange(const NumericState& st, const TVector& B)
{
    const RegressionData& d = st.data;
    for (int i = d.FirstPar; i <= d.LastPar; ++i)
        if (B[i] < d.Bmin[i] || B[i] > d.Bmax[i])
            return true;
    return false;
}

double SumSquaresObjective(NumericState& st, const TVector& B)
{
    // The bounds are tested before the model is called, so RegFunc is not evaluated at parameters
    // the caller excluded. Ycalc keeps its earlier values in that case.
    if (ParametersOutOfRange(st, B))
        return kOutOfRange;
    RegressionData& d = st.data;
    const bool weighted = d.Mode == 1;
    double s = 0.0;
    for (int k = st.regression.FirstPoint; k <= d.N; ++k) {
        // Set before the model call, so a model function that reads the index sees the point being
        // evaluated.
        st.RegressionPointIndex = k;
        d.Ycalc[k] = d.RegFunc(d.X[k], B);
        const double r = d.Y[k] - d.Ycalc[k];
        s += weighted ? d.W[k] * r * r : r * r;
        // Stops as soon as the cap is passed, which also keeps the sum from growing to infinity.
        // The Ycalc entries after this point are not refreshed.
        if (s > kOutOfRange)
            return kOutOfRange;
    }
    return s;
}

// Differentiates the sum of w * r^2, which gives -2 * w * r * D per point; the factor 2 is applied
// once at the end. With w = 1, r = 0.5 and D = 2, a point contributes -2.
void SumSquaresGradient(NumericState& st, const TVector& B, int Lb, int Ub, TVector& G)
{
    RegressionData& d = st.data;
    TVector D;
    AllocVector(D, Ub);
    for (int i = Lb; i <= Ub; ++i)
        G[i] = 0.0;
    for (int k = st.regression.FirstPoint; k <= d.N; ++k) {
        const double r = d.Y[k] - d.Ycalc[k];
        const double w = d.Mode == 1 ? d.W[k] : 1.0;
        st.RegressionPointIndex = k;
        d.DerivProc(d.RegFunc, d.X[k], d.Ycalc[k], B, D);
        for (int i = Lb; i <= Ub; ++i)
            G[i] -= w * D[i] * r;
    }
    for (int i = Lb; i <= Ub; ++i)
        G[i] *= 2.0;
}

// Uses products of first derivatives only and drops the second-derivative term of the model. The
// factor 2 is missing from both G and H, so it cancels in a Newton step, and the inverse of H is
// directly the unscaled covariance.
void SumSquaresHessGrad(NumericState& st, const TVector& B, int Lb, int Ub, TVector& G, TMatrix& H)
{
    RegressionData& d = st.data;
    TVector D;
    AllocVector(D, Ub);
    for (int i = Lb; i <= Ub; ++i) {
        G[i] = 0.0;
        for (int j = Lb; j <= Ub; ++j)
            H[i][j] = 0.0;
    }
    for (int k = st.regression.FirstPoint; k <= d.N; ++k) {
        const double r = d.Y[k] - d.Ycalc[k];
        const double w = d.Mode == 1 ? d.W[k] : 1.0;
        st.RegressionPointIndex = k;
        d.DerivProc(d.RegFunc, d.X[k], d.Ycalc[k], B, D);
        for (int i = Lb; i <= Ub; ++i) {
            G[i] -= w * D[i] * r;
            // Only the upper triangle is accumulated; the loop after the points mirrors it into
            // the lower one.
            for (int j = i; j <= Ub; ++j)
                H[i][j] += w * D[i] * D[j];
        }
    }
    for (int i = Lb; i <= Ub; ++i)
        for (int j = Lb; j < i; ++j)
            H[i][j] = H[j][i];
}

// Costs one model call per parameter. The argument y has to be the model value at x and B, since
// it is the base of each difference, and the index range comes from st.data, so the data must be
// registered first.
void NumericDerivatives(const NumericState& st, const RegressionFunc& RegFunc, double x, double y,
                        const TVector& B, TVector& D)
{
    // The step is scaled by max(|t|, 1), so a parameter at 0 is moved too and gets a real
    // derivative instead of 0.
    TVector b = B;
    for (int i = st.data.FirstPar; i <= st.data.LastPar; ++i) {
        const double t = b[i];
        b[i] = t + SqrtMachineEpsilon * MaxOf(std::fabs(t), 1.0);
        // The step is read back from the stored sum, because rounding in t + step can change it.
        // Dividing by the step really taken removes that error from the quotient.
        const double h = b[i] - t;
        D[i] = (RegFunc(x, b) - y) / h;
        // Restored before the next parameter is moved, so each difference varies one parameter
        // alone.
        b[i] = t;
    }
}

int NonlinearFit(NumericState& st, const RegressionFunc& RegFunc, const DerivativeProc& DerivProc, int Mode,
                 const TVector& X, const TVector& Y, const TVector& W, int N, int FirstPar, int LastPar,
                 int MaxIter, double Tol, TVector& B, const TVector& Bmin, const TVector& Bmax, TMatrix& V)
{
    // The minimizers pump messages between iterations; a fit started from there would overwrite
    // the registered data of the one in progress.
    if (st.fitActive)
        throw FitAlreadyRunning();
    st.fitActive = true;
    // Clears the flag on each way out, including an exception from the model or a minimizer. It is
    // declared after the check above, so a rejected second fit does not clear the flag of the one
    // still running.
    struct ActiveFit
    {
        NumericState& st;
        ~ActiveFit() { st.fitActive = false; }
    } activeFit{st};
    SetRegressionData(st, RegFunc, DerivProc, Mode, X, Y, W, N, FirstPar, LastPar, Bmin, Bmax);
    const ObjectiveFunc objective = [&st](const TVector& b) { return SumSquaresObjective(st, b); };
    // The objective passed in is ignored, because SumSquaresGradient takes the model values from
    // Ycalc.
    const GradientProc gradient = [&st](const ObjectiveFunc&, const TVector& b, int lb, int ub, TVector& G) {
        SumSquaresGradient(st, b, lb, ub, G);
    };
    const HessGradProc hessGrad = [&st](const ObjectiveFunc&, const TVector& b, int lb, int ub, TVector& G,
                                        TMatrix& H) { SumSquaresHessGrad(st, b, lb, ub, G, H); };
    // Reports the sum of squares at the starting parameters. The extra evaluation is made only
    // when a hook is installed.
    if (st.hooks.fitStarted)
        st.hooks.fitStarted(objective(B));

    // Read once, so the test after the switch refers to the minimizer that ran even if
    // SetFitMethod is called during the fit.
    const std::uint8_t method = st.regression.FitMethod;
    double f = 0.0;
    int code = 0;
    switch (method) {
    case 0:
        code = MinimizeMarquardt(st, objective, hessGrad, B, FirstPar, LastPar, MaxIter, Tol, f, V);
        break;
    case 1:
        code = MinimizeSimplex(st, objective, B, FirstPar, LastPar, MaxIter, Tol, f);
        break;
    case 2:
        code = MinimizeBFGS(st, objective, gradient, B, FirstPar, LastPar, MaxIter, Tol, f, V);
        break;
    case 3:
        code = MinimizeAnnealing(st, objective, B, Bmin, Bmax, FirstPar, LastPar, MaxIter, Tol, f);
        break;
    case 4:
        code = MetropolisFit(st, objective, B, Bmin, Bmax, FirstPar, LastPar, f, V);
        break;
    default:
        return failWith(st, 0, FitCause::None);
    }

    // Simplex and annealing are not given V, unlike the other three methods, so after a successful
    // run the Hessian is formed here. It is inverted into V only when the behaviour flag asks for
    // it, and a singular matrix then replaces the code 0.
    if ((method == 1 || method == 3) && code == 0) {
        TVector G;
        TMatrix H;
        AllocVector(G, LastPar);
        AllocMatrix(H, LastPar, LastPar);
        SumSquaresHessGrad(st, B, FirstPar, LastPar, G, H);
        if (st.behaviour.invertsHessianAfterDerivativeFreeFit)
            code = failWith(st, InvertMatrix(H, FirstPar, LastPar, V), FitCause::SingularMatrix);
    }
    // With this flag set, an iteration limit or a singular matrix also comes back as 0, so the
    // return value alone does not show whether the fit converged.
    return st.behaviour.nonlinearFitAlwaysSucceeds ? 0 : code;
}

void SetFitMethod(NumericState& st, std::uint8_t Code)
{
    st.regression.FitMethod = Code;
}

std::uint8_t GetFitMethod(const NumericState& st)
{
    return st.regression.FitMethod;
}

void RegressionStatistics(NumericState& st, int Mode, const TVector& Y, const TVector& Ycalc,
                          const TVector& W, int N, int FirstPar, int LastPar, TMatrix& V,
                          RegressionTest& Test)
{
    const int first = st.regression.FirstPoint;
    // Counts the parameters including a constant term, so npts - nvar is the residual degrees of
    // freedom. Ten points and parameters 0..1 leave 8.
    const int nvar = LastPar - FirstPar + 1;
    const int npts = N - first + 1;
    if (nvar < npts) {
        const double mean = Mean(Y, first, N);
        double sst = 0.0, ssr = 0.0, sse = 0.0;
        for (int k = first; k <= N; ++k) {
            const double w = Mode == 1 ? W[k] : 1.0;
            sst += w * (Y[k] - mean) * (Y[k] - mean);
            ssr += w * (Ycalc[k] - mean) * (Ycalc[k] - mean);
            sse += w * (Y[k] - Ycalc[k]) * (Y[k] - Ycalc[k]);
        }
        // Observed values that do not vary: the fit explains them fully only when it is exact, to
        // ten significant digits of the values (rounding leaves a residue of a few units in the
        // last digit of a fit through constant values).
        const double exactResidue = npts * std::pow(1e-10 * std::abs(mean), 2);
        Test.RSquared = sst > 0.0 ? ssr / sst : (sse <= exactResidue ? 1.0 : 0.0);
        // Charges R squared for the parameters spent: 0.9 with ten points and two parameters
        // becomes 1 - 0.1 * 9 / 8 = 0.8875.
        Test.AdjustedRSquared = 1.0 - (1.0 - Test.RSquared) * (npts - 1) / (npts - nvar);
        Test.ResidualVariance = sse / (npts - nvar);
        if (Test.ResidualVariance > 0.0) {
            // A single parameter leaves no degrees of freedom to the regression: nothing to test.
            Test.FRatio = nvar > 1 ? (ssr / (nvar - 1)) / Test.ResidualVariance : 0.0;
            // An F ratio of 0 means nothing explained: its tail probability is 1.
            Test.FProbability = Test.FRatio > 0.0 ? FUpperTail(st, nvar - 1, npts - nvar, Test.FRatio) : 1.0;
        } else {
            // The residual variance is zero, so the F ratio would divide by zero; the largest
            // number and probability 0 stand for it.
            Test.FRatio = MaxNum;
            Test.FProbability = 0.0;
        }
    } else {
        // With no more points than parameters there are no residual degrees of freedom, and the
        // divisions above would be by zero or a negative count. Fixed values are reported, and the
        // zero variance also turns V into zeros below.
        Test.ResidualVariance = 0.0;
        Test.RSquared = 1.0;
        Test.AdjustedRSquared = 0.0;
        Test.FRatio = 0.0;
        Test.FProbability = 1.0;
    }
    for (int i = FirstPar; i <= LastPar; ++i)
        for (int j = i; j <= LastPar; ++j) {
            // Scales the upper triangle in place and copies it to the lower one, so each element
            // is multiplied once. Calling this again on the same V would scale it a second time.
            V[i][j] *= Test.ResidualVariance;
            V[j][i] = V[i][j];
        }
}
