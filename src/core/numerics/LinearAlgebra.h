#pragma once

#include "core/numerics/VectorsMatrices.h"

// Dense linear algebra over rows and columns Lb..Ub (inclusive). Results are codes: 0 success,
// -1 singular (largest remaining pivot below 2^-52), -2 no convergence of the singular value
// decomposition, -3 not positive definite. Output arrays are sized by the caller.

/// Solves A x = B by Gauss-Jordan elimination with full pivoting; A and B stay unchanged.
[[nodiscard]] int GaussJordanSolve(const TMatrix& A, const TVector& B, int Lb, int Ub, TMatrix& A_inv,
                                   TVector& X, double& Det);
/// A_inv := the inverse of A; A stays unchanged.
[[nodiscard]] int InvertMatrix(const TMatrix& A, int Lb, int Ub, TMatrix& A_inv);
/// Lower triangular L with A = L L^T; only the lower triangle and the diagonal of L are written.
[[nodiscard]] int CholeskyFactor(const TMatrix& A, int Lb, int Ub, TMatrix& L);
/// A (rows Lb..Ub1, columns Lb..Ub2) becomes U with A = U diag(S) V^T; the values are not sorted.
[[nodiscard]] int SvdDecompose(TMatrix& A, int Lb, int Ub1, int Ub2, TVector& S, TMatrix& V);
/// Sets to 0 every S[i] below Tol times the largest S.
void SvdZeroSmall(TVector& S, int Lb, int Ub, double Tol);
/// Least-squares solution of A x = B from the decomposition; zero singular values are skipped.
void SvdSolve(const TMatrix& U, const TVector& S, const TMatrix& V, const TVector& B, int Lb, int Ub1,
              int Ub2, TVector& X);
