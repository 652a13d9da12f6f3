/*
 * Every deviate here starts in RandomInteger, which advances the two multiply-with-carry streams
 * in st.random; the uniform, normal and multinormal functions build on it in turn. The order of
 * draws is part of the result, so an added or moved call changes the deviates that follow.
 * RandomGaussianStd also keeps state between calls, so two normals use up one pair of accepted
 * uniforms.
 */
#include "core/numerics/RandomGenerator.h"

#include <cmath>
#include <numbers>

void SeedRandom(NumericState& st, int X0, int Y0)
{
    st.random.x = static_cast<std::uint32_t>(X0);
    st.random.y = static_cast<std::uint32_t>(Y0);
    st.random.cx = 0;
    st.random.cy = 0;
}

std::int32_t RandomInteger(NumericState& st)
{
    RandomGeneratorState& r = st.random;
    // With x at most 65535 and the carry at most 17999, t peaks at 1179647999 and fits 32 bits.
    // After SeedRandom(1802, 9373), t = 32436000 splits into x = 61216 and carry 494.
    const std::uint32_t t = 18000u * r.x + r.cx;
    r.x = t & 65535u;
    r.cx = t >> 16;
    const std::uint32_t u = 30903u * r.y + r.cy;
    r.y = u & 65535u;
    r.cy = u >> 16;
    return static_cast<std::int32_t>((r.x << 16) + r.y);
}

double RandomUniform(NumericState& st)
{
    return (static_cast<double>(RandomInteger(st)) + 2147483648.0) / 4294967296.0;
}

double RandomGaussianStd(NumericState& st)
{
    RandomGeneratorState& r = st.random;
    if (r.deviateWaiting) {
        r.deviateWaiting = false;
        return r.savedDeviate;
    }
    double u1;
    // A uniform of exactly 0 is redrawn, since its logarithm would be infinite.
    do {
        u1 = RandomUniform(st);
    } while (u1 <= 0.0);
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double theta = 2.0 * std::numbers::pi * RandomUniform(st);
    r.savedDeviate = radius * std::sin(theta);
    r.deviateWaiting = true;
    return radius * std::cos(theta);
}

double RandomGaussian(NumericState& st, double Mu, double Sigma)
{
    return Mu + Sigma * RandomGaussianStd(st);
}

void RandomMultinormal(NumericState& st, const TVector& M, const TMatrix& L, int Lb, int Ub, TVector& X)
{
    TVector u;
    AllocVector(u, Ub);
    for (int i = Lb; i <= Ub; ++i)
        u[i] = RandomGaussianStd(st);
    for (int i = Lb; i <= Ub; ++i) {
        double sum = M[i];
        for (int j = Lb; j <= i; ++j)
            sum += L[i][j] * u[j];
        X[i] = sum;
    }
}

void RandomIndependentNormals(NumericState& st, const TVector& M, const TVector& S, int Lb, int Ub,
                              TVector& X)
{
    for (int i = Lb; i <= Ub; ++i)
        X[i] = RandomGaussian(st, M[i], S[i]);
}
