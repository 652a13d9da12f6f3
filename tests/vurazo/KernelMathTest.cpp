#include "core/vurazo/KernelMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

// The vectorized sine, cosine, sinh and cosh against the library: both signs, quadrant edges,
// the switch between sinh's series and exponential at 0.5, up to the ranges the kernels use.
TEST(KernelMath, VectorTrigonometryMatchesTheLibrary)
{
    std::vector<double> x;
    for (int q = -40; q <= 40; ++q)
        for (const double off : {-1e-9, 0.0, 1e-9, 0.3, 0.7853981633974483})
            x.push_back(q * std::numbers::pi / 2 + off);
    for (const double v : {0.0, -0.0, 1e-300, 2.5, -7.25, 123.456, -4321.5, 9.9e4})
        x.push_back(v);
    const int n = static_cast<int>(x.size());
    std::vector<double> sn(n), cs(n);
    sinCosArray(n, x.data(), sn.data(), cs.data());
    for (int j = 0; j < n; ++j) {
        // The argument's own rounding moves the result by up to |x| ulp(1).
        const double tol = 4e-16 * std::fmax(1.0, std::fabs(x[j]) * 1e-3);
        EXPECT_NEAR(sn[j], std::sin(x[j]), tol) << x[j];
        EXPECT_NEAR(cs[j], std::cos(x[j]), tol) << x[j];
    }

    std::vector<double> y;
    for (const double v : {0.0, 1e-12, 1e-4, 0.1, 0.4999999, 0.5, 0.5000001, 1.0, 3.3, 8.0, 14.99})
        for (const double sign : {1.0, -1.0})
            y.push_back(sign * v);
    const int m = static_cast<int>(y.size());
    std::vector<double> sh(m), ch(m);
    sinhCoshArray(m, y.data(), sh.data(), ch.data());
    for (int j = 0; j < m; ++j) {
        EXPECT_NEAR(sh[j], std::sinh(y[j]), 4e-16 * std::fabs(std::sinh(y[j]))) << y[j];
        EXPECT_NEAR(ch[j], std::cosh(y[j]), 4e-16 * std::cosh(y[j])) << y[j];
    }
}

// The product by a power of two made from its bits gives ldexp's bits: exact scalings, results
// rounded into the subnormal range, overflow, the powers outside the normal range, zeros, NaN.
TEST(KernelMath, PowerOfTwoScalingGivesLdexpsBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1.0, -3.7e12, 1.2345678901234567e300, 5e-300, -6.0221e-200, 0.0, -0.0,
                             4.9e-324, inf, std::numeric_limits<double>::quiet_NaN()};
    const int powers[] = {0, 1, -1, 52, -60, 1000, -1000, 1022, -1022, 1023, -1023, -1074, 1100, -1100};
    for (const double x : values)
        for (const int e : powers)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(timesPowerOfTwo(x, e)), std::bit_cast<std::uint64_t>(std::ldexp(x, e)))
                << x << " x 2^" << e;
}
