/*
 * Minimizes a function of several parameters by simplex, Marquardt or BFGS. The last two choose a
 * direction and pass it to LineMinimize, which turns the objective into a function of one step
 * length for GoldenSectionSearch; that in turn gets its interval from BracketMinimum. The simplex
 * method needs function values alone. All three share the log, the hooks for progress and
 * stopping, and an iteration count that can continue from one run to the next through the
 * NumericState.
 */
#include "core/numerics/Minimizers.h"

#include "common/NumberFormat.h"

#include "core/numerics/ElementaryFunctions.h"
#include "core/numerics/LinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Growth factor of the bracketing steps; the fraction below is 2 minus this number.
constexpr double kGold = 1.6180339887498948482;
constexpr double kGoldenFraction = 0.38196601125010515;
constexpr int kLineSearchSteps = 100;
constexpr double kLineSearchTol = 0.01;

// Runs the per-iteration hooks; true when the run is to stop.
bool iterationHooks(NumericState& st, int iteration, double merit)
{
    // Each hook may be unset. The stop request is asked for last, so one raised while
    // processMessages runs takes effect in the same iteration.
    if (st.hooks.progress)
        st.hooks.progress(iteration, merit);
    if (st.hooks.processMessages)
        st.hooks.processMessages();
    return st.hooks.stopRequested && st.hooks.stopRequested();
}

// When the count continues and nextIteration is 8, a usual start of 1 gives 8 + 1 - 1 = 8.
int firstIteration(const NumericState& st, int usual)
{
    return st.behaviour.continuesIterationCount ? st.nextIteration + usual - 1 : usual;
}

// Expects the number of the iteration that would come next, not the one just done.
void finishIterationCount(NumericState& st, int iteration)
{
    if (!st.behaviour.continuesIterationCount)
        return;
    st.lastIteration = iteration - 1;
    st.nextIteration = iteration;
}

bool logEnabled(const NumericState& st)
{
    return st.OptimLogEnabled && st.behaviour.minimizerLogAvailable;
}

} // namespace

// Right-aligns to 12 characters; longer text is kept whole.
std::string logNumber(double value)
{
    const std::string text = formatNumber(value, "0.00000E+00"); // "." in every locale
    return std::string(text.size() < 12 ? 12 - text.size() : 0, ' ') + text;
}

// A log that is disabled or cannot be opened leaves m_file closed, and the writing methods then do
// nothing. Opening discards the file's earlier content.
MinimizerLog::MinimizerLog(bool enabled, const std::string& fileName)
{
    if (enabled)
        m_file.open(fileName, std::ios::out | std::ios::trunc);
}

void MinimizerLog::line(const std::string& text)
{
    if (m_file.is_open())
        m_file << text << '\n';
}

void MinimizerLog::values(int iteration, double first)
{
    if (!m_file.is_open())
        return;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", iteration);
    m_file << buffer << "   " << logNumber(first) << '\n';
}

void MinimizerLog::values(int iteration, double first, double second)
{
    if (!m_file.is_open())
        return;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%4d", iteration);
    m_file << buffer << "   " << logNumber(first) << "   " << logNumber(second) << '\n';
}

// Walks downhill with growing steps until the function stops falling. On a normal exit A <= B <= C
// and Fb is no greater than Fa or Fc. From A = 0 and B = 1 the first C is 2.618.
void BracketMinimum(const LineFunction& F1, double& A, double& B, double& C, double& Fa, double& Fb,
                    double& Fc)
{
    if (A > B)
        std::swap(A, B);
    Fa = F1(A);
    Fb = F1(B);
    // Makes A to B the downhill direction; the search may thus run towards smaller values, which
    // the final exchange puts back in ascending order.
    if (Fb > Fa) {
        std::swap(A, B);
        std::swap(Fa, Fb);
    }
    for (;;) {
        C = B + kGold * (B - A);
        Fc = F1(C);
        // A value that is not below Fb ends the expansion; so does a step that left the finite
        // numbers or a function that gave no number, which would otherwise expand forever.
        if (!(Fc < Fb) || !std::isfinite(C))
            break;
        A = B;
        B = C;
        Fa = Fb;
        Fb = Fc;
    }
    if (A > C) {
        std::swap(A, C);
        std::swap(Fa, Fc);
    }
}

