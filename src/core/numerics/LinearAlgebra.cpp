/*
 * Solves and inverts dense systems and factors matrices, working in the caller's output arrays.
 * GaussJordanSolve and InvertMatrix copy their input and hand the copy to gaussJordanInPlace,
 * which reduces it to the inverse and carries a right-hand side along if there is one. For least
 * squares the calls run in order: SvdDecompose, optionally SvdZeroSmall to drop weak directions,
 * then SvdSolve. A nonzero code means the output arrays hold unfinished work.
 */
#include "core/numerics/LinearAlgebra.h"

#include "core/numerics/ElementaryFunctions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// In-place Gauss-Jordan inversion of M with full pivoting, applying the same row operations to X
// when given. Det receives the determinant.
int gaussJordanInPlace(TMatrix& M, TVector* X, int Lb, int Ub, double& Det)
{
    TIntVector pivotRow, pivotCol;
    TVector column;
    AllocIntVector(pivotRow, Ub);
    AllocIntVector(pivotCol, Ub);
    AllocVector(column, Ub);
    Det = 1.0;

    // Each pass moves the largest remaining element to (k, k) and clears the rest of column k.
    // Each exchange flips the sign of Det: for rows (0, 2) and (3, 0) the pivot 3 needs one row
    // swap, giving -3, and the next pivot 2 makes it -6.
    for (int k = Lb; k <= Ub; ++k) {
        int ik = k, jk = k;
        double pivot = M[k][k];
        for (int i = k; i <= Ub; ++i)
            for (int j = k; j <= Ub; ++j)
                if (std::fabs(M[i][j]) > std::fabs(pivot)) {
                    pivot = M[i][j];
                    ik = i;
                    jk = j;
                }
        // The limit is absolute, not relative to the size of M, so a matrix with uniformly tiny
        // elements counts as singular too. M, X and Det stay half reduced on this exit.
        if (std::fabs(pivot) < MachineEpsilon)
            return -1;
        pivotRow[k] = ik;
        pivotCol[k] = jk;
        Det *= pivot;
        if (ik != k) {
            Det = -Det;
            SwapRows(ik, k, M, Lb, Ub);
            if (X)
                std::swap((*X)[ik], (*X)[k]);
        }
        if (jk != k) {
            Det = -Det;
            SwapColumns(jk, k, M, Lb, Ub);
        }
        // Column k is saved as the multipliers for the other rows and then replaced by a unit
        // column. The inverse grows in the space this frees, so no second matrix is needed.
        for (int i = Lb; i <= Ub; ++i) {
            column[i] = i == k ? 0.0 : M[i][k];
            M[i][k] = i == k ? 1.0 : 0.0;
        }
        // The pivot row has to be scaled before the elimination below, which subtracts multiples
        // of it from the other rows.
        for (int j = Lb; j <= Ub; ++j)
            M[k][j] /= pivot;
        if (X)
            (*X)[k] /= pivot;
        for (int i = Lb; i <= Ub; ++i) {
            if (i == k)
                continue;
            for (int j = Lb; j <= Ub; ++j)
                M[i][j] -= column[i] * M[k][j];
            if (X)
                (*X)[i] -= column[i] * (*X)[k];
        }
    }

    // Undoes the exchanges, last one first. A column swap of M reordered the unknowns, so it is
    // undone on the rows of the inverse and on X; a row swap is undone on the columns of the
    // inverse. Any other order would leave the result permuted whenever exchanges overlap.
    for (int i = Ub; i >= Lb; --i)
        if (pivotCol[i] != i) {
            SwapRows(pivotCol[i], i, M, Lb, Ub);
            if (X)
                std::swap((*X)[pivotCol[i]], (*X)[i]);
        }
    for (int i = Ub; i >= Lb; --i)
        if (pivotRow[i] != i)
            SwapColumns(pivotRow[i], i, M, Lb, Ub);
    return 0;
}

} // namespace

int GaussJordanSolve(const TMatrix& A, const TVector& B, int Lb, int Ub, TMatrix& A_inv, TVector& X,
                     double& Det)
{
    CopyMatrix(A_inv, A, Lb, Lb, Ub, Ub);
    CopyVector(X, B, Lb, Ub);
    return gaussJordanInPlace(A_inv, &X, Lb, Ub, Det);
}

int InvertMatrix(const TMatrix& A, int Lb, int Ub, TMatrix& A_inv)
{
    CopyMatrix(A_inv, A, Lb, Lb, Ub, Ub);
    double det = 0.0;
    return gaussJordanInPlace(A_inv, nullptr, Lb, Ub, det);
}

