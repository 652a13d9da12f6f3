#pragma once

#include <cstdint>
#include <vector>

// Arrays of the numerical library. Every routine takes explicit inclusive bounds and writes into
// arrays that the caller passes by reference, so the caller's elements are read and written in place.
using TVector = std::vector<double>;
using TIntVector = std::vector<std::int32_t>;
using TMatrix = std::vector<TVector>;

/// Sizes V to elements 0..Ub, all 0; a negative Ub releases V. Earlier contents are not kept.
void AllocVector(TVector& V, int Ub);
void AllocIntVector(TIntVector& V, int Ub);
/// Sizes A to rows 0..Ub1 of columns 0..Ub2, all 0; a negative bound releases A.
void AllocMatrix(TMatrix& A, int Ub1, int Ub2);

void SwapRows(int i, int j, TMatrix& A, int Lb, int Ub);
void SwapColumns(int i, int j, TMatrix& A, int Lb, int Ub);
void CopyVector(TVector& Dest, const TVector& Source, int Lb, int Ub);
void CopyMatrix(TMatrix& Dest, const TMatrix& Source, int Lb1, int Lb2, int Ub1, int Ub2);
void CopyVectorToColumn(TMatrix& Dest, const TVector& Source, int Lb, int Ub, int Col);
/// The largest of V[Lb..Ub] (the first one when several are equal).
double VectorMax(const TVector& V, int Lb, int Ub);
