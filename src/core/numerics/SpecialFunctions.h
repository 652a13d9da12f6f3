#pragma once

#include "core/numerics/NumericState.h"

// Special functions. They report trouble through the copy's MathErrorCode (-1 domain,
// -2 singularity, -3 overflow, -6 no convergence of a continued fraction) and never raise.

/// Largest argument of GammaFunction that does not overflow.
inline constexpr double MaxGammaArgument = 171.624376956302;
/// Largest argument of LogGamma that does not overflow.
inline constexpr double MaxLogGammaArgument = 2.556348e305;

/// The gamma function; resets the code.
double GammaFunction(NumericState& st, double x);
/// ln |gamma(x)|; resets the code.
double LogGamma(NumericState& st, double x);
/// The regularized incomplete beta function I_x(a, b); resets the code.
double IncompleteBeta(NumericState& st, double a, double b, double x);
/// Probability that an F-distributed variable with Nu1 and Nu2 degrees of freedom exceeds F.
double FUpperTail(NumericState& st, int Nu1, int Nu2, double F);
