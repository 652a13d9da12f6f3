#include "monitor/model/optical/LayerSignalModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// A denominator 1 + e c that comes this close to 0 is no layer's signal.
constexpr double kLargestE = 0.98;

// Solves the symmetric 3x3 system by Gaussian elimination with pivoting; false when singular.
bool solve3(std::array<std::array<double, 4>, 3> m, std::array<double, 3>& out)
{
    for (int c = 0; c < 3; ++c) {
        int p = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c]))
                p = r;
        if (!(std::abs(m[p][c]) > 1e-300))
            return false;
        std::swap(m[c], m[p]);
        for (int r = 0; r < 3; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][3] / m[i][i];
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// The largest |e| the model may have with `a`, its signal where c = 0.
double largestE(double a, SignalKind kind)
{
    if (kind == SignalKind::Any)
        return kLargestE;
    const double reflectance = std::clamp((kind == SignalKind::Reflectance ? a : 100.0 - a) / 100.0, 0.0, 1.0);
    return std::min(kLargestE, 2.0 * reflectance + 0.05);
}

// For fixed k and theta the model is linear in a, b and e once multiplied out:
// S = a + b c - e S c. Fits them and returns the squared residual of the model itself.
double residualFor(const std::vector<ModelSample>& samples, double k, double theta, SignalKind kind,
                   double largestPole, LayerSignalModel& out)
{
    std::array<std::array<double, 4>, 3> m{};
    for (const ModelSample& s : samples) {
        const double c = std::cos(k * s.x - theta);
        const std::array<double, 3> row{1.0, c, -s.signal * c};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += s.weight * row[i] * row[j];
            m[i][3] += s.weight * row[i] * s.signal;
        }
    }
    std::array<double, 3> p{};
    if (!solve3(m, p) || std::abs(p[2]) > std::min(largestE(p[0], kind), largestPole))
        return std::numeric_limits<double>::infinity();
    out = {p[0], p[1], p[2], k, theta};
    double sum = 0.0;
    for (const ModelSample& s : samples) {
        const double d = out.value(s.x) - s.signal;
        sum += s.weight * d * d;
    }
    return sum;
}

// Golden-section search of f over [lo, hi] for its smallest value.
template <class F>
double goldenMinimum(F&& f, double lo, double hi, int iterations)
{
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < iterations; ++i) {
        if (fc < fd) {
            hi = d;
            d = c;
            fd = fc;
            c = hi - g * (hi - lo);
            fc = f(c);
        } else {
            lo = c;
            c = d;
            fc = fd;
            d = lo + g * (hi - lo);
            fd = f(d);
        }
    }
    return 0.5 * (lo + hi);
}

// The best phase for k: a grid over half a period (theta + pi is the same model with b and e of the
// other sign), refined around its best point.
double bestForK(const std::vector<ModelSample>& samples, double k, SignalKind kind, double largestPole,
                LayerSignalModel& out)
{
    constexpr int kSteps = 24;
    constexpr double step = kPi / kSteps;
    LayerSignalModel scratch;
    double best = std::numeric_limits<double>::infinity(), bestTheta = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double r = residualFor(samples, k, i * step, kind, largestPole, scratch);
        if (r < best) {
            best = r;
            bestTheta = i * step;
        }
    }
    if (!std::isfinite(best))
        return best;
    const double theta = goldenMinimum(
        [&](double t) { return residualFor(samples, k, t, kind, largestPole, scratch); }, bestTheta - step,
        bestTheta + step, 28);
    // The refinement searches a residual that need not have one minimum there (and is unbounded
    // where the pole leaves its bound): it never ends worse than the grid's best.
    const double refined = residualFor(samples, k, theta, kind, largestPole, out);
    return refined <= best ? refined : residualFor(samples, k, bestTheta, kind, largestPole, out);
}

} // namespace

double LayerSignalModel::value(double x) const
{
    const double c = std::cos(k * x - theta);
    return (a + b * c) / (1.0 + e * c);
}

double LayerSignalModel::slope(double x) const
{
    const double u = k * x - theta;
    const double c = std::cos(u);
    const double d = 1.0 + e * c;
    // dS/dc times dc/dx.
    return (b - a * e) / (d * d) * (-k * std::sin(u));
}

double LayerSignalModel::curvature(double x) const
{
    const double u = k * x - theta;
    const double c = std::cos(u), s = std::sin(u);
    const double d = 1.0 + e * c;
    const double q = b - a * e;
    // d/dx of q (-k sin u) / d^2.
    return q * (-k * k * c) / (d * d) + q * (-k * s) * (2.0 * e * k * s) / (d * d * d);
}

