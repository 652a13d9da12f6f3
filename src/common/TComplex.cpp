/*
 * Holds the complex operations that need a divisor check or the math library. Each braced result
 * passes through the TComplex constructor, which flushes tiny parts to zero.
 */
#include "common/TComplex.h"

#include "common/Errors.h"

#include <cmath>

double TComplex::abs() const
{
    // hypot avoids the overflow that squaring large parts could cause.
    return std::hypot(re, im);
}

TComplex TComplex::inverse() const
{
    const double d = norm();
    if (d <= kDivisionLimit)
        throw ComplexDivisionByZero();
    return {re / d, -im / d};
}

TComplex operator/(TComplex a, TComplex b)
{
    // The limit applies to the squared modulus, so divisors of modulus up to 1e-6 are refused.
    const double d = b.norm();
    if (d <= TComplex::kDivisionLimit)
        throw ComplexDivisionByZero();
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

TComplex TComplex::sqrt() const
{
    if (im == 0.0) {
        // Also for -0.0: a negative real gives +i sqrt(|x|), never -i.
        if (re >= 0.0)
            return {std::sqrt(re), 0.0};
        return {0.0, std::sqrt(-re)};
    }
    const double m = abs();
    // Adding two non-negative terms avoids cancellation; the other part follows by division. For
    // 3+4i, m is 5 and r is 2, giving 2+i; for -3+4i the roles swap, giving 1+2i.
    const double r = std::sqrt(0.5 * (m + std::fabs(re)));
    if (re >= 0.0)
        return {r, im / (2.0 * r)};
    return {std::fabs(im) / (2.0 * r), std::copysign(r, im)};
}

TComplex TComplex::cos() const
{
    return {std::cos(re) * std::cosh(im), -std::sin(re) * std::sinh(im)};
}

TComplex TComplex::sin() const
{
    return {std::sin(re) * std::cosh(im), std::cos(re) * std::sinh(im)};
}
