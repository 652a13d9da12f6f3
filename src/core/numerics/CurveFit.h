#pragma once

#include "common/Errors.h"

#include <span>
#include <vector>

/// A polynomial fit that cannot be formed: too few terms or points, or a singular normal matrix.
class PolyFitError : public MathError
{
public:
    using MathError::MathError;
};

/// Least-squares polynomial of NTerms terms (degree NTerms - 1) through the first NPoints points.
/// Writes Coef[0 .. NTerms - 1] (Coef[k] multiplies x^k) and the correlation coefficient Corr.
/// Throws PolyFitError with the message to show; Coef and Corr are then not valid.
void PolyFit(std::span<const double> X, std::span<const double> Y, std::span<double> Coef, double& Corr,
             int NPoints, int NTerms);

/// Normal equations M = A^T A and V = A^T Y of the design matrix A (NPoints x NTerms).
void NormalEquations(const std::vector<std::vector<double>>& A, std::span<const double> Y,
                     std::vector<std::vector<double>>& M, std::vector<double>& V, int NPoints, int NTerms);

/// Solves A x = B by Gauss-Jordan elimination with full pivoting (indices 0 .. N - 1); A receives
/// its inverse. Sets Singular and throws PolyFitError when A is singular.
void GaussJordan(std::vector<std::vector<double>>& A, std::span<const double> B, bool& Singular, int N,
                 std::span<double> X);
