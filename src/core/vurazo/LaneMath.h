#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

// Sine and cosine, sinh and cosh as branch-free polynomials, written once over the lane type: a
// double (in the array loops the compiler vectorizes) or the vector of 4 or 8 doubles the carried
// kernel holds its points in. Both run the same operations, so a point gets the same bits in either.

// The vector helpers are always inlined into their callers: no vector crosses a call, so the ABI
// note on passing them does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define SV_LANE_INLINE __attribute__((always_inline)) inline

// 4 doubles in one AVX2 register (two SSE registers where AVX2 is missing), and the integers or
// masks of the same width; 8 of each in one AVX-512 register.
typedef double LaneVector __attribute__((vector_size(32)));
typedef long long LaneBits __attribute__((vector_size(32)));
typedef double LaneVector8 __attribute__((vector_size(64)));
typedef long long LaneBits8 __attribute__((vector_size(64)));
inline constexpr int kLaneVectorWidth = 4;

template <class T>
SV_LANE_INLINE T laneSplat(double x)
{
    if constexpr (std::is_same_v<T, double>)
        return x;
    else if constexpr (sizeof(T) == 32)
        return T{x, x, x, x};
    else
        return T{x, x, x, x, x, x, x, x};
}

SV_LANE_INLINE std::uint64_t laneBitsOf(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}
SV_LANE_INLINE LaneBits laneBitsOf(LaneVector x)
{
    return (LaneBits)x;
}
SV_LANE_INLINE LaneBits8 laneBitsOf(LaneVector8 x)
{
    return (LaneBits8)x;
}
SV_LANE_INLINE double laneFromBits(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}
SV_LANE_INLINE LaneVector laneFromBits(LaneBits b)
{
    return (LaneVector)b;
}
SV_LANE_INLINE LaneVector8 laneFromBits(LaneBits8 b)
{
    return (LaneVector8)b;
}
SV_LANE_INLINE double laneAbs(double x)
{
    return std::fabs(x);
}
SV_LANE_INLINE LaneVector laneAbs(LaneVector x)
{
    return x < 0.0 ? -x : x;
}
SV_LANE_INLINE LaneVector8 laneAbs(LaneVector8 x)
{
    return x < 0.0 ? -x : x;
}

// Sine and cosine of x, |x| < 1e5 (phase thicknesses of real layers stay far below; the callers
// take the library's for the rest): reduction by pi/2 in three parts (exact products for these
// arguments) and the minimax polynomials on [-pi/4, pi/4]; within a few ulp of the library.
template <class T>
SV_LANE_INLINE void laneSinCos(T x, T& sn, T& cs)
{
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_3 = 2.02226624871116645580e-21;
    constexpr double round = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer
    const T t = x * twoOverPi + round;
    const T k = t - round;
    const T r = ((x - k * pio2_1) - k * pio2_2) - k * pio2_3;
    const T z = r * r;
    const T ps = r + r * z *
                         (-1.66666666666666324348e-01 +
                          z * (8.33333333332248946124e-03 +
                               z * (-1.98412698298579493134e-04 +
                                    z * (2.75573137070700676789e-06 +
                                         z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const T pc = 1.0 - 0.5 * z +
                 z * z *
                     (4.16666666666666019037e-02 +
                      z * (-1.38888888888741095749e-03 +
                           z * (2.48015872894767294178e-05 +
                                z * (-2.75573143513906633035e-07 +
                                     z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    // Quadrant k mod 4 from the integer in t's low bits.
    const auto q = laneBitsOf(t) & 3;
    const auto odd = (q & 1) != 0;
    const T s0 = odd ? pc : ps;
    const T c0 = odd ? ps : pc;
    sn = (q & 2) != 0 ? -s0 : s0;
    cs = ((q + 1) & 2) != 0 ? -c0 : c0;
}

// sinh and cosh of v, |v| < 15: e^v from a reduction by ln 2 and a polynomial, sinh from its own
// series below |v| = 0.5 where e^v - e^-v would cancel; within a few ulp of the library.
template <class T>
SV_LANE_INLINE void laneSinhCosh(T v, T& sh, T& ch)
{
    constexpr double invLn2 = 1.44269504088896338700e+00;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: its low bits take an integer
    const T t = v * invLn2 + shifter;
    const T kf = t - shifter;
    const T r = (v - kf * ln2Hi) - kf * ln2Lo; // |r| <= ln 2 / 2
    // e^r by Horner on the Taylor series to r^13 / 13! (truncation below 1e-17).
    T p = laneSplat<T>(1.0 / 6227020800.0);
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^k from the integer in t's low bits (|k| <= 22 here).
    const auto bits = laneBitsOf(t);
    const T e = p * laneFromBits((bits + 1023) << 52);
    const T inv = 1.0 / e;
    const T v2 = v * v;
    // sinh v = v (1 + v^2 / 3! + ... + v^14 / 15!) for |v| < 0.5.
    T q = laneSplat<T>(1.0 / 1307674368000.0);
    q = q * v2 + 1.0 / 6227020800.0;
    q = q * v2 + 1.0 / 39916800.0;
    q = q * v2 + 1.0 / 362880.0;
    q = q * v2 + 1.0 / 5040.0;
    q = q * v2 + 1.0 / 120.0;
    q = q * v2 + 1.0 / 6.0;
    q = q * v2 + 1.0;
    const T series = v * q;
    sh = laneAbs(v) < 0.5 ? series : 0.5 * (e - inv);
    ch = 0.5 * (e + inv);
}

// A 2 x 2 complex matrix as the real and imaginary parts of its elements, over the lane type: a
// double, a vector of points, or S and P side by side.
template <class T>
struct LaneMatrix2
{
    T m11r, m11i, m12r, m12i, m21r, m21i, m22r, m22i;
};

// The product P M: every kernel's step of its running product, written once so that each forms
// the same bits.
template <class T>
SV_LANE_INLINE LaneMatrix2<T> laneProduct(const LaneMatrix2<T>& p, const LaneMatrix2<T>& m)
{
    return {p.m11r * m.m11r - p.m11i * m.m11i + p.m12r * m.m21r - p.m12i * m.m21i,
            p.m11r * m.m11i + p.m11i * m.m11r + p.m12r * m.m21i + p.m12i * m.m21r,
            p.m11r * m.m12r - p.m11i * m.m12i + p.m12r * m.m22r - p.m12i * m.m22i,
            p.m11r * m.m12i + p.m11i * m.m12r + p.m12r * m.m22i + p.m12i * m.m22r,
            p.m21r * m.m11r - p.m21i * m.m11i + p.m22r * m.m21r - p.m22i * m.m21i,
            p.m21r * m.m11i + p.m21i * m.m11r + p.m22r * m.m21i + p.m22i * m.m21r,
            p.m21r * m.m12r - p.m21i * m.m12i + p.m22r * m.m22r - p.m22i * m.m22i,
            p.m21r * m.m12i + p.m21i * m.m12r + p.m22r * m.m22i + p.m22i * m.m22r};
}

#pragma GCC diagnostic pop