// Works column by column and reads just the lower triangle and diagonal of A. For rows (4, 2) and
// (2, 5): L11 = 2, L21 = 2 / 2 = 1, and L22 = sqrt(5 - 1) = 2.
int CholeskyFactor(const TMatrix& A, int Lb, int Ub, TMatrix& L)
{
    for (int i = Lb; i <= Ub; ++i) {
        double s = A[i][i];
        for (int j = Lb; j < i; ++j)
            s -= L[i][j] * L[i][j];
        // What remains of the diagonal element must be positive, otherwise the root or the
        // division by L[i][i] below would fail.
        if (s <= 0.0)
            return -3;
        L[i][i] = std::sqrt(s);
        for (int k = i + 1; k <= Ub; ++k) {
            double t = A[k][i];
            for (int j = Lb; j < i; ++j)
                t -= L[k][j] * L[i][j];
            L[k][i] = t / L[i][i];
        }
    }
    return 0;
}

// Golub and Reinsch: Householder reduction to bidiagonal form, accumulation of the right-hand
// and left-hand transformations, then implicit-shift QR steps on the bidiagonal.
int SvdDecompose(TMatrix& A, int Lb, int Ub1, int Ub2, TVector& S, TMatrix& V)
{
    // Superdiagonal of the bidiagonal form: e[i] links columns i - 1 and i, while S holds the
    // diagonal.
    TVector e;
    AllocVector(e, Ub2);
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = Lb;

    for (int i = Lb; i <= Ub2; ++i) {
        l = i + 1;
        // Takes scale and g from the row step of the previous pass, so it must run before they are
        // reset. In the first pass both are 0, which makes e[Lb] 0.
        e[i] = scale * g;
        g = scale = 0.0;
        if (i <= Ub1) {
            // Dividing by the sum of magnitudes keeps the squares below in range. A sum of 0 means
            // there is nothing to eliminate, and the reflection is skipped.
            for (int k = i; k <= Ub1; ++k)
                scale += std::fabs(A[k][i]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = i; k <= Ub1; ++k) {
                    A[k][i] /= scale;
                    s += A[k][i] * A[k][i];
                }
                double f = A[i][i];
                // Giving g the sign opposite to f avoids cancellation in f - g and keeps h away
                // from 0. For a column (3, 4) the scale is 7 and g = -5/7, so S[i] becomes -5;
                // signs are put right at the very end.
                g = -CopySign(std::sqrt(s), f);
                const double h = f * g - s;
                A[i][i] = f - g;
                for (int j = l; j <= Ub2; ++j) {
                    double sum = 0.0;
                    for (int k = i; k <= Ub1; ++k)
                        sum += A[k][i] * A[k][j];
                    f = sum / h;
                    for (int k = i; k <= Ub1; ++k)
                        A[k][j] += f * A[k][i];
                }
                // The reflection vector stays in A, at its original scale, until the left-hand
                // transformations are accumulated from it.
                for (int k = i; k <= Ub1; ++k)
                    A[k][i] *= scale;
            }
        }
        S[i] = scale * g;
        g = scale = 0.0;
        // The same reflection applied to row i, right of the diagonal. It is skipped in the last
        // column, which has nothing to its right.
        if (i <= Ub1 && i != Ub2) {
            for (int k = l; k <= Ub2; ++k)
                scale += std::fabs(A[i][k]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = l; k <= Ub2; ++k) {
                    A[i][k] /= scale;
                    s += A[i][k] * A[i][k];
                }
                const double f = A[i][l];
                g = -CopySign(std::sqrt(s), f);
                const double h = f * g - s;
                A[i][l] = f - g;
                for (int k = l; k <= Ub2; ++k)
                    e[k] = A[i][k] / h;
                for (int j = l; j <= Ub1; ++j) {
                    double sum = 0.0;
                    for (int k = l; k <= Ub2; ++k)
                        sum += A[j][k] * A[i][k];
                    for (int k = l; k <= Ub2; ++k)
                        A[j][k] += sum * e[k];
                }
                for (int k = l; k <= Ub2; ++k)
                    A[i][k] *= scale;
            }
        }
        // Yardstick for the later tests of whether an element is negligible.
        anorm = std::max(anorm, std::fabs(S[i]) + std::fabs(e[i]));
    }

    // Right-hand transformations.
    for (int i = Ub2; i >= Lb; --i) {
        // g and l come from the previous pass: g is e[i + 1] and l is i + 1, the reflection that
        // row i produced. The loop therefore has to run downwards, and the first pass has no
        // reflection to apply.
        if (i < Ub2) {
            if (g != 0.0) {
                // Two divisions instead of one by the product A[i][l] * g, which could underflow.
                for (int j = l; j <= Ub2; ++j)
                    V[j][i] = (A[i][j] / A[i][l]) / g;
                for (int j = l; j <= Ub2; ++j) {
                    double s = 0.0;
                    for (int k = l; k <= Ub2; ++k)
                        s += A[i][k] * V[k][j];
                    for (int k = l; k <= Ub2; ++k)
                        V[k][j] += s * V[k][i];
                }
            }
            for (int j = l; j <= Ub2; ++j)
                V[i][j] = V[j][i] = 0.0;
        }
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }

    // Left-hand transformations.
    for (int i = std::min(Ub1, Ub2); i >= Lb; --i) {
        l = i + 1;
        g = S[i];
        for (int j = l; j <= Ub2; ++j)
            A[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= Ub2; ++j) {
                double s = 0.0;
                for (int k = l; k <= Ub1; ++k)
                    s += A[k][i] * A[k][j];
                const double f = (s / A[i][i]) * g;
                for (int k = i; k <= Ub1; ++k)
                    A[k][j] += f * A[k][i];
            }
            for (int j = i; j <= Ub1; ++j)
                A[j][i] *= g;
        } else {
            for (int j = i; j <= Ub1; ++j)
                A[j][i] = 0.0;
        }
        A[i][i] += 1.0;
    }

    // Diagonalization of the bidiagonal form.
    for (int k = Ub2; k >= Lb; --k) {
        for (int its = 0;; ++its) {
            bool cancel = true;
            int nm = Lb;
            // Looks upwards for a place to split. Adding to anorm tests for rounding to nothing:
            // with anorm = 1, an e[l] of 1e-17 counts as 0. The test of e[l] must precede that of
            // S[nm], since nm lies below Lb when l = Lb.
            for (l = k; l >= Lb; --l) {
                nm = l - 1;
                // e[Lb] is always 0, so the search stops at Lb at the latest.
                if (std::fabs(e[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(S[nm]) + anorm == anorm)
                    break;
            }
            if (cancel) {
                // S[nm] is negligible but e[l] is not, so rotations of rows nm and i push e[l] out
                // of the block; the columns of U follow them.
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = S[i];
                    double h = Hypotenuse(f, g);
                    S[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = Lb; j <= Ub1; ++j) {
                        const double y = A[j][nm];
                        const double z = A[j][i];
                        A[j][nm] = y * c + z * s;
                        A[j][i] = z * c - y * s;
                    }
                }
            }
            const double z = S[k];
            // The block has shrunk to a single value. Flipping the column of V along with the sign
            // keeps the product U diag(S) V^T unchanged.
            if (l == k) {
                if (z < 0.0) {
                    S[k] = -z;
                    for (int j = Lb; j <= Ub2; ++j)
                        V[j][k] = -V[j][k];
                }
                break;
            }
            // Tested after the convergence check, so each value gets up to 30 QR steps.
            if (its == 30)
                return -2;
            double x = S[l];
            nm = k - 1;
            double y = S[nm];
            g = e[nm];
            double h = e[k];
            // Computes the shift from the bottom 2 x 2 corner of the block; it speeds up the decay
            // of e[k].
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Hypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + CopySign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Chases the unwanted element down the block with two rotations per column: the first
            // is accumulated in V, the second in U.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = e[i];
                y = S[i];
                h = s * g;
                g = c * g;
                double zz = Hypotenuse(f, h);
                e[j] = zz;
                c = f / zz;
                s = h / zz;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = Lb; jj <= Ub2; ++jj) {
                    const double xv = V[jj][j];
                    const double zv = V[jj][i];
                    V[jj][j] = xv * c + zv * s;
                    V[jj][i] = zv * c - xv * s;
                }
                zz = Hypotenuse(f, h);
                S[j] = zz;
                // With a zero length no angle is defined, and the previous c and s are kept.
                if (zz != 0.0) {
                    zz = 1.0 / zz;
                    c = f * zz;
                    s = h * zz;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = Lb; jj <= Ub1; ++jj) {
                    const double yv = A[jj][j];
                    const double zv = A[jj][i];
                    A[jj][j] = yv * c + zv * s;
                    A[jj][i] = zv * c - yv * s;
                }
            }
            e[l] = 0.0;
            e[k] = f;
            S[k] = x;
        }
    }
    return 0;
}

