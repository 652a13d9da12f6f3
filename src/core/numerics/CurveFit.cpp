/*
 * Fits a polynomial to points by least squares. PolyFit tabulates the powers of each X,
 * NormalEquations reduces that table to a square system, and GaussJordan solves it by elimination
 * with full pivoting. PolyFit then evaluates the polynomial at the same points to measure how well
 * it matches. A singular system or unusable arguments end in a PolyFitError.
 */
#include "core/numerics/CurveFit.h"

#include <cmath>
#include <utility>

namespace {

using Matrix = std::vector<std::vector<double>>;

// One elimination step's pivot position.
struct PivotRecord
{
    // The two rows exchanged in this step; GaussJordan later exchanges the columns of the same
    // numbers.
    int row = 0;
    int column = 0;
};

[[noreturn]] void raiseSingular(bool& Singular, const char* text)
{
    // The flag is set before the throw, so a caller that catches the error still finds it in its
    // own variable.
    Singular = true;
    throw PolyFitError(text);
}

// The elimination stage: reduces A to its column-permuted inverse and b to the solution.
// usage[k] counts how often column k was chosen as pivot column, starting at -1.
void GaussJordan2(Matrix& A, Matrix& b, std::vector<int>& usage, std::vector<PivotRecord>& steps,
                  bool& Singular, int N)
{
    for (int step = 0; step < N; ++step) {
        double best = 0.0;
        int pivotRow = -1;
        int pivotColumn = -1;
        for (int j = 0; j < N; ++j) {
            // A row that has already served as pivot sits at its column's index after the swap, so
            // one usage array covers both rows and columns.
            if (usage[j] == 0)
                continue;
            for (int k = 0; k < N; ++k) {
                if (usage[k] > 0)
                    raiseSingular(Singular, "Error in GaussJordan2: matrix is singular");
                if (usage[k] < 0 && std::fabs(A[j][k]) > best) {
                    best = std::fabs(A[j][k]);
                    pivotRow = j;
                    pivotColumn = k;
                }
            }
        }
        if (pivotColumn < 0) {
            // No candidate is left: the matrix is singular. The next step's search reports it;
            // after the last step the check for unused columns does.
            if (step + 1 < N)
                raiseSingular(Singular, "Error in GaussJordan2: matrix is singular");
            return;
        }
        ++usage[pivotColumn];
        steps[step] = {pivotRow, pivotColumn};
        // Moves the pivot onto the diagonal. The right-hand side moves with it, which leaves the
        // solution in its natural order.
        if (pivotRow != pivotColumn) {
            std::swap(A[pivotRow], A[pivotColumn]);
            std::swap(b[pivotRow], b[pivotColumn]);
        }
        const int c = pivotColumn;
        const double pivot = A[c][c];
        // The inverse grows in the place of the matrix: the 1 stored here is divided with the rest
        // of the row, so a pivot of 4 leaves 0.25.
        A[c][c] = 1.0;
        for (int k = 0; k < N; ++k)
            A[c][k] /= pivot;
        b[c][0] /= pivot;
        for (int r = 0; r < N; ++r) {
            if (r == c)
                continue;
            // Saved before the entry is cleared, because the loop below needs it and writes part
            // of the inverse into that entry.
            const double factor = A[r][c];
            A[r][c] = 0.0;
            for (int k = 0; k < N; ++k)
                A[r][k] -= factor * A[c][k];
            b[r][0] -= factor * b[c][0];
        }
    }
}

} // namespace

void GaussJordan(Matrix& A, std::span<const double> B, bool& Singular, int N, std::span<double> X)
{
    Matrix b(N, std::vector<double>(N, 0.0));
    std::vector<int> usage(N, -1);
    std::vector<PivotRecord> steps(N);
    Singular = false;
    for (int i = 0; i < N; ++i)
        b[i][0] = B[i];

    GaussJordan2(A, b, usage, steps, Singular, N);

    // The row exchanges left the inverse with its columns permuted; exchanging them back in
    // reverse order restores it. On return A holds the inverse, so the caller's matrix is
    // overwritten.
    for (int step = N - 1; step >= 0; --step)
        if (steps[step].row != steps[step].column)
            for (int r = 0; r < N; ++r)
                std::swap(A[r][steps[step].row], A[r][steps[step].column]);
    for (int k = 0; k < N; ++k)
        if (usage[k] != 0)
            raiseSingular(Singular, "Error in GaussJordan: matrix is singular");
    for (int i = 0; i < N; ++i)
        X[i] = b[i][0];
}

// M becomes the transpose of A times A, and V the transpose of A times Y. M is symmetric, so one
// triangle is summed and mirrored.
void NormalEquations(const Matrix& A, std::span<const double> Y, Matrix& M, std::vector<double>& V,
                     int NPoints, int NTerms)
{
    for (int i = 0; i < NTerms; ++i) {
        for (int k = 0; k <= i; ++k) {
            double sum = 0.0;
            for (int l = 0; l < NPoints; ++l)
                sum += A[l][k] * A[l][i];
            M[i][k] = sum;
            M[k][i] = sum;
        }
        double sum = 0.0;
        for (int l = 0; l < NPoints; ++l)
            sum += Y[l] * A[l][i];
        V[i] = sum;
    }
}

void PolyFit(std::span<const double> X, std::span<const double> Y, std::span<double> Coef, double& Corr,
             int NPoints, int NTerms)
{
    if (NTerms < 1)
        throw PolyFitError("PolyFit called with less than one term");
    if (NPoints < 2)
        throw PolyFitError("PolyFit called with less than two points");
    if (X.size() < static_cast<std::size_t>(NPoints) || Y.size() < static_cast<std::size_t>(NPoints) ||
        Coef.size() < static_cast<std::size_t>(NTerms))
        throw PolyFitError("PolyFit called with fewer values than points or terms");

    Matrix A(NPoints, std::vector<double>(NTerms, 0.0));
    for (int l = 0; l < NPoints; ++l) {
        // Each power comes from the one before: X = 3 with three terms gives the row 1, 3, 9.
        A[l][0] = 1.0;
        for (int k = 1; k < NTerms; ++k)
            A[l][k] = X[l] * A[l][k - 1];
    }
    Matrix M(NTerms, std::vector<double>(NTerms, 0.0));
    std::vector<double> V(NTerms, 0.0);
    NormalEquations(A, Y, M, V, NPoints, NTerms);

    std::vector<double> solution(NTerms, 0.0);
    bool singular = false;
    GaussJordan(M, V, singular, NTerms, solution);
    for (int k = 0; k < NTerms; ++k)
        Coef[k] = solution[k];

    double s2 = 0.0, s1 = 0.0, residual = 0.0;
    for (int l = 0; l < NPoints; ++l) {
        double fitted = 0.0;
        for (int k = 0; k < NTerms; ++k)
            fitted += Coef[k] * A[l][k];
        s2 += Y[l] * Y[l];
        s1 += Y[l];
        residual += (fitted - Y[l]) * (fitted - Y[l]);
    }
    // The sum of squares of Y about its mean: for 1, 2, 3 it is 14 - 36 / 3 = 2.
    Corr = s2 - s1 * s1 / NPoints;
    // Equal Y values can make this zero; the division is then skipped and the result is 1.
    if (Corr != 0.0)
        Corr = residual / Corr;
    // A residual of 0.5 against 2 gives the ratio 0.25 and a result of about 0.866. A ratio of 1
    // or more gives 0, which avoids the root of a negative number.
    Corr = Corr >= 1.0 ? 0.0 : std::sqrt(1.0 - Corr);
}
