#pragma once

#include "core/numerics/NumericState.h"
#include "core/numerics/Regression.h"

#include <string>

// The dispersion models of the fitting copy and the model-fit entry point. Models: 2 polynomial
// y = b0 + b1 x + ... + bd x^d (parameters 0..d); 3 rational fraction
// y = (p0 + p1 x + ... + pm x^m) / (1 + q1 x + ... + qn x^n) with B[0] = p0, B[1..m] = p1..pm,
// B[m + j] = qj (parameters 0..m + n, or 1..m + n without the constant term).
// The optimization copy runs its external thin-film model instead (behaviour.usesExternalModel).

/// Selects the model and the variance model. P[0]: degree (polynomial) or numerator degree;
/// P[1]: denominator degree; P[2] = 1: constant term. Rejected settings keep their value.
void SetModel(NumericState& st, int Code, int VarType, const TVector& P);
int FirstModelParam(const NumericState& st);
int LastModelParam(const NumericState& st);
int LastVarianceParam(const NumericState& st);
/// Equation text of the model for n or k; other models leave Text unchanged.
void ModelEquationN(const NumericState& st, std::string& Text);
void ModelEquationK(const NumericState& st, std::string& Text);
/// "b" i for the polynomial, "p" i or "q" (i - m) for the rational fraction.
void ModelParamName(const NumericState& st, int i, std::string& Name);
double ModelValue(const NumericState& st, const TVector& B, double x);
void ModelDerivatives(const NumericState& st, const RegressionFunc& RegFunc, double x, double y,
                      const TVector& B, TVector& D);
/// Derivatives of the rational fraction at x, y being its value there.
void RationalDerivatives(const NumericState& st, double x, double y, const TVector& B, TVector& D);
/// Linear estimate of the rational fraction from y (1 + sum qj x^j) = sum pi x^i.
[[nodiscard]] int RationalLinearFit(NumericState& st, int Mode, const TVector& X, const TVector& Y,
                                    const TVector& W, int N, TVector& B);
[[nodiscard]] int FitModelLinear(NumericState& st, int Mode, const TVector& X, const TMatrix& U,
                                 const TVector& Y, const TVector& W, int N, TVector& B, TMatrix& V);
/// Relative variance of an observed value y under the copy's variance model.
double RelativeVariance(NumericState& st, const TVector& Theta, double y);

/// Fits the selected model to the points X[1..N], Y[1..N]: weights from the variance model, the
/// linear estimate (when DoLinearFit), the nonlinear refinement of the rational fraction, then
/// Ycalc, the statistics in Test, the scaled covariance V, Theta[0] (residual variance) and the
/// standard deviation S of each point. U is unused by the dispersion models. Result: 0, -1
/// singular, -2 or -3 (NumericState::lastFitCause tells the cause). Output arrays are sized by the
/// caller.
[[nodiscard]] int RunModelFit(NumericState& st, const TVector& X, const TMatrix& U, const TVector& Y, int N,
                              bool DoLinearFit, int MaxIter, double Tol, TVector& Theta, TVector& B,
                              const TVector& Bmin, const TVector& Bmax, TMatrix& V, TVector& Ycalc,
                              TVector& S, RegressionTest& Test);
