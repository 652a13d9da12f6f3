#pragma once

#include "core/numerics/NumericState.h"

/// Fit statistics, in this order.
struct RegressionTest
{
    double ResidualVariance = 0.0;
    double RSquared = 0.0;
    double AdjustedRSquared = 0.0;
    double FRatio = 0.0;
    double FProbability = 0.0;
};

// Least squares over the data points FirstPoint..N (FirstPoint is 1). Mode 0 is unweighted, Mode 1
// weights point k by W[k]. Codes pass through from the linear algebra and the minimizers.

/// y = B[0] + sum of B[j] U[j][k] (B[0] only with ConsTerm); U has rows 1..Nvar, columns = points.
/// V receives the unscaled covariance (inverse of the normal matrix).
[[nodiscard]] int LinearFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y, const TVector& W,
                            int N, int Nvar, bool ConsTerm, TVector& B, TMatrix& V);
[[nodiscard]] int NormalEquationsFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y,
                                     const TVector& W, int N, int Nvar, bool ConsTerm, TVector& B,
                                     TMatrix& V);
[[nodiscard]] int SvdFit(NumericState& st, int Mode, const TMatrix& U, const TVector& Y, const TVector& W,
                         int N, int Nvar, bool ConsTerm, TVector& B, TMatrix& V);
/// Polynomial B[0] + B[1] x + ... + B[Deg] x^Deg.
[[nodiscard]] int PolynomialFit(NumericState& st, int Mode, const TVector& X, const TVector& Y,
                                const TVector& W, int N, int Deg, TVector& B, TMatrix& V);
/// U[i][k] := X[k]^i for i = 1..Deg over the points.
void PowerMatrix(const NumericState& st, const TVector& X, int N, int Deg, TMatrix& U);

/// Nonlinear least squares of RegFunc over the parameters FirstPar..LastPar with the copy's
/// FitMethod; B: start in, result out; V: unscaled covariance. Throws FitAlreadyRunning when a fit
/// is running on the copy already (started again from its message pump).
[[nodiscard]] int NonlinearFit(NumericState& st, const RegressionFunc& RegFunc,
                               const DerivativeProc& DerivProc, int Mode, const TVector& X, const TVector& Y,
                               const TVector& W, int N, int FirstPar, int LastPar, int MaxIter, double Tol,
                               TVector& B, const TVector& Bmin, const TVector& Bmax, TMatrix& V);

/// The minimizer NonlinearFit uses: 0 Marquardt, 1 Simplex, 2 BFGS, 3 annealing, 4 Metropolis-Hastings.
void SetFitMethod(NumericState& st, std::uint8_t Code);
std::uint8_t GetFitMethod(const NumericState& st);

/// Statistics of the fit; scales V by the residual variance into the parameter covariance.
void RegressionStatistics(NumericState& st, int Mode, const TVector& Y, const TVector& Ycalc,
                          const TVector& W, int N, int FirstPar, int LastPar, TMatrix& V,
                          RegressionTest& Test);

/// Registers the data of a nonlinear fit for its objective, gradient and Hessian.
void SetRegressionData(NumericState& st, const RegressionFunc& RegFunc, const DerivativeProc& DerivProc,
                       int Mode, const TVector& X, const TVector& Y, const TVector& W, int N, int FirstPar,
                       int LastPar, const TVector& Bmin, const TVector& Bmax);
bool ParametersOutOfRange(const NumericState& st, const TVector& B);
/// Residual sum of squares of the registered data; 1e30 outside the bounds or beyond 1e30.
double SumSquaresObjective(NumericState& st, const TVector& B);
/// Gradient of the sum of squares from the model values of the latest objective evaluation.
void SumSquaresGradient(NumericState& st, const TVector& B, int Lb, int Ub, TVector& G);
/// Half the gradient and half the Gauss-Newton Hessian of the sum of squares.
void SumSquaresHessGrad(NumericState& st, const TVector& B, int Lb, int Ub, TVector& G, TMatrix& H);
/// Forward differences over the registered parameters, each step 2^-26 max(|B[i]|, 1).
void NumericDerivatives(const NumericState& st, const RegressionFunc& RegFunc, double x, double y,
                        const TVector& B, TVector& D);
