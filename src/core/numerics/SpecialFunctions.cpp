/*
 * Gamma, log gamma, the regularized incomplete beta integral and the upper tail of the F
 * distribution built on it. Each public function picks a formula by the size of its argument,
 * because none of them is accurate or free of overflow everywhere. Trouble is reported in
 * st.MathErrorCode beside a substitute return value. The public functions reset that code on
 * entry, so IncompleteBeta, which calls the gamma functions, has to set its own convergence error
 * after those calls.
 */
#include "core/numerics/SpecialFunctions.h"

#include "core/numerics/ElementaryFunctions.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double kSqrtTwoPi = 2.50662827463100050242;
constexpr double kLnSqrtTwoPi = 0.9189385332046727;
constexpr double kLnPi = 1.1447298858494002;
constexpr double kPi = std::numbers::pi;
// Within this distance of the pole at 0 the series for 1/gamma takes over from the recurrence,
// which would divide by a tiny number.
constexpr double kSmallArgument = 0.03125;

// Coefficients of the asymptotic series 1 + w P(w), w = 1/x, of gamma(x) / Stirling(x).
constexpr std::array<double, 9> kStirlingCorrection = {432261921612371.0 / 514904800886784000.0,
                                                       -4483131259.0 / 86684309913600.0,
                                                       -534703531.0 / 902961561600.0,
                                                       5246819.0 / 75246796800.0,
                                                       163879.0 / 209018880.0,
                                                       -571.0 / 2488320.0,
                                                       -139.0 / 51840.0,
                                                       1.0 / 288.0,
                                                       1.0 / 12.0};

// Taylor series of 1/gamma(x) = x P(x) near 0, and the same in |x| for negative x.
constexpr std::array<double, 9> kSmallPositive = {
    -0.0011651675918591, 0.0072189432466630, -0.0096219715278770,
    -0.0421977345555443, 0.1665386113822915, -0.0420026350340952,
    -0.6558780715202538, 0.5772156649015329, 1.0};
constexpr std::array<double, 9> kSmallNegative = {
    0.0011651675918591,  0.0072189432466630,  0.0096219715278770,
    -0.0421977345555443, -0.1665386113822915, -0.0420026350340952,
    0.6558780715202538,  0.5772156649015329,  -1.0};

// Correction P(1/x^2)/x of the logarithmic Stirling formula.
constexpr std::array<double, 7> kLogStirling = {1.0 / 156.0,  -691.0 / 360360.0, 1.0 / 1188.0, -1.0 / 1680.0,
                                                1.0 / 1260.0, -1.0 / 360.0,      1.0 / 12.0};

// gamma(x + 2) = N(x) / D(x) on 0 <= x < 1.
constexpr std::array<double, 7> kGammaNumerator = {1.60119522476751861407e-4, 1.19135147006586384913e-3,
                                                   1.04213797561761569935e-2, 4.76367800457137231464e-2,
                                                   2.07448227648435975150e-1, 4.94214826801497100753e-1,
                                                   9.99999999999999996796e-1};
constexpr std::array<double, 8> kGammaDenominator = {-2.31581873324120129819e-5, 5.39605580493303397842e-4,
                                                     -4.45641913851797240494e-3, 1.18139785222060435552e-2,
                                                     3.58236398605498653373e-2,  -2.34591795718243348568e-1,
                                                     7.14304917030273074085e-2,  1.00000000000000000320e0};

// ln gamma(x + 2) = x N(x) / D(x) on 0 <= x < 1; D has an implied leading coefficient 1.
constexpr std::array<double, 6> kLogGammaNumerator = {-1.37825152569120859100e3, -3.88016315134637840924e4,
                                                      -3.31612992738871184744e5, -1.16237097492762307383e6,
                                                      -1.72173700820839662146e6, -8.53555664245765465627e5};
constexpr std::array<double, 6> kLogGammaDenominator = {-3.51815701436523470549e2, -1.70642106651881159223e4,
                                                        -2.20528590553854454839e5, -1.13933444367982507207e6,
                                                        -2.53252307177582951285e6, -2.01889141433532773231e6};

