/*
 * Checks the linear solvers and matrix factorizations against results known by hand or by
 * multiplying the factors back together. The routines take inclusive index bounds, so a matrix may
 * start at index 0 or 1, and return 0 on success and a negative value on failure. The singular
 * value decomposition comes in steps that share their arrays: SvdDecompose overwrites the matrix
 * with its left factor, SvdZeroSmall may then clear negligible singular values, and SvdSolve uses
 * the results.
 */
#include "core/numerics/LinearAlgebra.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes the inner dimension from the rows of b, which must not be empty; each row of a needs at
// least that many columns.
TMatrix multiply(const TMatrix& a, const TMatrix& b)
{
    TMatrix c(a.size(), TVector(b[0].size(), 0.0));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b[0].size(); ++j)
            for (std::size_t k = 0; k < b.size(); ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Walks the shape of the expected matrix, so rows or columns that only the actual one has are not
// compared.
void expectMatrixNear(const TMatrix& actual, const TMatrix& expected, double tol)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t j = 0; j < expected[i].size(); ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tol) << i << "," << j;
}

} // namespace

TEST(LinearAlgebra, GaussJordanSolvesWithoutChangingItsInputs)
{
    const TMatrix a = {{2, 0}, {0, 4}};
    const TVector b = {2, 8};
    TMatrix inv(2, TVector(2));
    TVector x(2);
    double det = 0;
    ASSERT_EQ(GaussJordanSolve(a, b, 0, 1, inv, x, det), 0);
    EXPECT_EQ(x, (TVector{1, 2}));
    EXPECT_EQ(det, 8);
    EXPECT_EQ(inv, (TMatrix{{0.5, 0}, {0, 0.25}}));
    EXPECT_EQ(a, (TMatrix{{2, 0}, {0, 4}}));
    EXPECT_EQ(b, (TVector{2, 8}));
}

TEST(LinearAlgebra, GaussJordanPivotsOffTheDiagonalAndKeepsTheDeterminantSign)
{
    TMatrix inv(2, TVector(2));
    TVector x(2);
    double det = 0;
    // With zeros on the diagonal the solver has to exchange to find a pivot, and a single exchange
    // turns the determinant to -1.
    ASSERT_EQ(GaussJordanSolve({{0, 1}, {1, 0}}, {3, 5}, 0, 1, inv, x, det), 0);
    EXPECT_EQ(det, -1);
    EXPECT_EQ(inv, (TMatrix{{0, 1}, {1, 0}}));
    EXPECT_EQ(x, (TVector{5, 3}));

    // A 3x3 system needing row and column exchanges; determinant 1 by expansion, solution (1, 2, 3).
    const TMatrix a = {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}};
    TMatrix inv3(3, TVector(3));
    TVector x3(3);
    ASSERT_EQ(GaussJordanSolve(a, {14, 14, 17}, 0, 2, inv3, x3, det), 0);
    EXPECT_NEAR(det, 1.0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(x3[i], i + 1.0, 1e-12);
    expectMatrixNear(multiply(a, inv3), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-12);

    ASSERT_EQ(GaussJordanSolve({{2, 1}, {1, 3}}, {1, 1}, 0, 1, inv, x, det), 0);
    EXPECT_NEAR(det, 5.0, 1e-12);
    // The determinant is 1*1 - 3*2 = -5, with the largest element off the diagonal; the system
    // before it gives 2*3 - 1*1 = 5.
    ASSERT_EQ(GaussJordanSolve({{1, 3}, {2, 1}}, {1, 1}, 0, 1, inv, x, det), 0);
    EXPECT_NEAR(det, -5.0, 1e-12);
}

TEST(LinearAlgebra, SingularMatricesReturnMinusOne)
{
    TMatrix inv(2, TVector(2));
    TVector x(2);
    double det = 0;
    // The second row is twice the first, so elimination leaves no pivot for it.
    EXPECT_EQ(GaussJordanSolve({{1, 2}, {2, 4}}, {1, 1}, 0, 1, inv, x, det), -1);
    EXPECT_EQ(InvertMatrix({{1, 2}, {2, 4}}, 0, 1, inv), -1);
    EXPECT_EQ(InvertMatrix({{0, 0}, {0, 0}}, 0, 1, inv), -1);
}

TEST(LinearAlgebra, InvertMatrixWorksOnAnIndexRange)
{
    // Index 0 is unused; the 2x2 block [[4, 7], [2, 6]] has the inverse [[0.6, -0.7], [-0.2, 0.4]].
    const TMatrix a = {{99, 99, 99}, {99, 4, 7}, {99, 2, 6}};
    // The -5 filler shows that the inverse is written only inside the range, as the 99s in the
    // input would spoil the result if they were read.
    TMatrix inv(3, TVector(3, -5.0));
    ASSERT_EQ(InvertMatrix(a, 1, 2, inv), 0);
    EXPECT_NEAR(inv[1][1], 0.6, 1e-15);
    EXPECT_NEAR(inv[1][2], -0.7, 1e-15);
    EXPECT_NEAR(inv[2][1], -0.2, 1e-15);
    EXPECT_NEAR(inv[2][2], 0.4, 1e-15);
    EXPECT_EQ(inv[0][0], -5.0);
}

