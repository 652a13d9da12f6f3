// The kernel's last step at every point at once. Built without contracting products into fused
// multiply-adds (see CMakeLists.txt), so each value equals the scalar stackEnd and pointQuantities
// bit for bit; every TComplex operation's parts are flushed as TComplex flushes them.

#include "core/vurazo/KernelMath.h"

#include <cmath>

namespace {

constexpr double kLimit = TComplex::kDivisionLimit;

// TComplex::flush in a form the vectorizer takes (the same value for every input, NaN included).
inline double fl(double v)
{
    return std::fabs(v) <= TComplex::kFlushLimit ? 0.0 : v;
}

} // namespace

SV_VECTOR_CLONES void stackEndPoints(int np, const double* __restrict prod, const double* __restrict xr,
                                     const double* __restrict xi, double* __restrict bc)
{
    const auto n = static_cast<std::size_t>(np);
    const double* __restrict q11r = prod;
    const double* __restrict q11i = prod + n;
    const double* __restrict q12r = prod + 2 * n;
    const double* __restrict q12i = prod + 3 * n;
    const double* __restrict q21r = prod + 4 * n;
    const double* __restrict q21i = prod + 5 * n;
    const double* __restrict q22r = prod + 6 * n;
    const double* __restrict q22i = prod + 7 * n;
    double* __restrict br = bc;
    double* __restrict bi = bc + n;
    double* __restrict cr = bc + 2 * n;
    double* __restrict ci = bc + 3 * n;
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        const double p11r = fl(q11r[j]), p11i = fl(q11i[j]), p12r = fl(q12r[j]), p12i = fl(q12i[j]);
        const double p21r = fl(q21r[j]), p21i = fl(q21i[j]), p22r = fl(q22r[j]), p22i = fl(q22i[j]);
        const double er = fl(xr[j]), ei = fl(xi[j]);
        const double t12r = fl(p12r * er - p12i * ei), t12i = fl(p12r * ei + p12i * er);
        br[j] = fl(p11r + t12r), bi[j] = fl(p11i + t12i);
        const double t22r = fl(p22r * er - p22i * ei), t22i = fl(p22r * ei + p22i * er);
        cr[j] = fl(p21r + t22r), ci[j] = fl(p21i + t22i);
    }
}

SV_VECTOR_CLONES void finishPoints(int np, const double* __restrict bc, const double* __restrict xr,
                                   const double* __restrict reX, const double* __restrict y0, bool wantTA,
                                   double* __restrict outR, double* __restrict outT, double* __restrict outA,
                                   double* __restrict yRe, double* __restrict needScalar)
{
    const auto n = static_cast<std::size_t>(np);
    const double* __restrict bcr = bc;
    const double* __restrict bci = bc + n;
    const double* __restrict ccr = bc + 2 * n;
    const double* __restrict cci = bc + 3 * n;
    // One point: Y = C / B (C where |B|^2 <= 1e-12), then R from (y0 - Y) / (y0 + Y) and, with T
    // and A, their common denominator |y0 B + C|^2.
#define SV_FINISH_COMMON                                                                                     \
    const double br = fl(bcr[j]), bi = fl(bci[j]), cr = fl(ccr[j]), ci = fl(cci[j]);                         \
    const double bn = br * br + bi * bi;                                                                     \
    const bool divide = bn > kLimit;                                                                         \
    const double yr = divide ? fl((cr * br + ci * bi) / bn) : cr;                                            \
    const double yi = divide ? fl((ci * br - cr * bi) / bn) : ci;                                            \
    const double t0 = fl(y0[j]);                                                                             \
    const double nr = fl(t0 - yr), ni = fl(0.0 - yi);                                                        \
    const double dr = fl(t0 + yr), di = fl(0.0 + yi);                                                        \
    const double d = dr * dr + di * di;                                                                      \
    const double rr = fl((nr * dr + ni * di) / d), ri = fl((ni * dr - nr * di) / d);                         \
    outR[j] = std::fabs(fl(rr * rr - ri * -ri));                                                             \
    yRe[j] = yr;
    if (!wantTA) {
#pragma omp simd
        for (int j = 0; j < np; ++j) {
            SV_FINISH_COMMON
            needScalar[j] = d > kLimit ? 0.0 : 1.0;
        }
        return;
    }
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        SV_FINISH_COMMON
        const double er = fl(xr[j]);
        const double twr = fl(t0 * br - 0.0 * bi), twi = fl(t0 * bi + 0.0 * br);
        const double wr = fl(twr + cr), wi = fl(twi + ci);
        const double den = std::fabs(fl(wr * wr - wi * -wi));
        outT[j] = 4.0 * y0[j] * reX[j] / den;
        const double gr = fl(br * cr - bi * -ci);
        outA[j] = 4.0 * y0[j] * std::fabs(fl(gr - er)) / den;
        needScalar[j] =
            (d > kLimit ? 0.0 : 1.0) + (den != 0.0 ? 0.0 : 1.0); // a sum: one select each vectorizes
    }
#undef SV_FINISH_COMMON
}