// Coefficients run from the highest power down to the constant, so the order of the tables above
// must be kept.
template <std::size_t N> double horner(const std::array<double, N>& c, double x)
{
    double r = c[0];
    for (std::size_t i = 1; i < N; ++i)
        r = r * x + c[i];
    return r;
}

// Evaluates a polynomial of degree N from N coefficients, the leading 1 not being stored in the
// table.
template <std::size_t N> double hornerLeadingOne(const std::array<double, N>& c, double x)
{
    double r = x + c[0];
    for (std::size_t i = 1; i < N; ++i)
        r = r * x + c[i];
    return r;
}

// -1 when the integer part of |x| is even (x <= 0), +1 otherwise.
double signOfGamma(double x)
{
    // Gamma changes sign at each pole: -0.5 has integer part 0 and gives -1, -1.5 has integer part
    // 1 and gives +1.
    if (x > 0.0)
        return 1.0;
    return std::fmod(std::floor(std::fabs(x)), 2.0) == 0.0 ? -1.0 : 1.0;
}

bool isPole(double x)
{
    return x == 0.0 || (x < 0.0 && x == std::trunc(x));
}

// Meant for large arguments; GammaFunction uses it only beyond 13 in size. For x above 1024 the
// powers of 1/x shrink so fast that a shorter series is enough.
double stirling(double x)
{
    const double w = 1.0 / x;
    double c;
    if (x > 1024.0)
        c = 1.0 +
            w * (((((6.972813758365857e-05 * w + 0.0007840392217200666) * w - 0.00022947209362139917) * w -
                   0.0026813271604938273) *
                      w +
                  0.003472222222222222) *
                     w +
                 0.08333333333333333);
    else
        c = 1.0 + w * horner(kStirlingCorrection, w);
    // The power and the exponential share one exponent, because x^(x - 0.5) alone can overflow
    // where the product with e^-x still fits.
    return kSqrtTwoPi * std::exp((x - 0.5) * std::log(x) - x) * c;
}

double logStirling(double x)
{
    double r = (x - 0.5) * std::log(x) - x + kLnSqrtTwoPi;
    // Beyond 1e10 the correction, about 1 / (12 x), is far below the last digit of a sum that is
    // already above 1e11.
    if (x <= 1e10)
        r += horner(kLogStirling, 1.0 / (x * x)) / x;
    return r;
}

// Reduction of |x| <= 13 towards [2, 3] by the recurrence; z collects the factors.
struct Reduced
{
    double x;
    // Invariant: gamma of the original argument equals z times gamma(x).
    double z;
};

// Steps down with gamma(x) = (x - 1) gamma(x - 1) and up with gamma(x) = gamma(x + 1) / x, leaving
// x in [-1/32, 3). For 4.5 the factors 3.5 and 2.5 give z = 8.75 and x = 2.5. Callers raise a
// result between 1/32 and 2 further themselves.
Reduced reduceArgument(double x)
{
    double z = 1.0;
    while (x >= 3.0) {
        x -= 1.0;
        z *= x;
    }
    while (x < -kSmallArgument) {
        z /= x;
        x += 1.0;
    }
    return {x, z};
}

// The sign of a negative x is carried by the coefficients of kSmallNegative, so u can be the
// absolute value. x must not be 0, because u is a divisor.
double smallArgumentGamma(double z, double x)
{
    const double u = std::fabs(x);
    const double p = x < 0.0 ? horner(kSmallNegative, u) : horner(kSmallPositive, u);
    return z / (u * p);
}

} // namespace

