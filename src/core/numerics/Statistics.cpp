/*
 * Sorts the elements Lb..Ub of a vector or reduces them to one number, without checking the bounds
 * against its size. Median reorders its input through QuickSort; the sums only read theirs and
 * give 0 for an empty range.
 */
#include "core/numerics/Statistics.h"

#include <utility>

void QuickSort(TVector& X, int Lb, int Ub)
{
    int i = Lb;
    int j = Ub;
    const double pivot = X[(Lb + Ub) / 2];
    do {
        // Both scans stop at values equal to the pivot, which keeps them inside the range.
        while (X[i] < pivot)
            ++i;
        while (pivot < X[j])
            --j;
        // Equal indices must also step past each other, or the outer loop would not end.
        if (i <= j) {
            std::swap(X[i], X[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (Lb < j)
        QuickSort(X, Lb, j);
    if (i < Ub)
        QuickSort(X, i, Ub);
}

double Median(TVector& X, int Lb, int Ub)
{
    QuickSort(X, Lb, Ub);
    const int n = Ub - Lb + 1;
    // With Lb = 1 and Ub = 4, n is 4 and the result averages X[2] and X[3].
    if (n % 2 == 1)
        return X[Lb + n / 2];
    return (X[Lb + n / 2 - 1] + X[Lb + n / 2]) / 2.0;
}

double VectorSum(const TVector& X, int Lb, int Ub)
{
    double sum = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        sum += X[i];
    return sum;
}

double Mean(const TVector& X, int Lb, int Ub)
{
    // With Ub = Lb - 1 this is 0 / 0, a NaN.
    return VectorSum(X, Lb, Ub) / (Ub - Lb + 1);
}

double SumSquaredDeviations(const TVector& X, int Lb, int Ub, double Ref)
{
    double sum = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        sum += (X[i] - Ref) * (X[i] - Ref);
    return sum;
}

double SumSquaredDifferences(const TVector& X, const TVector& Y, int Lb, int Ub)
{
    double sum = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        sum += (X[i] - Y[i]) * (X[i] - Y[i]);
    return sum;
}

double WeightedSumSquaredDeviations(const TVector& X, const TVector& W, int Lb, int Ub, double Ref)
{
    double sum = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        sum += W[i] * (X[i] - Ref) * (X[i] - Ref);
    return sum;
}

double WeightedSumSquaredDifferences(const TVector& X, const TVector& Y, const TVector& W, int Lb, int Ub)
{
    double sum = 0.0;
    for (int i = Lb; i <= Ub; ++i)
        sum += W[i] * (X[i] - Y[i]) * (X[i] - Y[i]);
    return sum;
}
