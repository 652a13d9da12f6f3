#pragma once

#include "core/numerics/NumericState.h"

#include <cstdint>

// The library's pseudo-random generator: a pair of 16-bit multiply-with-carry generators, state of
// the copy. A fresh copy is seeded with SeedRandom(1802, 9373).

void SeedRandom(NumericState& st, int X0, int Y0);
/// The next output as a signed 32-bit integer.
std::int32_t RandomInteger(NumericState& st);
/// Uniform deviate in [0, 1).
double RandomUniform(NumericState& st);
/// Standard normal deviate (Box-Muller; the second deviate of each pair is kept for the next call).
double RandomGaussianStd(NumericState& st);
double RandomGaussian(NumericState& st, double Mu, double Sigma);
/// X := M + L u with u standard normal deviates u[Lb..Ub], L lower triangular.
void RandomMultinormal(NumericState& st, const TVector& M, const TMatrix& L, int Lb, int Ub, TVector& X);
/// X[i] := RandomGaussian(M[i], S[i]) in index order.
void RandomIndependentNormals(NumericState& st, const TVector& M, const TVector& S, int Lb, int Ub,
                              TVector& X);