// Up to 13 in size the argument is reduced by the recurrence and finished with a rational function
// or the small-argument series. Larger positive values use Stirling's formula, and larger negative
// ones the reflection formula.
double GammaFunction(NumericState& st, double x)
{
    st.MathErrorCode = kMathOk;
    const double s = signOfGamma(x);
    if (isPole(x)) {
        st.MathErrorCode = kMathSingularity;
        return s * MaxNum;
    }
    if (x > MaxGammaArgument) {
        st.MathErrorCode = kMathOverflow;
        return MaxNum;
    }
    if (std::fabs(x) <= 13.0) {
        auto [y, z] = reduceArgument(x);
        if (y <= kSmallArgument) {
            if (y == 0.0) {
                st.MathErrorCode = kMathSingularity;
                return MaxNum;
            }
            return smallArgumentGamma(z, y);
        }
        while (y < 2.0) {
            z /= y;
            y += 1.0;
        }
        // Since gamma(2) = 1, z is already the result. Small integers thus skip the rational
        // approximation: x = 5 collects 4 * 3 * 2 = 24.
        if (y == 2.0)
            return z;
        y -= 2.0;
        return z * horner(kGammaNumerator, y) / horner(kGammaDenominator, y);
    }
    if (x > 13.0)
        return stirling(x);
    // Reflection: |gamma(-q)| = pi / (q |sin(pi q)| gamma(q)), with the sign supplied by s.
    const double q = std::fabs(x);
    // The sine depends only on the distance to the nearest integer. Reducing q first keeps it
    // accurate: 13.7 becomes -0.3, and the absolute value below drops the sign.
    double f = q - std::floor(q);
    if (f > 0.5)
        f -= 1.0;
    const double m = q * std::fabs(std::sin(kPi * f)) * stirling(q);
    // Tested before dividing, since pi / m would exceed MaxNum for an m this small, as happens
    // close to a pole.
    if (m <= kPi / MaxNum) {
        st.MathErrorCode = kMathOverflow;
        return s * MaxNum;
    }
    return s * kPi / m;
}

// Returns the logarithm of the absolute value, so the sign of gamma at negative x is lost.
// Arguments from -34 up to 13 go through the same reduction as in GammaFunction; the rest use the
// logarithmic Stirling formula, with reflection below -34.
double LogGamma(NumericState& st, double x)
{
    st.MathErrorCode = kMathOk;
    if (isPole(x)) {
        st.MathErrorCode = kMathSingularity;
        return MaxNum;
    }
    if (x > MaxLogGammaArgument) {
        st.MathErrorCode = kMathOverflow;
        return MaxNum;
    }
    if (x > 34.0)
        return logStirling(x);
    if (x < -34.0) {
        const double q = -x;
        double f = q - std::trunc(q);
        // Folds the fraction into 0..0.5 as the distance to the nearest integer, so the sine is
        // not negative and its logarithm exists.
        if (f > 0.5)
            f = std::trunc(q) + 1.0 - q;
        const double z = q * std::sin(kPi * f);
        if (z == 0.0) {
            st.MathErrorCode = kMathOverflow;
            return signOfGamma(x) * MaxNum;
        }
        // Logarithm of the reflection formula. Working with logarithms throughout keeps gamma(q)
        // from overflowing for large q.
        return kLnPi - std::log(z) - logStirling(q);
    }
    if (x < 13.0) {
        auto [y, z] = reduceArgument(x);
        if (y <= kSmallArgument)
            return std::log(std::fabs(smallArgumentGamma(z, y)));
        while (y < 2.0) {
            z /= y;
            y += 1.0;
        }
        if (y == 2.0)
            return std::log(std::fabs(z));
        y -= 2.0;
        return y * horner(kLogGammaNumerator, y) / hornerLeadingOne(kLogGammaDenominator, y) +
               std::log(std::fabs(z));
    }
    return logStirling(x);
}