bool fitLayerSignalModel(const std::vector<ModelSample>& samples, double nominalK, double kSpread,
                         LayerSignalModel& model, SignalKind kind, double largestPole)
{
    if (samples.size() < 6 || !(nominalK > 0.0) || !std::isfinite(nominalK))
        return false;
    const double lo = nominalK * (1.0 - kSpread), hi = nominalK * (1.0 + kSpread);
    constexpr int kSteps = 8;
    const double step = (hi - lo) / kSteps;
    LayerSignalModel scratch;
    double best = std::numeric_limits<double>::infinity(), bestK = nominalK;
    for (int i = 0; i <= kSteps; ++i) {
        const double r = bestForK(samples, lo + i * step, kind, largestPole, scratch);
        if (r < best) {
            best = r;
            bestK = lo + i * step;
        }
    }
    if (!std::isfinite(best))
        return false;
    const double k = goldenMinimum([&](double kk) { return bestForK(samples, kk, kind, largestPole, scratch); },
                                   std::max(lo, bestK - step), std::min(hi, bestK + step), 20);
    LayerSignalModel fitted;
    // Likewise, the period found is the grid's best where the refinement came out worse.
    if (!(bestForK(samples, k, kind, largestPole, fitted) <= best) &&
        !std::isfinite(bestForK(samples, bestK, kind, largestPole, fitted)))
        return false;
    model = fitted;
    return true;
}

double extremumSpread(const LayerSignalModel& model, const std::vector<ModelSample>& readings, double noiseSigma,
                      double atKA, bool periodFixed)
{
    // The normal matrix of a, b, e, theta (and k) from the model's derivatives at each reading.
    constexpr std::size_t kMost = 5;
    const std::size_t n = periodFixed ? 4 : 5;
    std::array<std::array<double, 2 * kMost>, kMost> m{};
    for (const ModelSample& s : readings) {
        const double u = model.k * s.x - model.theta;
        const double c = std::cos(u);
        const double d = 1.0 + model.e * c;
        const double byPhase = (model.b - model.a * model.e) / (d * d) * -std::sin(u);
        const std::array<double, kMost> row{1.0 / d, c / d, -(model.a + model.b * c) * c / (d * d), -byPhase,
                                            s.x * byPhase};
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                m[i][j] += s.weight * row[i] * row[j];
    }
    // Its inverse by Gauss-Jordan elimination with pivoting, beside it.
    for (std::size_t i = 0; i < n; ++i)
        m[i][n + i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c]))
                p = r;
        if (!(std::abs(m[p][c]) > 1e-300))
            return std::numeric_limits<double>::infinity();
        std::swap(m[c], m[p]);
        const double pivot = m[c][c];
        for (std::size_t k = 0; k < 2 * n; ++k)
            m[c][k] /= pivot;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c];
            for (std::size_t k = 0; k < 2 * n; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    // The extremum's place (theta + j pi) / k moves by 1 / k with theta and by -x / k with k.
    const double byTheta = 1.0 / model.k, byK = -atKA / model.k;
    double variance = byTheta * byTheta * m[3][n + 3];
    if (!periodFixed)
        variance += 2.0 * byTheta * byK * m[3][n + 4] + byK * byK * m[4][n + 4];
    variance *= noiseSigma * noiseSigma;
    return std::isfinite(variance) && variance >= 0.0 ? std::sqrt(variance) : std::numeric_limits<double>::infinity();
}

double largestPoleOf(double n, double angleDeg)
{
    // The index's own error (the material's file against the film) moves the bound by about this.
    constexpr double kIndexSlack = 0.03;
    if (!(n > 1.0) || !std::isfinite(n))
        return 1.0;
    const double sinIn = std::sin(std::clamp(angleDeg, 0.0, 89.0) * kPi / 180.0);
    const double cosIn = std::sqrt(1.0 - sinIn * sinIn);
    const double cosFilm = std::sqrt(1.0 - sinIn * sinIn / (n * n));
    const double rs = std::abs((cosIn - n * cosFilm) / (cosIn + n * cosFilm));
    const double rp = std::abs((n * cosIn - cosFilm) / (n * cosIn + cosFilm));
    const double r = std::max(rs, rp);
    return std::min(1.0, 2.0 * r / (1.0 + r * r) + kIndexSlack);
}