int GoldenSectionSearch(const LineFunction& F1, double A, double B, int MaxIter, double Tol, double& Xmin,
                        double& Ymin)
{
    if (Tol < SqrtMachineEpsilon)
        Tol = SqrtMachineEpsilon;
    double C, Fa, Fb, Fc;
    BracketMinimum(F1, A, B, C, Fa, Fb, Fc);
    double x0 = A, x3 = C, x1, x2, f1, f2;
    // The second inner point goes into the longer part. For A = 0, B = 1, C = 2.618 that is B to
    // C, so x1 = 1 and x2 = 1 + 0.382 * 1.618 = 1.618.
    if (B - A >= C - B) {
        x1 = B - kGoldenFraction * (B - A);
        x2 = B;
        f1 = F1(x1);
        f2 = Fb;
    } else {
        x1 = B;
        x2 = B + kGoldenFraction * (C - B);
        f1 = Fb;
        f2 = F1(x2);
    }
    // The interval is measured against the points' magnitudes, which never count for less than
    // 2^-26: a minimum at the start of the line (a direction that cannot lower the function, such
    // as a zero step at an exact fit) would otherwise never meet the test and exhaust the steps.
    int iter = 0;
    while (iter <= MaxIter &&
           std::fabs(x3 - x0) > Tol * (std::fabs(x1) + std::fabs(x2) + SqrtMachineEpsilon)) {
        // Drops the end next to the worse inner point. The surviving inner point is reused, so a
        // step costs one evaluation and shrinks the interval to about 0.618 of its length. The
        // assignments must keep this order, as each one overwrites a value already passed on.
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            f1 = f2;
            x2 = x1 + kGoldenFraction * (x3 - x1);
            f2 = F1(x2);
        } else {
            x3 = x2;
            x2 = x1;
            f2 = f1;
            x1 = x2 - kGoldenFraction * (x2 - x0);
            f1 = F1(x1);
        }
        ++iter;
    }
    if (f1 < f2) {
        Xmin = x1;
        Ymin = f1;
    } else {
        Xmin = x2;
        Ymin = f2;
    }
    // Xmin and Ymin hold the better inner point even when the limit is exceeded.
    return iter > MaxIter ? -3 : 0;
}

// Minimizes along X + r * D, starting from r = 0 and 1. The bracketing can carry r beyond 1 or
// below 0, so D need not point downhill. X moves on success alone, while F_min receives the
// search's value in either case.
int LineMinimize(const ObjectiveFunc& Func, TVector& X, const TVector& D, int Lb, int Ub, int MaxIter,
                 double Tol, double& F_min)
{
    // Func sees a separate copy, so X stays at the start during the search and the steps do not
    // accumulate.
    const TVector start = X;
    TVector point = X;
    const LineFunction along = [&](double r) {
        for (int i = Lb; i <= Ub; ++i)
            point[i] = start[i] + r * D[i];
        return Func(point);
    };
    double r = 0.0;
    const int code = GoldenSectionSearch(along, 0.0, 1.0, MaxIter, Tol, r, F_min);
    if (code == 0)
        for (int i = Lb; i <= Ub; ++i)
            X[i] += r * D[i];
    return code;
}

// The tolerance is relative for large parameters and absolute for small ones: with Tol = 1e-4, a
// change must stay below 0.02 at 200 and below 1e-4 at 0.5. The negated comparison makes a NaN
// count as not converged.
bool ParametersConverged(const TVector& Xold, const TVector& Xnew, int Lb, int Ub, double Tol)
{
    for (int i = Lb; i <= Ub; ++i)
        if (!(std::fabs(Xnew[i] - Xold[i]) < MaxOf(Tol, std::fabs(Xold[i]) * Tol)))
            return false;
    return true;
}