// With a largest value of 10 and Tol = 1e-3 the limit is 0.01, so 0.005 is cleared and 0.02 stays.
// The negated comparison clears a NaN as well.
void SvdZeroSmall(TVector& S, int Lb, int Ub, double Tol)
{
    const double limit = Tol * VectorMax(S, Lb, Ub);
    for (int i = Lb; i <= Ub; ++i)
        if (!(S[i] >= limit))
            S[i] = 0.0;
}

// Forms X = V diag(1/S) U^T B from right to left. U is the A that SvdDecompose has overwritten.
void SvdSolve(const TMatrix& U, const TVector& S, const TMatrix& V, const TVector& B, int Lb, int Ub1,
              int Ub2, TVector& X)
{
    TVector t;
    AllocVector(t, Ub2);
    for (int j = Lb; j <= Ub2; ++j) {
        // Avoids dividing by a zero value; t[j] then keeps what AllocVector gave it, and the sum
        // below relies on that being 0.
        if (S[j] > 0.0) {
            double sum = 0.0;
            for (int i = Lb; i <= Ub1; ++i)
                sum += U[i][j] * B[i];
            t[j] = sum / S[j];
        }
    }
    for (int j = Lb; j <= Ub2; ++j) {
        double sum = 0.0;
        for (int k = Lb; k <= Ub2; ++k)
            sum += V[j][k] * t[k];
        X[j] = sum;
    }
}
