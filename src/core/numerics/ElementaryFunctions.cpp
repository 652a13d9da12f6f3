/*
 * Evaluates elementary functions within the range of finite doubles and records trouble in the
 * NumericState instead of raising. The exponential and the logarithms clear MathErrorCode first,
 * the logarithms through checkedLog. The power functions share powerSpecialCase for a zero base
 * and for the exponents 0 and 1. They do not clear the code, so a caller that reads it afterwards
 * has to clear it beforehand.
 */
#include "core/numerics/ElementaryFunctions.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

int SignOf(double x)
{
    if (x > 0.0)
        return 1;
    if (x < 0.0)
        return -1;
    return SignOfZero;
}

// -0.0 passes the test B >= 0.0 and gives +|A|, unlike std::copysign; a NaN in B gives -|A|.
double CopySign(double A, double B)
{
    return B >= 0.0 ? std::fabs(A) : -std::fabs(A);
}

double MaxOf(double a, double b)
{
    return a > b ? a : b;
}

int MinOf(int a, int b)
{
    return a < b ? a : b;
}

void SwapValues(double& a, double& b)
{
    std::swap(a, b);
}

double CheckedExp(NumericState& st, double x)
{
    st.MathErrorCode = kMathOk;
    if (x < MinLog) {
        st.MathErrorCode = kMathUnderflow;
        return 0.0;
    }
    if (x > MaxLog) {
        st.MathErrorCode = kMathOverflow;
        return MaxNum;
    }
    return std::exp(x);
}

namespace {

double checkedLog(NumericState& st, double x, double (*log)(double))
{
    st.MathErrorCode = kMathOk;
    if (x > 0.0)
        return log(x);
    st.MathErrorCode = x == 0.0 ? kMathSingularity : kMathDomain;
    return -MaxNum;
}

// The special cases of b^e shared by both power functions.
std::optional<double> powerSpecialCase(NumericState& st, double b, double e)
{
    if (b != 0.0) {
        if (e == 0.0)
            return 1.0;
        if (e == 1.0)
            return b;
        return std::nullopt;
    }
    if (e == 0.0)
        return 1.0;
    if (e > 0.0)
        return 0.0;
    st.MathErrorCode = kMathSingularity;
    return MaxNum;
}

} // namespace

double CheckedLog10(NumericState& st, double x)
{
    return checkedLog(st, x, [](double v) { return std::log10(v); });
}

double CheckedLog2(NumericState& st, double x)
{
    return checkedLog(st, x, [](double v) { return std::log2(v); });
}

// For x = 2, n = 3 the base becomes 0.5 and invert true; the loop gives r = 0.5, then 0.125, and
// the reciprocal is 8. With n = -3 the two inversions cancel and 0.125 is returned directly.
double CheckedIntPower(NumericState& st, double x, int n)
{
    if (auto special = powerSpecialCase(st, x, n))
        return *special;
    // The product is formed with a base of magnitude at most 1, so it can only underflow.
    bool invert = n < 0;
    if (std::fabs(x) > 1.0) {
        x = 1.0 / x;
        invert = !invert;
    }
    double r = 1.0;
    // Widened before taking the magnitude, because that of the smallest int does not fit in an
    // int.
    long long m = std::llabs(static_cast<long long>(n));
    while (m > 0) {
        if (m % 2 == 1)
            r *= x;
        x *= x;
        m /= 2;
    }
    if (invert) {
        // Below MinNum the reciprocal would pass MaxNum, so it is not formed.
        if (std::fabs(r) < MinNum) {
            st.MathErrorCode = kMathOverflow;
            return SignOf(r) * MaxNum;
        }
        r = 1.0 / r;
    }
    return r;
}

double CheckedPower(NumericState& st, double Base, double Exponent)
{
    if (auto special = powerSpecialCase(st, Base, Exponent))
        return *special;
    // The range test comes first because converting a double outside the range of int is
    // undefined. This route also lets a negative base have an integral exponent, which the
    // logarithm below could not handle.
    if (std::fabs(Exponent) < 2147483647.0 && Exponent == std::trunc(Exponent))
        return CheckedIntPower(st, Base, static_cast<int>(Exponent));
    if (Base <= 0.0) {
        st.MathErrorCode = kMathDomain;
        return 0.0;
    }
    const double y = Exponent * std::log(Base);
    if (y < MinLog) {
        st.MathErrorCode = kMathUnderflow;
        return 0.0;
    }
    if (y > MaxLog) {
        st.MathErrorCode = kMathOverflow;
        return MaxNum;
    }
    return std::exp(y);
}

double Hypotenuse(double A, double B)
{
    const double p = std::fabs(A);
    const double q = std::fabs(B);
    const double larger = p > q ? p : q;
    const double smaller = p > q ? q : p;
    if (larger == 0.0)
        return 0.0;
    // The ratio is at most 1, so its square cannot overflow. For 3 and 4 it is 0.75, and 4 *
    // sqrt(1.5625) = 5.
    const double ratio = smaller / larger;
    return larger * std::sqrt(1.0 + ratio * ratio);
}

double Hypotenuse(NumericState& st, double A, double B)
{
    st.MathErrorCode = kMathOk;
    return Hypotenuse(A, B);
}

std::string TrimSpaces(const std::string& s)
{
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    std::size_t begin = 0;
    while (begin < end && s[begin] == ' ')
        ++begin;
    return s.substr(begin, end - begin);
}
