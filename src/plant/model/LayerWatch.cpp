/*
 * Follows the signal of one growing layer and derives its turning points and end figures. Each
 * addSample() tests the previous sample for a turn; the sample with index steps also triggers
 * refine(), which replaces or adds the last turn using a parabola's vertex. The caller then takes
 * the signals at tscWindowStarts() and passes them to finish(), which leaves the turning figures
 * out unless refine() succeeded. Samples must arrive in order on the even grid k * h, because turn
 * positions and fits are computed from the index, not from the thickness passed in.
 */
#include "plant/model/LayerWatch.h"

#include "common/NumberFormat.h"
#include "core/numerics/CurveFit.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kNavy = 0x000080;
constexpr unsigned kBlack = 0x000000;

struct Parabola
{
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
};

// The parabola through three samples (x from the layer start); nothing when it cannot be formed.
std::optional<Parabola> fitThree(const double* x, const double* y)
{
    // Three points and three coefficients make the curve pass through the samples; coef[0] is the
    // constant term and coef[2] the square term.
    double coef[3] = {0.0, 0.0, 0.0};
    double corr = 0.0;
    try {
        PolyFit(std::span<const double>(x, 3), std::span<const double>(y, 3), coef, corr, 3, 3);
    } catch (const PolyFitError&) {
        return std::nullopt;
    }
    return Parabola{coef[0], coef[1], coef[2]};
}

} // namespace

LayerWatch::LayerWatch(const Setup& setup) : m_setup(setup), m_h(setup.thicknessNm / setup.steps)
{
    m_samples.reserve(static_cast<std::size_t>(std::max(setup.steps, 0)) + 1);
}

double LayerWatch::quarterWavesAt(double thicknessNm) const
{
    return m_setup.quarterWaveNm > 0.0 ? thicknessNm / m_setup.quarterWaveNm : 0.0;
}

LayerWatch::SampleReport LayerWatch::addSample(double thicknessNm, double signal)
{
    SampleReport report;
    const int k = static_cast<int>(m_samples.size());
    m_samples.push_back({m_setup.startNm + thicknessNm, signal});
    m_lastThickness = thicknessNm;
    // A turn needs a neighbour on both sides, so the first test comes with the third sample and
    // judges the second; a turn is therefore reported one sample late.
    if (k > 1) {
        const int j = k - 1;
        if (turningKind(m_samples[j - 1].y, m_samples[j].y, signal) != 0) {
            m_turning.push_back({m_setup.startNm + j * m_h, m_samples[j].y});
            m_lastTurningIndex = j;
            report.turned = true;
            report.turning = m_turning.back();
        }
    }
    const double d = m_setup.thicknessNm;
    // Since h = d / steps, the second condition holds only with more than two steps; a shorter
    // grid is never refined and finish() gives it no turning figures.
    if (k == m_setup.steps && d > 2.0 * m_h) {
        refine();
        report.refined = m_refined;
    }
    return report;
}

void LayerWatch::refine()
{
    const std::vector<Point>& s = m_samples;
    const int n = static_cast<int>(s.size()) - 1;
    if (n < 2)
        return;
    const double h = m_h, d = m_setup.thicknessNm, layerStart = m_setup.startNm;
    const double windowStart = d - 2.0 * h;
    auto fitAt = [&](int first) {
        double x[3], y[3];
        for (int m = 0; m < 3; ++m) {
            x[m] = (first + m) * h;
            y[m] = s[first + m].y;
        }
        return fitThree(x, y);
    };
    bool lastIsMax = false;
    // The -1 marks that no vertex was found; a straight end (c2 = 0) keeps it and falls through to
    // the last detected turn.
    double vx = -1.0, vy = 0.0;
    const std::optional<Parabola> end = fitAt(n - 2);
    if (end && end->c2 != 0.0) {
        // The vertex lies at -c1 / (2 * c2) into the layer: c1 = 196 and c2 = -1 give u = 98, a
        // maximum because c2 is negative. layerStart is added only afterwards, as the fit runs on
        // layer thickness.
        const double u = -end->c1 / (2.0 * end->c2);
        vy = end->c2 * u * u + end->c1 * u + end->c0;
        vx = layerStart + u;
        lastIsMax = end->c2 < 0.0;
    }
    std::vector<Point>& tp = m_turning;
    // The signal turns at the layer's end when the vertex lies within two steps of it, before or
    // after: a layer ending a little short of its extremum ends on that turn, not on a level
    // taken at the peak.
    if (vx != -1.0 && layerStart + windowStart <= vx && vx <= layerStart + d + 2.0 * h) {
        // A detected point within two steps is the same turn.
        if (!tp.empty() && std::fabs(vx - tp.back().x) < d - windowStart)
            tp.pop_back();
        tp.push_back({vx, vy});
    } else if (!tp.empty()) {
        // The parabola from the last detected point on; a point detected at the second-last
        // sample has no two samples after it, so the fit takes the last three.
        const int first = std::min(m_lastTurningIndex, n - 2);
        const std::optional<Parabola> p = first >= 0 ? fitAt(first) : std::nullopt;
        // Leaving here keeps m_refined false, so the coarse turn stays in the list but finish()
        // reports no turning figures.
        if (!p || p->c2 == 0.0)
            return;
        const double u = -p->c1 / (2.0 * p->c2);
        tp.back() = {layerStart + u, p->c2 * u * u + p->c1 * u + p->c0};
        lastIsMax = p->c2 < 0.0;
    }
    // Also reached when the layer has no turn at all; finish() then reports zero cycles instead of
    // none.
    m_refined = true;
    m_lastIsMax = lastIsMax;
}

