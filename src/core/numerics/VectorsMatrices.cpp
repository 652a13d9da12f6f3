/*
 * Sizes, swaps, copies and scans the numerical arrays. Only the Alloc routines change a size; the
 * others index without checks, so their arrays must already reach the upper bounds.
 */
#include "core/numerics/VectorsMatrices.h"

#include <utility>

void AllocVector(TVector& V, int Ub)
{
    // Widening before the + 1 keeps the largest int from overflowing; Ub = 3 gives 4 elements.
    V.assign(Ub < 0 ? 0 : static_cast<std::size_t>(Ub) + 1, 0.0);
    // Assigning no elements leaves the capacity as it was, so releasing the memory takes a
    // separate request.
    if (Ub < 0)
        V.shrink_to_fit();
}

void AllocIntVector(TIntVector& V, int Ub)
{
    V.assign(Ub < 0 ? 0 : static_cast<std::size_t>(Ub) + 1, 0);
    if (Ub < 0)
        V.shrink_to_fit();
}

void AllocMatrix(TMatrix& A, int Ub1, int Ub2)
{
    if (Ub1 < 0 || Ub2 < 0) {
        A.clear();
        A.shrink_to_fit();
        return;
    }
    A.assign(static_cast<std::size_t>(Ub1) + 1, TVector(static_cast<std::size_t>(Ub2) + 1, 0.0));
}

void SwapRows(int i, int j, TMatrix& A, int Lb, int Ub)
{
    for (int k = Lb; k <= Ub; ++k)
        std::swap(A[i][k], A[j][k]);
}

void SwapColumns(int i, int j, TMatrix& A, int Lb, int Ub)
{
    for (int k = Lb; k <= Ub; ++k)
        std::swap(A[k][i], A[k][j]);
}

void CopyVector(TVector& Dest, const TVector& Source, int Lb, int Ub)
{
    for (int k = Lb; k <= Ub; ++k)
        Dest[k] = Source[k];
}

void CopyMatrix(TMatrix& Dest, const TMatrix& Source, int Lb1, int Lb2, int Ub1, int Ub2)
{
    for (int i = Lb1; i <= Ub1; ++i)
        for (int j = Lb2; j <= Ub2; ++j)
            Dest[i][j] = Source[i][j];
}

void CopyVectorToColumn(TMatrix& Dest, const TVector& Source, int Lb, int Ub, int Col)
{
    for (int k = Lb; k <= Ub; ++k)
        Dest[k][Col] = Source[k];
}

double VectorMax(const TVector& V, int Lb, int Ub)
{
    // The range needs at least one element; a NaN here stays the result, since no comparison with
    // it holds.
    double m = V[Lb];
    for (int k = Lb + 1; k <= Ub; ++k)
        if (V[k] > m)
            m = V[k];
    return m;
}