namespace {

// Rescaling limits for the continued fraction. Both are powers of two, so multiplying by them
// changes only the exponent and adds no rounding error.
constexpr double kBig = 0x1p63;
constexpr double kBigInverse = 0x1p-63;
constexpr int kMaxFractionPairs = 401;

struct Fraction
{
    double value;
    // False when the pair limit was reached; value then holds the last approximation.
    bool converged;
};

// Continued fraction 1/(1 + d1/(1 + d2/(1 + ...))) whose terms come in pairs (d_odd, d_even) of m.
template <typename Terms> Fraction continuedFraction(Terms terms)
{
    // Numerators p and denominators q of successive approximations, each formed as the last one
    // plus d times the one before. The start values stand for the fraction 1; after one pair the
    // ratio is (1 + d2) / (1 + d1 + d2).
    double pkm2 = 0.0, pkm1 = 1.0, qkm2 = 1.0, qkm1 = 1.0;
    double previous = 1.0;
    const double threshold = 3.0 * MachineEpsilon;
    for (int m = 0; m < kMaxFractionPairs; ++m) {
        auto [d1, d2] = terms(static_cast<double>(m));
        double pk = pkm1 + d1 * pkm2;
        double qk = qkm1 + d1 * qkm2;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        pk = pkm1 + d2 * pkm2;
        qk = qkm1 + d2 * qkm2;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        double r = previous;
        if (qk != 0.0)
            r = pk / qk;
        if (r != 0.0) {
            const double change = std::fabs((previous - r) / r);
            previous = r;
            if (change < threshold)
                return {r, true};
        }
        // Only the ratio p / q matters, so all four terms are scaled together before they can
        // overflow, and likewise below before they underflow.
        if (std::fabs(qk) + std::fabs(pk) > kBig) {
            pkm2 *= kBigInverse;
            pkm1 *= kBigInverse;
            qkm2 *= kBigInverse;
            qkm1 *= kBigInverse;
        }
        if (std::fabs(qk) < kBigInverse || std::fabs(pk) < kBigInverse) {
            pkm2 *= kBig;
            pkm1 *= kBig;
            qkm2 *= kBig;
            qkm1 *= kBig;
        }
    }
    return {previous, false};
}

// Expansion in x itself; IncompleteBeta selects it when x * (a + b - 2) < a - 1.
Fraction firstFraction(double a, double b, double x)
{
    return continuedFraction([=](double m) {
        const double d1 = -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
        const double d2 = (m + 1) * (b - m - 1) * x / ((a + 2 * m + 1) * (a + 2 * m + 2));
        return std::pair{d1, d2};
    });
}

Fraction secondFraction(double a, double b, double x)
{
    // Expansion in x / (1 - x), so x must be below 1. The caller still has to divide the result by
    // 1 - x.
    const double z = x / (1.0 - x);
    return continuedFraction([=](double m) {
        const double d1 = -(a + m) * (b - 1 - m) * z / ((a + 2 * m) * (a + 2 * m + 1));
        const double d2 = (m + 1) * (a + b + m) * z / ((a + 2 * m + 1) * (a + 2 * m + 2));
        return std::pair{d1, d2};
    });
}

// Sums 1/a plus the terms (1 - b)(2 - b)...(n - b) x^n / (n! (a + n)), then multiplies by x^a and
// the gamma ratio of the beta function. For a whole number b a factor becomes 0 and the series
// ends by itself.
double powerSeries(NumericState& st, double a, double b, double x)
{
    const double ai = 1.0 / a;
    double u = (1.0 - b) * x;
    double v = u / (a + 1.0);
    const double t1 = v;
    double t = u;
    double n = 2.0;
    double sum = 0.0;
    // The cutoff is relative to the leading term 1/a.
    const double limit = MachineEpsilon * ai;
    while (std::fabs(v) > limit) {
        u = (n - b) * x / n;
        t *= u;
        v = t / (a + n);
        sum += v;
        n += 1.0;
    }
    // The two leading terms are added last, so the small ones are summed first and lose less to
    // rounding.
    sum += t1;
    sum += ai;
    const double logPower = a * std::log(x);
    // The direct product is used only while gamma(a + b) and x^a stay in range; otherwise the
    // factors are combined as logarithms, and a result below the smallest exponent becomes 0.
    if (a + b < MaxGammaArgument && std::fabs(logPower) < MaxLog) {
        const double ratio = GammaFunction(st, a + b) / (GammaFunction(st, a) * GammaFunction(st, b));
        return sum * ratio * CheckedPower(st, x, a);
    }
    const double y = logPower + LogGamma(st, a + b) - LogGamma(st, a) - LogGamma(st, b) + std::log(sum);
    return y < MinLog ? 0.0 : std::exp(y);
}

} // namespace