std::array<std::optional<double>, 3> LayerWatch::tscWindowStarts() const
{
    std::array<std::optional<double>, 3> out;
    const double d = m_setup.thicknessNm, rate = m_setup.rate;
    const bool hasRate = rate > 0.0;
    for (int w = 0; w < 3; ++w) {
        // The rate is in tenths of a nanometre per second, hence the division: rate 5 over 10 s is
        // 5 nm, so a 100 nm layer starts that window at 95 nm.
        const double delta = rate * m_setup.tscWindowSeconds[w] / 10.0;
        // Without a rate the window's thickness is unknown: no figure rather than a "tiny" one.
        if (hasRate && !(d < delta))
            out[w] = d - delta;
    }
    return out;
}

LayerWatch::Figures LayerWatch::finish(const std::array<std::optional<double>, 3>& signalsAtWindowStart) const
{
    Figures f;
    if (!m_samples.empty()) {
        f.startSignal = m_samples.front().y;
        f.endSignal = m_samples.back().y;
    }
    if (m_setup.quarterWaveNm > 0.0)
        f.quarterWaves = quarterWavesAt(m_lastThickness);
    if (m_refined) {
        std::vector<double> tp;
        for (const Point& p : m_turning)
            tp.push_back(p.y);
        f.turns = turnFigures(f.startSignal, f.endSignal, tp, m_lastIsMax);
        f.lastIsMax = m_lastIsMax;
    }
    for (int w = 0; w < 3; ++w)
        if (signalsAtWindowStart[w])
            f.tsc[w] = std::fabs(f.endSignal - *signalsAtWindowStart[w]);
    return f;
}

int LayerWatch::turningKind(double before, double middle, double after)
{
    if (middle > after && middle > before)
        return 1;
    if (middle < after && middle < before)
        return -1;
    return 0;
}

LayerWatch::TurnFigures LayerWatch::turnFigures(double s, double e, const std::vector<double>& tp, bool lastIsMax)
{
    TurnFigures f;
    const int n = static_cast<int>(tp.size());
    f.cycles = n;
    f.relativeColor = kNavy;
    if (n == 0) {
        f.tsv = std::fabs(e - s);
        return f;
    }
    if (n == 1) {
        (lastIsMax ? f.lastMax : f.lastMin) = tp[0];
        if (lastIsMax)
            f.relativeColor = kRed;
        // Relative is the way back from the turn as a share of the swing into it: start 20, turn
        // 80, end 65 give 15 / 60 = 25 %. A turn level with the start has no swing and leaves it
        // empty.
        if (tp[0] != s)
            f.relative = std::fabs((tp[0] - e) / (tp[0] - s)) * 100.0;
    } else {
        // With two or more turns their order tells the kind, and lastIsMax is not used: 30 then 80
        // ends on a maximum, and an end signal of 70 gives 10 / 50 = 20 %.
        const double pa = tp[n - 2], pb = tp[n - 1];
        f.lastMin = std::min(pa, pb);
        f.lastMax = std::max(pa, pb);
        if (pa < pb)
            f.relativeColor = kRed;
        // Equal last turning points leave no swing to relate the end to.
        if (pa != pb)
            f.relative = std::fabs((e - pb) / (pa - pb)) * 100.0;
    }
    // Must follow both branches, since it overrides red and navy; the limit matches the one below
    // which relativeText() writes "0.000".
    if (f.relative && *f.relative < 0.0005)
        f.relativeColor = kBlack;
    // The full spread counts the ends as well as the turns: start 20, end 65 and a turn at 80 give
    // 60.
    double lo = std::min(s, e), hi = std::max(s, e);
    for (double p : tp) {
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    f.tsv = hi - lo;
    return f;
}

int LayerWatch::samplingSteps(double d)
{
    // Upper bounds are inclusive, so exactly 50 nm gets 50 steps of 1 nm.
    if (d <= 50.0)
        return 50;
    if (d <= 100.0)
        return 76;
    if (d <= 200.0)
        return 100;
    if (d <= 400.0)
        return 120;
    if (d <= 800.0)
        return 140;
    return 160;
}

std::string LayerWatch::relativeText(double value)
{
    if (value < 0.0005)
        return formatNumber(value, "0.000");
    // Small values switch to exponent form because two decimals would lose them: 0.004 would read
    // "0.00" but is written as 4.00E-3.
    if (value < 0.01 || value >= 1000.0)
        return formatNumber(value, "0.00E+0");
    return formatNumber(value, "0.00");
}
