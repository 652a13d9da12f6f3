#pragma once

#include "core/numerics/VectorsMatrices.h"

// Descriptive statistics on the range Lb..Ub of vectors.

/// Sorts X[Lb..Ub] ascending in place.
void QuickSort(TVector& X, int Lb, int Ub);
/// Sorts X[Lb..Ub] in place and returns its median.
double Median(TVector& X, int Lb, int Ub);
double VectorSum(const TVector& X, int Lb, int Ub);
double Mean(const TVector& X, int Lb, int Ub);
/// Sum of (X[i] - Ref)^2.
double SumSquaredDeviations(const TVector& X, int Lb, int Ub, double Ref);
/// Sum of (X[i] - Y[i])^2.
double SumSquaredDifferences(const TVector& X, const TVector& Y, int Lb, int Ub);
/// Sum of W[i] (X[i] - Ref)^2.
double WeightedSumSquaredDeviations(const TVector& X, const TVector& W, int Lb, int Ub, double Ref);
/// Sum of W[i] (X[i] - Y[i])^2.
double WeightedSumSquaredDifferences(const TVector& X, const TVector& Y, const TVector& W, int Lb, int Ub);