// Takes the power series for small b * x and a continued fraction otherwise, on whichever side of
// the distribution converges well. Invalid arguments set the domain code and return the nearer end
// value, 0 or 1.
double IncompleteBeta(NumericState& st, double a, double b, double x)
{
    st.MathErrorCode = kMathOk;
    if (a <= 0.0 || b <= 0.0 || x < 0.0) {
        st.MathErrorCode = kMathDomain;
        return 0.0;
    }
    if (x > 1.0) {
        st.MathErrorCode = kMathDomain;
        return 1.0;
    }
    if (x == 0.0 || x == 1.0)
        return x;
    if (b * x <= 1.0 && x <= 0.95)
        return powerSeries(st, a, b, x);

    bool exchanged = false;
    // Above the mean a / (a + b) it computes the complement with a and b exchanged. For a = 2, b =
    // 6, x = 0.5 the mean is 0.25, so the series is evaluated for (6, 2, 0.5), gives 0.0625, and
    // the result is 0.9375.
    if (x > a / (a + b)) {
        std::swap(a, b);
        x = 1.0 - x;
        exchanged = true;
    }
    double t;
    bool converged = true;
    if (exchanged && b * x <= 1.0 && x <= 0.95) {
        t = powerSeries(st, a, b, x);
    } else {
        const double xc = 1.0 - x;
        // The sign of y picks the expansion suited to x. For a = 5, b = 3, x = 0.4 it is 2.4 - 4 =
        // -1.6, so the first fraction is used.
        const double y = x * (a + b - 2.0) - (a - 1.0);
        Fraction w = y < 0.0 ? firstFraction(a, b, x) : secondFraction(a, b, x);
        if (y >= 0.0)
            w.value /= xc;
        converged = w.converged;
        const double logA = a * std::log(x);
        const double logB = b * std::log(xc);
        // Same choice as in powerSeries, with the power of 1 - x as a further factor that must
        // stay in range.
        if (a + b < MaxGammaArgument && std::fabs(logA) < MaxLog && std::fabs(logB) < MaxLog) {
            t = CheckedPower(st, xc, b) * CheckedPower(st, x, a) / a * w.value;
            t *= GammaFunction(st, a + b) / (GammaFunction(st, a) * GammaFunction(st, b));
        } else {
            const double sum =
                logA + logB + LogGamma(st, a + b) - LogGamma(st, a) - LogGamma(st, b) + std::log(w.value / a);
            t = sum < MinLog ? 0.0 : std::exp(sum);
        }
    }
    // Undoes the exchange. A complement at or below the machine epsilon gives 1 - epsilon, so this
    // path stays just under 1.
    if (exchanged)
        t = t <= MachineEpsilon ? 1.0 - MachineEpsilon : 1.0 - t;
    // Set at the end because the gamma calls above reset MathErrorCode. The last approximation is
    // still returned.
    if (!converged)
        st.MathErrorCode = kMathNoConvergence;
    return t;
}

// Maps the tail onto the beta integral at Nu2 / (Nu2 + Nu1 * F). Nu1 = 2, Nu2 = 8, F = 4 gives x =
// 0.5 with a = 4, b = 1, hence 0.5^4 = 0.0625. F = 0 counts as a domain error here, so
// RegressionStatistics handles that case before calling.
double FUpperTail(NumericState& st, int Nu1, int Nu2, double F)
{
    st.MathErrorCode = kMathOk;
    if (Nu1 > 0 && Nu2 > 0 && F > 0.0)
        return IncompleteBeta(st, Nu2 / 2.0, Nu1 / 2.0, Nu2 / (Nu2 + Nu1 * F));
    st.MathErrorCode = kMathDomain;
    return 0.0;
}
