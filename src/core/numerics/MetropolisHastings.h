#pragma once

#include "core/numerics/NumericState.h"

/// Metropolis-Hastings sampling at temperature T. X: start in, mean of the last cycle's kept points
/// out; V: proposal covariance in, covariance of the kept points out; Xmat: columns 1..MHKept
/// receive the kept points; Xmin and F_min the best point met. X and Xmin may be the same vector.
/// Result 0, or -3 when a covariance is not positive definite.
[[nodiscard]] int MetropolisHastings(NumericState& st, const ObjectiveFunc& Func, TVector& X, TMatrix& V,
                                     double T, int Lb, int Ub, TMatrix& Xmat, TVector& Xmin, double& F_min);
/// One cycle: independent normal proposals from the diagonal of V (Indep) or correlated ones from
/// its Cholesky factor.
[[nodiscard]] int MetropolisCycle(NumericState& st, const ObjectiveFunc& Func, TVector& X, TMatrix& V,
                                  double T, int Lb, int Ub, TMatrix& Xmat, TVector& Xmin, double& F_min,
                                  bool Indep);
bool AcceptMetropolis(NumericState& st, double DeltaF, double T);
/// S[i] := sqrt(V[i][i]); -3 when a diagonal element is not positive.
[[nodiscard]] int DiagonalSqrt(const TMatrix& V, int Lb, int Ub, TVector& S);
/// The regression's Metropolis-Hastings fit: random start inside the bounds, sampling at T = 2.
[[nodiscard]] int MetropolisFit(NumericState& st, const ObjectiveFunc& Func, TVector& B, const TVector& Bmin,
                                const TVector& Bmax, int Lb, int Ub, double& F_min, TMatrix& V);