int MinimizeSimplex(NumericState& st, const ObjectiveFunc& Func, TVector& X, int Lb, int Ub, int MaxIter,
                    double Tol, double& F_min)
{
    MinimizerLog log(logEnabled(st), st.logFileName);
    log.line("Simplex");
    log.line("Iter         F");

    const int n = Ub - Lb + 1;
    // n parameters need n + 1 vertices, stored in rows Lb to Ub + 1. Vertex i differs from the
    // start in coordinate i, and the last row remains the start itself.
    const int last = Ub + 1;
    TMatrix P(static_cast<std::size_t>(last) + 1, X);
    TVector Y(static_cast<std::size_t>(last) + 1, 0.0);
    for (int i = Lb; i <= Ub; ++i) {
        // Scaling cannot move a coordinate of 0, which would leave the simplex flat in that
        // direction.
        if (P[i][i] == 0.0)
            P[i][i] = st.behaviour.simplexZeroStartExtent;
        else
            P[i][i] *= st.behaviour.simplexStartScale;
    }
    for (int i = Lb; i <= last; ++i)
        Y[i] = Func(P[i]);

    TVector centroid = X, reflected = X, trial = X;
    int iter = firstIteration(st, 1);
    double best = MaxNum;
    int ilo = Lb;
    for (;;) {
        // Finds the best and worst vertices anew, since the previous pass may have replaced or
        // shrunk any of them.
        ilo = Lb;
        int ihi = Lb;
        for (int i = Lb + 1; i <= last; ++i) {
            if (Y[i] < Y[ilo])
                ilo = i;
            else if (Y[i] > Y[ihi])
                ihi = i;
        }
        best = std::min(best, Y[ilo]);
        log.values(iter, best);
        if (iterationHooks(st, iter, best))
            break;

        for (int j = Lb; j <= Ub; ++j) {
            double sum = 0.0;
            for (int i = Lb; i <= last; ++i)
                if (i != ihi)
                    sum += P[i][j];
            centroid[j] = sum / n;
            // Mirrors the worst vertex through the centre of the others: a coordinate 0 with
            // centre 1 goes to 2.
            reflected[j] = 2.0 * centroid[j] - P[ihi][j];
        }
        const double yr = Func(reflected);
        if (yr < Y[ilo]) {
            for (int j = Lb; j <= Ub; ++j)
                trial[j] = 3.0 * reflected[j] - 2.0 * centroid[j];
            const double yrr = Func(trial);
            if (yrr < Y[ilo]) {
                P[ihi] = trial;
                Y[ihi] = yrr;
            } else {
                P[ihi] = reflected;
                Y[ihi] = yr;
            }
        } else {
            // Checks whether the reflected point would beat some vertex other than the worst. If
            // not, accepting it would just make it the worst again, and the simplex contracts
            // instead.
            bool someWorse = false;
            for (int i = Lb; i <= last; ++i)
                if (i != ihi && Y[i] > yr)
                    someWorse = true;
            if (someWorse) {
                P[ihi] = reflected;
                Y[ihi] = yr;
            } else {
                // Taking the better of the two points first makes the contraction below happen on
                // the more promising side of the centre.
                if (yr <= Y[ihi]) {
                    P[ihi] = reflected;
                    Y[ihi] = yr;
                }
                for (int j = Lb; j <= Ub; ++j)
                    trial[j] = (P[ihi][j] + centroid[j]) / 2.0;
                const double yrr = Func(trial);
                if (yrr > Y[ihi]) {
                    // Even the contraction failed, so all vertices move halfway to the best one.
                    // That one stays put and needs no new evaluation.
                    for (int i = Lb; i <= last; ++i) {
                        if (i == ilo)
                            continue;
                        for (int j = Lb; j <= Ub; ++j)
                            P[i][j] = (P[i][j] + P[ilo][j]) / 2.0;
                        Y[i] = Func(P[i]);
                    }
                } else {
                    P[ihi] = trial;
                    Y[ihi] = yrr;
                }
            }
        }

        // Size of the simplex, measured as the largest coordinate difference between the vertices
        // picked as best and worst at the top of the pass.
        double dist = 0.0;
        for (int j = Lb; j <= Ub; ++j)
            dist = std::max(dist, std::fabs(P[ihi][j] - P[ilo][j]));
        ++iter;
        if (!(dist >= Tol && iter <= MaxIter))
            break;
    }

    for (int j = Lb; j <= Ub; ++j)
        X[j] = P[ilo][j];
    F_min = Y[ilo];
    finishIterationCount(st, iter);
    // iter has already been advanced, so exceeding the limit means that MaxIter iterations were
    // used. minimizersAlwaysSucceed turns this into a success.
    const int code = iter > MaxIter && !st.behaviour.minimizersAlwaysSucceed ? -3 : 0;
    return failWith(st, code, FitCause::IterationLimit);
}

