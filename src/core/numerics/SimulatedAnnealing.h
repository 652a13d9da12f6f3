#pragma once

#include "core/numerics/NumericState.h"

class MinimizerLog;

/// Simulated annealing inside the bounds Xmin..Xmax. X: start in, best point out. Result 0, or -3
/// when the last cycle reached the iteration limit (the optimization copy always gives 0).
[[nodiscard]] int MinimizeAnnealing(NumericState& st, const ObjectiveFunc& Func, TVector& X,
                                    const TVector& Xmin, const TVector& Xmax, int Lb, int Ub, int MaxIter,
                                    double Tol, double& F_min);
/// One annealing cycle from X down to the tolerance or the iteration limit.
[[nodiscard]] int AnnealingCycle(NumericState& st, const ObjectiveFunc& Func, TVector& X, const TVector& Xmin,
                                 const TVector& Xmax, int Lb, int Ub, int MaxIter, double Tol,
                                 MinimizerLog& log, double& F_min);
/// The temperature at which the median uphill move of 50 random trial moves is accepted with
/// probability one half; 1 when no trial went uphill. X is not changed.
double InitialTemperature(NumericState& st, const ObjectiveFunc& Func, const TVector& X, const TVector& Xmin,
                          const TVector& Range, int Lb, int Ub);
/// Metropolis criterion of the annealing; counts uphill trials in Ntry and accepted ones in Nacc.
bool AcceptMove(NumericState& st, double DeltaF, double T, int& Ntry, int& Nacc);
/// Seeds the copy's generator from two draws of a clock-seeded runtime generator.
void SeedFromClock(NumericState& st);