TEST(LinearAlgebra, CholeskyFactorsAPositiveDefiniteMatrixOnly)
{
    TMatrix l(2, TVector(2, 0.0));
    // By hand: l[0][0] = sqrt(4) = 2, l[1][0] = 2 / 2 = 1 and l[1][1] = sqrt(3 - 1).
    ASSERT_EQ(CholeskyFactor({{4, 2}, {2, 3}}, 0, 1, l), 0);
    EXPECT_EQ(l[0][0], 2.0);
    EXPECT_EQ(l[1][0], 1.0);
    EXPECT_NEAR(l[1][1], std::sqrt(2.0), 1e-15);
    EXPECT_EQ(l[0][1], 0.0);
    // Symmetric but not positive definite: the second pivot would be 1 - 2*2, which has no real
    // root.
    EXPECT_EQ(CholeskyFactor({{1, 2}, {2, 1}}, 0, 1, l), -3);
}

TEST(LinearAlgebra, SvdReconstructsTheMatrix)
{
    // Known singular values: [[3, 0], [4, 5]] has 3 sqrt(5) and sqrt(5).
    const TMatrix original = {{3, 0}, {4, 5}, {0, 0}};
    TMatrix u = original;
    TVector s(2);
    TMatrix v(2, TVector(2));
    // The bounds are the first index, the last row and the last column, here 3 rows by 2 columns.
    ASSERT_EQ(SvdDecompose(u, 0, 2, 1, s, v), 0);
    // The test relies on no order of the singular values, so it sorts them out itself.
    const double big = std::max(s[0], s[1]);
    const double small = std::min(s[0], s[1]);
    EXPECT_NEAR(big, 3 * std::sqrt(5.0), 1e-13);
    EXPECT_NEAR(small, std::sqrt(5.0), 1e-13);
    // Scaling column j of u by s[j] and multiplying by the transpose of v must give back the
    // original matrix.
    TMatrix us = u;
    for (auto& row : us)
        for (int j = 0; j < 2; ++j)
            row[j] *= s[j];
    TMatrix vt = {{v[0][0], v[1][0]}, {v[0][1], v[1][1]}};
    expectMatrixNear(multiply(us, vt), original, 1e-13);
    expectMatrixNear(multiply(vt, v), {{1, 0}, {0, 1}}, 1e-13);
}

TEST(LinearAlgebra, SvdOfALargerMatrixIsOrthogonalAndExact)
{
    // 6 x 4 with entries from a fixed sequence, on indices 1.. (row and column 0 unused).
    TMatrix original(7, TVector(5, 0.0));
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j)
            original[i][j] = std::sin(1.7 * i + 0.3 * j * j) + (i == j ? 2.0 : 0.0);
    TMatrix u = original;
    TVector s(5);
    TMatrix v(5, TVector(5));
    ASSERT_EQ(SvdDecompose(u, 1, 6, 4, s, v), 0);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Element (i, j) of u * diag(s) * transpose(v).
            double sum = 0.0;
            for (int k = 1; k <= 4; ++k)
                sum += u[i][k] * s[k] * v[j][k];
            EXPECT_NEAR(sum, original[i][j], 1e-13);
        }
    // Singular values must not be negative, and the columns of u and of v must be orthonormal: a
    // product of 1 with themselves and 0 with each other.
    for (int a = 1; a <= 4; ++a) {
        EXPECT_GE(s[a], 0.0);
        for (int b = 1; b <= 4; ++b) {
            double uu = 0.0, vv = 0.0;
            for (int i = 1; i <= 6; ++i)
                uu += u[i][a] * u[i][b];
            for (int j = 1; j <= 4; ++j)
                vv += v[j][a] * v[j][b];
            EXPECT_NEAR(uu, a == b ? 1.0 : 0.0, 1e-13);
            EXPECT_NEAR(vv, a == b ? 1.0 : 0.0, 1e-13);
        }
    }
}

TEST(LinearAlgebra, SvdSolveGivesTheMinimumNormLeastSquaresSolution)
{
    // Least squares of y = b0 + b1 x through (1,3), (2,5), (3,7): exactly 1 + 2x.
    TMatrix u = {{1, 1}, {1, 2}, {1, 3}};
    TVector s(2);
    TMatrix v(2, TVector(2));
    ASSERT_EQ(SvdDecompose(u, 0, 2, 1, s, v), 0);
    TVector x(2);
    SvdSolve(u, s, v, {3, 5, 7}, 0, 2, 1, x);
    EXPECT_NEAR(x[0], 1.0, 1e-13);
    EXPECT_NEAR(x[1], 2.0, 1e-13);

    // Two equal columns: the rank-one system x0 + x1 = 2 has the minimum-norm solution (1, 1).
    TMatrix d = {{1, 1}, {1, 1}};
    ASSERT_EQ(SvdDecompose(d, 0, 1, 1, s, v), 0);
    // The exact singular values are 2 and 0, but rounding can leave a tiny number for the 0.
    // Dividing by it would blow up the solution, so it is cleared before solving. Of all
    // solutions, such as (2, 0) and (1, 1), the shortest is then chosen.
    SvdZeroSmall(s, 0, 1, 1e-12);
    EXPECT_EQ(std::min(s[0], s[1]), 0.0);
    SvdSolve(d, s, v, {2, 2}, 0, 1, 1, x);
    EXPECT_NEAR(x[0], 1.0, 1e-13);
    EXPECT_NEAR(x[1], 1.0, 1e-13);
}

TEST(LinearAlgebra, SvdZeroSmallKeepsValuesAtTheThreshold)
{
    TVector s = {10, 1, 0.5};
    // The tolerance is relative to the largest value: 0.1 * 10 = 1, so the 1 stays and 0.5 becomes
    // 0.
    SvdZeroSmall(s, 0, 2, 0.1);
    EXPECT_EQ(s, (TVector{10, 1, 0}));
}