// Solves a damped Newton system for a direction and searches along it, raising lambda after a
// failure and lowering it after each pass. Small damping gives nearly Newton steps, large damping
// short ones scaled by the diagonal of H. Convergence triggers one more pass without damping.
int MinimizeMarquardt(NumericState& st, const ObjectiveFunc& Func, const HessGradProc& HessGrad, TVector& X,
                      int Lb, int Ub, int MaxIter, double Tol, double& F_min, TMatrix& H_inv)
{
    MinimizerLog log(logEnabled(st), st.logFileName);
    log.line("Marquardt");
    log.line("Iter         F            Lambda");

    TVector G, X1, deltaX;
    TMatrix H, A;
    AllocVector(G, Ub);
    AllocVector(deltaX, Ub);
    AllocMatrix(H, Ub, Ub);
    AllocMatrix(A, Ub, Ub);

    double lambda = 0.01;
    F_min = Func(X);
    int iter = firstIteration(st, 1);
    bool converged = false;
    bool done = false;
    int code = 0;
    FitCause cause = FitCause::None;
    double det = 0.0;

    do {
        if (!st.behaviour.marquardtHonoursIterationLimit)
            code = 0;
        if (st.behaviour.allMinimizersReport && iterationHooks(st, iter, F_min)) {
            code = 0;
            break;
        }
        log.values(iter, F_min, lambda);
        X1 = X;
        HessGrad(Func, X, Lb, Ub, G, H);
        A = H;
        // With the sign reversed, the solution of the system is the step itself.
        for (int i = Lb; i <= Ub; ++i)
            G[i] = -G[i];

        // The closing pass uses the plain Hessian, so that H_inv ends as its inverse and not as
        // that of a damped matrix.
        if (converged) {
            code = GaussJordanSolve(A, G, Lb, Ub, H_inv, deltaX, det);
            if (code == 0)
                for (int i = Lb; i <= Ub; ++i)
                    X[i] = X1[i] + deltaX[i];
            else
                cause = FitCause::SingularMatrix;
            done = true;
        } else {
            double f1 = F_min;
            bool accepted = false;
            do {
                // Rebuilt from H on each attempt, so the damping does not compound: H = 4 and
                // lambda = 0.01 give 4.04. The off-diagonal elements stay valid because
                // GaussJordanSolve leaves A unchanged.
                for (int i = Lb; i <= Ub; ++i)
                    A[i][i] = (1.0 + lambda) * H[i][i];
                code = GaussJordanSolve(A, G, Lb, Ub, H_inv, deltaX, det);
                if (code != 0) {
                    cause = FitCause::SingularMatrix;
                    break;
                }
                // LineMinimize has moved X in a rejected attempt, so each new one has to start
                // from the saved point.
                X = X1;
                code = LineMinimize(Func, X, deltaX, Lb, Ub, kLineSearchSteps, kLineSearchTol, f1);
                if (code != 0)
                    cause = FitCause::LineSearchExhausted;
                // An objective already at 0 (an exact fit) cannot be lowered: that step is accepted
                // instead of raising the damping until the run fails.
                accepted = f1 - F_min < 1e-10 * F_min || (F_min == 0.0 && f1 <= 0.0);
                // From the initial 0.01, five rejections bring lambda to 1000 and a sixth ends the
                // run with -2.
                if (!accepted)
                    lambda *= 10.0;
                if (lambda > 1000.0) {
                    code = -2;
                    cause = FitCause::DampingLimit;
                }
            } while (!accepted && code == 0);
            converged = ParametersConverged(X1, X, Lb, Ub, Tol);
            lambda *= 0.1;
            F_min = f1;
        }

        ++iter;
        // Tested after the closing pass too, and it replaces any code set earlier in this pass.
        if (st.behaviour.marquardtHonoursIterationLimit && iter > MaxIter) {
            code = -3;
            cause = FitCause::IterationLimit;
        }
    } while (!done && code == 0);

    finishIterationCount(st, iter);
    return failWith(st, code, cause);
}

