#pragma once

#include "core/numerics/NumericState.h"

#include <fstream>
#include <functional>
#include <string>

// Minimizers of a function of the parameters X[Lb..Ub]. Results: 0 normal end, -1 singular damped
// normal equations (Marquardt), -2 damping factor above 1000 (Marquardt), -3 iteration limit (of
// the minimizer or of a line search). The finer cause is left in NumericState::lastFitCause.

using LineFunction = std::function<double(double)>;

/// Expands A, B into a bracket A < C with F(B) not above F(A) and F(C).
void BracketMinimum(const LineFunction& F1, double& A, double& B, double& C, double& Fa, double& Fb,
                    double& Fc);
/// Golden-section search for the minimum of F1, starting from the bracket grown from A and B.
[[nodiscard]] int GoldenSectionSearch(const LineFunction& F1, double A, double B, int MaxIter, double Tol,
                                      double& Xmin, double& Ymin);
/// Moves X to the minimum of Func along D (step parameter searched from [0, 1]); F_min receives the
/// lowest value found. X moves only when the search succeeds.
[[nodiscard]] int LineMinimize(const ObjectiveFunc& Func, TVector& X, const TVector& D, int Lb, int Ub,
                               int MaxIter, double Tol, double& F_min);
/// True when every parameter changed by less than max(Tol, |Xold[i]| Tol).
bool ParametersConverged(const TVector& Xold, const TVector& Xnew, int Lb, int Ub, double Tol);

/// Nelder-Mead simplex. X: start in, result out.
[[nodiscard]] int MinimizeSimplex(NumericState& st, const ObjectiveFunc& Func, TVector& X, int Lb, int Ub,
                                  int MaxIter, double Tol, double& F_min);
/// Marquardt's damped Newton method with a line search; H_inv receives the inverse of the Hessian.
[[nodiscard]] int MinimizeMarquardt(NumericState& st, const ObjectiveFunc& Func, const HessGradProc& HessGrad,
                                    TVector& X, int Lb, int Ub, int MaxIter, double Tol, double& F_min,
                                    TMatrix& H_inv);
/// BFGS quasi-Newton method with a line search; H_inv receives the inverse-Hessian estimate.
[[nodiscard]] int MinimizeBFGS(NumericState& st, const ObjectiveFunc& Func, const GradientProc& Gradient,
                               TVector& X, int Lb, int Ub, int MaxIter, double Tol, double& F_min,
                               TMatrix& H_inv);

/// The minimizers' optional log file; writes nothing unless enabled.
class MinimizerLog
{
public:
    MinimizerLog(bool enabled, const std::string& fileName);
    void line(const std::string& text);
    /// Iteration right-aligned in 4, then each value in exponent notation in 12 characters.
    void values(int iteration, double first);
    void values(int iteration, double first, double second);

private:
    std::ofstream m_file;
};

/// Formats a value the way the log files show it: exponent notation in 12 characters.
std::string logNumber(double value);