// Builds an approximation of the inverse Hessian from successive gradients, so no second
// derivatives are needed. It starts from the identity, which makes the first direction steepest
// descent.
int MinimizeBFGS(NumericState& st, const ObjectiveFunc& Func, const GradientProc& Gradient, TVector& X,
                 int Lb, int Ub, int MaxIter, double Tol, double& F_min, TMatrix& H_inv)
{
    MinimizerLog log(logEnabled(st), st.logFileName);
    log.line("BFGS");
    log.line("Iter         F");

    TVector G, G1, D, X1, dX, dG, HdG, u, v, w;
    for (TVector* vec : {&G, &G1, &D, &dX, &dG, &HdG, &u, &v, &w})
        AllocVector(*vec, Ub);

    // Counts completed iterations, hence one lower than in the other two methods.
    int iter = firstIteration(st, 1) - 1;
    bool converged = false;
    F_min = Func(X);
    for (int i = Lb; i <= Ub; ++i)
        for (int j = Lb; j <= Ub; ++j)
            H_inv[i][j] = i == j ? 1.0 : 0.0;
    Gradient(Func, X, Lb, Ub, G);

    double largest = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        largest = std::max(largest, std::fabs(G[i]));
    // At a start with a vanishing gradient the loop is skipped and H_inv stays the identity.
    if (largest > MachineEpsilon)
        for (int i = Lb; i <= Ub; ++i)
            D[i] = -G[i];
    else
        converged = true;

    while (!converged && iter < MaxIter) {
        if (st.behaviour.allMinimizersReport && iterationHooks(st, iter, F_min))
            break;
        log.values(iter, F_min);

        // Limits the largest component to 1, so the first trial step moves no parameter by more
        // than 1: (4, -2) becomes (1, -0.5).
        double m = 0.0;
        for (int i = Lb; i <= Ub; ++i)
            m = std::max(m, std::fabs(D[i]));
        if (m > 1.0)
            for (int i = Lb; i <= Ub; ++i)
                D[i] /= m;

        // Both must be saved before the line search and the new gradient overwrite them, since the
        // update is built from the differences.
        X1 = X;
        G1 = G;
        (void)LineMinimize(Func, X, D, Lb, Ub, kLineSearchSteps, kLineSearchTol, F_min);
        Gradient(Func, X, Lb, Ub, G);

        double p = 0.0, q = 0.0;
        for (int i = Lb; i <= Ub; ++i) {
            dX[i] = X[i] - X1[i];
            dG[i] = G[i] - G1[i];
        }
        for (int i = Lb; i <= Ub; ++i) {
            double sum = 0.0;
            for (int j = Lb; j <= Ub; ++j)
                sum += H_inv[i][j] * dG[j];
            HdG[i] = sum;
        }
        for (int i = Lb; i <= Ub; ++i) {
            p += dX[i] * dG[i];
            q += dG[i] * HdG[i];
        }
        // Without a change in position or gradient the update would divide by 0; the run ends here
        // and keeps the last H_inv.
        if (p == 0.0 || q == 0.0) {
            converged = true;
            break;
        }
        for (int i = Lb; i <= Ub; ++i) {
            u[i] = dX[i] / p;
            v[i] = HdG[i] / q;
            w[i] = u[i] - v[i];
        }
        // Keeps H_inv symmetric and makes it map dG to dX. In one dimension, with H_inv = 1, dX =
        // -1 and dG = -2: p = 2, q = 4, u = v = -0.5 and w = 0, so the result is 1 + 0.5 - 1 =
        // 0.5, which is dX / dG.
        for (int i = Lb; i <= Ub; ++i)
            for (int j = Lb; j <= Ub; ++j)
                H_inv[i][j] += u[i] * dX[j] - v[i] * HdG[j] + q * w[i] * w[j];
        // The next direction needs both the updated H_inv and the new gradient, so it comes after
        // the update.
        for (int i = Lb; i <= Ub; ++i) {
            double sum = 0.0;
            for (int j = Lb; j <= Ub; ++j)
                sum += H_inv[i][j] * G[j];
            D[i] = -sum;
        }
        converged = ParametersConverged(X1, X, Lb, Ub, Tol);
        ++iter;
    }

    finishIterationCount(st, iter);
    // A run that converges in its very last allowed iteration is also reported as -3, unless
    // minimizersAlwaysSucceed is set.
    const int code = iter >= MaxIter && !st.behaviour.minimizersAlwaysSucceed ? -3 : 0;
    return failWith(st, code, FitCause::IterationLimit);
}
