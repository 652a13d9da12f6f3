#include "monitor/model/optical/OpticalSignalFit.h"

#include "core/numerics/ModelFit.h"
#include "core/numerics/NumericState.h"
#include "core/numerics/VectorsMatrices.h"
#include "common/NumberFormat.h"
#include "monitor/model/MonitorState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// Rounds halves to even, as the run's other counts are rounded.
int roundCount(double v)
{
    if (!std::isfinite(v) || v < 0.0)
        return 0;
    return static_cast<int>(std::min(std::nearbyint(v), 1.0e6));
}

// Samples the crystal must have grown over before its rate sizes the window.
constexpr int kGrowthSamples = 4;
// The fewest samples the layer keeps for its window and its signal model (a quarter wave of a slow
// layer); a larger window setting keeps more.
constexpr std::size_t kKeptSamples = 2400;
// The signal model is fitted over the layer's last quarter wave of growth, once the layer has grown
// over this share of one; to no more than this many points (each the mean of the samples within
// its share of the growth, weighted by their number, so that every sample's reading counts), and
// the crystal's rate from the newest few.
constexpr double kModelSpanQuarterWaves = 1.0;
constexpr double kModelReadyQuarterWaves = 0.5;
constexpr std::size_t kModelSamples = 60;
constexpr std::size_t kModelFewestSamples = 7;
// A layer's model teaches its material's period only where it could be fitted by half a quarter
// wave: over fewer samples a quarter wave's curve cannot tell its period from its level, and a
// wrong period would move the crystal ends of the material's later layers.
constexpr double kLearningSamplesPerQuarterWave = kModelFewestSamples / kModelReadyQuarterWaves;
constexpr std::size_t kRateSamples = 8;
constexpr std::size_t kFewestRateSamples = 4;
// How far the quarter wave on the chip may differ from the run sheet's on the crystal (tooling and
// the crystal's calibration).
constexpr double kModelPeriodSpread = 0.15;
// ... and how far from the period earlier layers of the material found.
constexpr double kLearnedPeriodSpread = 0.005;
// The signal's swing is measured on averages of this many samples; the noise over the newest so
// many.
constexpr std::size_t kSwingAveraged = 5;
constexpr std::size_t kNoiseSamples = 40;
constexpr std::size_t kFewestNoiseSamples = 8;

} // namespace

bool fitQuadratic(const std::vector<double>& x, const std::vector<double>& y, int n,
                  std::array<double, 3>& coef, double& r2)
{
    if (n < 3 || static_cast<int>(x.size()) <= n || static_cast<int>(y.size()) <= n)
        return false;
    NumericState st;
    SetModel(st, 2, 0, TVector{2.0});
    const int first = FirstModelParam(st);
    const int last = LastModelParam(st);
    if (first != 0 || last != 2)
        return false;
    TVector theta, b, bmin, bmax, ycalc, s;
    TMatrix v;
    AllocVector(theta, LastVarianceParam(st));
    AllocVector(b, last);
    AllocVector(bmin, last);
    AllocVector(bmax, last);
    for (int i = first; i <= last; ++i) {
        bmin[static_cast<std::size_t>(i)] = -1000000;
        bmax[static_cast<std::size_t>(i)] = 1000000;
    }
    AllocMatrix(v, last, last);
    AllocVector(ycalc, n);
    AllocVector(s, n);
    RegressionTest test;
    const int code =
        RunModelFit(st, x, TMatrix{}, y, n, true, 500, 0.001, theta, b, bmin, bmax, v, ycalc, s, test);
    if (code != 0 || !std::isfinite(b[0]) || !std::isfinite(b[1]) || !std::isfinite(b[2]))
        return false;
    coef = {b[0], b[1], b[2]};
    r2 = test.RSquared;
    return true;
}

OpticalSignalFit::OpticalSignalFit(MonitorState& state, OpticalFitSettings settings)
    : m_state(state), m_settings(settings)
{
}

std::pair<int, int> OpticalSignalFit::windowSizes(const OpticalFitSettings& settings, int referenceCount,
                                                  double quarterWaves)
{
    // A layer without quarter waves has no window: nothing is fitted.
    if (!(quarterWaves > 0.0) || referenceCount <= 0)
        return {0, 0};
    return windowSizesFor(settings, static_cast<double>(referenceCount) / quarterWaves);
}

std::pair<int, int> OpticalSignalFit::windowSizesFor(const OpticalFitSettings& settings,
                                                     double samplesPerQuarterWave)
{
    if (!(samplesPerQuarterWave > 0.0))
        return {0, 0};
    int pdp = roundCount(settings.quarterWaveSegmentPercent * samplesPerQuarterWave / 100.0);
    int local = roundCount(samplesPerQuarterWave / 10.0);
    pdp = std::min(pdp, std::max(settings.maxPdp, 0));
    // The short fit needs three samples and can hold no more than the window.
    local = std::clamp(local, 3, std::max(pdp, 3));
    return {pdp, local};
}

void OpticalSignalFit::setWindowSizes(int pdp, int local)
{
    OpticalFitState& f = m_fit;
    const double interval = m_settings.intervalMs;
    f.PDPCount = pdp;
    f.OMLocalFitCount = local;
    f.PDPWindowMinutes = f.PDPCount * interval / 60000.0;
    f.OMLocalWindowMinutes = f.OMLocalFitCount * interval / 60000.0;
    f.OMFitSpanMinutes = f.PDPWindowMinutes + f.OMExtrapolationMinutes;
    f.window.assign(static_cast<std::size_t>(f.PDPCount) + 1, 0.0);
}

OpticalSample OpticalSignalFit::placedSample(double signal, const OpticalFitInputs& in,
                                             std::int64_t sinceLastSampleMs) const
{
    const OpticalFitState& f = m_fit;
    OpticalSample sample;
    sample.signal = signal;
    if (f.recentSamples.empty())
        return sample;
    const OpticalSample& last = f.recentSamples.back();
    // The signal stood still over a pause in sampling (STOP, a lost link): it counts as one interval.
    // A sample the job took late (a busy machine) is no pause, however late: its time counts.
    const double sinceLastMs = static_cast<double>(std::max<std::int64_t>(sinceLastSampleMs, 0));
    sample.sampledMs = last.sampledMs + (in.afterPause ? m_settings.intervalMs : sinceLastMs);
    sample.afterPause = in.afterPause;
    // A reading below half the last is the crystal zeroed for the layer; a smaller dip is its noise.
    const double lastKA = f.lastCrystalKA;
    const bool zeroed = lastKA < 0.0 || in.crystalKA < lastKA / 2.0;
    sample.grownKA = last.grownKA + (zeroed ? 0.0 : in.crystalKA - lastKA);
    return sample;
}

void OpticalSignalFit::measureQuarterWave(const OpticalFitInputs& in, double lastKA)
{
    OpticalFitState& f = m_fit;
    if (!(in.crystalKAPerQuarterWave > 0.0))
        return;
    if (m_state.Layer.OMSampleTick <= 1 || lastKA < 0.0 || in.crystalKA < lastKA) {
        // The first reading, or one that went back (the previous layer's, then this one's from
        // zero): the growth is counted from here.
        f.grownSamples = 0;
        f.grownKA = 0.0;
    } else if (!in.afterPause) {
        // A sample the job took late (a busy machine) counts with its growth, as the window holds
        // it; the growth over a pause in sampling (STOP, a link lost) belongs to no sample.
        ++f.grownSamples;
        f.grownKA += in.crystalKA - lastKA;
    }
    if (f.grownSamples >= kGrowthSamples && f.grownKA > 0.0)
        f.measuredSamplesPerQuarterWave = in.crystalKAPerQuarterWave * f.grownSamples / f.grownKA;
    else if (in.reportedRate > 0.0)
        // Until then, the rate the controller reports: kA to A, A/s to A per sampling interval.
        f.measuredSamplesPerQuarterWave =
            in.crystalKAPerQuarterWave * 1.0e6 / (in.reportedRate * m_settings.intervalMs);
}

void OpticalSignalFit::measureSwing()
{
    OpticalFitState& f = m_fit;
    const std::vector<OpticalSample>& samples = f.recentSamples;
    const std::size_t have = samples.size();
    if (have >= kSwingAveraged) {
        double sum = 0.0;
        for (std::size_t i = have - kSwingAveraged; i < have; ++i)
            sum += samples[i].signal;
        const double smoothed = sum / static_cast<double>(kSwingAveraged);
        if (have == kSwingAveraged)
            f.smoothedLow = f.smoothedHigh = smoothed;
        // Averages that share samples say little of the swing: it counts once the newest average
        // shares none with the first (a fast plant reaches its flat-signal check with only a few).
        f.swingStarted = have >= 2 * kSwingAveraged;
        f.smoothedLow = std::min(f.smoothedLow, smoothed);
        f.smoothedHigh = std::max(f.smoothedHigh, smoothed);
        f.signalSwing = f.smoothedHigh - f.smoothedLow;
    }
    // White noise of deviation sigma gives second differences of deviation sigma x sqrt(6); the
    // median of their size (0.6745 of a deviation) keeps a turn of the signal from counting. A
    // sample that repeats the one before it, signal and crystal alike, is a reading the controller
    // has not refreshed yet: it carries no noise of its own and would make the noise look smaller.
    std::vector<double> readings;
    for (std::size_t i = have - std::min(have, kNoiseSamples); i < have; ++i)
        if (i == 0 || samples[i].signal != samples[i - 1].signal || samples[i].grownKA != samples[i - 1].grownKA)
            readings.push_back(samples[i].signal);
    if (readings.size() < kFewestNoiseSamples)
        return;
    std::vector<double> d2;
    for (std::size_t i = 1; i + 1 < readings.size(); ++i)
        d2.push_back(std::abs(readings[i + 1] - 2.0 * readings[i] + readings[i - 1]));
    std::nth_element(d2.begin(), d2.begin() + static_cast<std::ptrdiff_t>(d2.size() / 2), d2.end());
    f.noiseSigma = d2[d2.size() / 2] / 0.6745 / std::sqrt(6.0);
    f.noiseKnown = true;
}

void OpticalSignalFit::createWindow(const OpticalFitInputs& in, OpticalFitTick& out)
{
    OpticalFitState& f = m_fit;
    LayerRunState& layer = m_state.Layer;
    layer.OMChartTime = 0.0;
    layer.OMChartTimeBase = 0.0;
    f.OMFitOrder = 2;
    f.OMExtrapolationSteps = roundCount(m_settings.extrapolationFactor);
    f.OMExtrapolationMinutes = f.OMExtrapolationSteps * m_settings.intervalMs / 60000.0;
    const auto [pdp, local] = windowSizes(m_settings, layer.OMReferenceCount, in.quarterWaves);
    setWindowSizes(pdp, local);
    f.OMLocalR2 = 0.0;
    f.OMLocalFitCoefficients = {};
    f.recentSamples.clear();
    const double finishedSamplesPerQuarterWave = f.measuredSamplesPerQuarterWave;
    f.measuredSamplesPerQuarterWave = 0.0;
    f.lastCrystalKA = -1.0;
    f.grownSamples = 0;
    f.grownKA = 0.0;
    // The finished layer's period, as its model had it last, is learned for its material.
    if (layer.CurrentLayer <= m_lastLayer)
        m_periodShares.clear();
    else if (f.modelReady && m_periodShare > 0.0 && !m_material.empty() &&
             finishedSamplesPerQuarterWave >= kLearningSamplesPerQuarterWave) {
        auto& [sum, count] = m_periodShares[m_material];
        sum += m_periodShare;
        ++count;
    }
    m_lastLayer = layer.CurrentLayer;
    m_material = in.material;
    m_periodShare = 0.0;
    f.modelReady = false;
    f.model = {};
    f.modelReadings.clear();
    f.modelNoiseSigma = 0.0;
    f.modelPeriodTaught = false;
    f.modelNewestKA = 0.0;
    f.modelKAPerMs = 0.0;
    f.pauseFromKA = f.pauseToKA = 0.0;
    f.pauseFitted = false;
    f.unresolved = unresolvedBySampling(layer.OMReferenceCount, in.quarterWaves);
    f.unresolvedBeforeStart = f.unresolved;
    f.unresolvedSamplesPerQuarterWave = f.unresolved ? layer.OMReferenceCount / in.quarterWaves : 0.0;
    f.noiseSigma = f.signalSwing = f.smoothedLow = f.smoothedHigh = 0.0;
    f.swingStarted = f.noiseKnown = false;
    m_quarterWaves = in.quarterWaves;
    out.windowCreated = true;
}

OpticalFitTick OpticalSignalFit::tick(const OpticalFitInputs& in)
{
    OpticalFitTick out;
    OpticalFitState& f = m_fit;
    LayerRunState& layer = m_state.Layer;
    if (layer.OMSampleTick <= 1 || f.window.empty())
        createWindow(in, out);

    out.x = static_cast<double>(in.chartTimeMs) / 60000.0;
    double y = in.signal;
    if (in.noisy && in.drawInteger) {
        const auto lo =
            static_cast<std::int64_t>(std::llround((in.signal - in.noisePercent / 2.0) * 10000.0));
        const auto hi =
            static_cast<std::int64_t>(std::llround((in.signal + in.noisePercent / 2.0) * 10000.0));
        y = static_cast<double>(hi > lo ? in.drawInteger(lo, hi) : lo) / 10000.0;
        y = std::clamp(y, 0.0, 100.0);
    }
    out.y = y;
    if (layer.OMSampleTick <= f.PDPCount + 1) {
        out.whileFilling = true;
        f.OMSignalPlotted = y;
    }
    const std::int64_t sinceLastSampleMs = in.nowMs - f.OMFitTimeMs;
    f.OMFitTimeMs = in.nowMs;

    f.recentSamples.push_back(placedSample(y, in, sinceLastSampleMs));
    // A first sample taken over half a quarter wave into the layer (a link lost as it began) follows
    // growth no sample saw, as a pause does.
    if (f.recentSamples.size() == 1 && in.crystalKAPerQuarterWave > 0.0 &&
        in.crystalKA > in.crystalKAPerQuarterWave / 2.0) {
        f.pauseFromKA = -in.crystalKA;
        f.pauseToKA = 0.0;
        f.pauseFitted = false;
    }
    // The layer's longest pause is kept: a lost link's, not a later gap of a busy machine.
    if (const std::size_t have = f.recentSamples.size(); have > 1 && f.recentSamples.back().afterPause) {
        const double fromKA = f.recentSamples[have - 2].grownKA, toKA = f.recentSamples.back().grownKA;
        if (toKA - fromKA >= f.pauseToKA - f.pauseFromKA) {
            f.pauseFromKA = fromKA;
            f.pauseToKA = toKA;
            f.pauseFitted = false;
        }
    }
    // Never fewer than the largest window, which a window resized later may take.
    const std::size_t kept = std::max(kKeptSamples, static_cast<std::size_t>(std::max(m_settings.maxPdp, 0)));
    if (f.recentSamples.size() > 2 * kept)
        f.recentSamples.erase(f.recentSamples.begin(), f.recentSamples.end() - static_cast<std::ptrdiff_t>(kept));
    const double lastKA = f.lastCrystalKA;
    f.lastCrystalKA = in.crystalKA;
    measureQuarterWave(in, lastKA);
    measureSwing();
    if (f.measuredSamplesPerQuarterWave > 0.0 && f.measuredSamplesPerQuarterWave < kMinSamplesPerQuarterWave &&
        !f.unresolved) {
        f.unresolved = true;
        f.unresolvedSamplesPerQuarterWave = f.measuredSamplesPerQuarterWave;
    }
    if (f.measuredSamplesPerQuarterWave > 0.0 && m_quarterWaves > 0.0) {
        const auto [pdp, local] = windowSizesFor(m_settings, f.measuredSamplesPerQuarterWave);
        if (pdp != f.PDPCount || local != f.OMLocalFitCount) {
            setWindowSizes(pdp, local);
            out.windowResized = true;
        }
    }
    // The window: the newest PDPCount samples, zeros before the layer's first.
    const int n = f.PDPCount;
    const int have = static_cast<int>(f.recentSamples.size());
    for (int k = 1; k <= n; ++k) {
        const int from = have - n + k - 1;
        f.window[static_cast<std::size_t>(k)] =
            from >= 0 ? f.recentSamples[static_cast<std::size_t>(from)].signal : 0.0;
    }
    // A window under three samples is never fitted, nor one the layer has not filled.
    if (n >= 3 && f.windowFilledAt(layer.OMSampleTick)) {
        runFits(out);
        fitModel(in);
    }
    ++layer.OMSampleTick;
    return out;
}

std::vector<double> OpticalSignalFit::windowPlacesMs() const
{
    const OpticalFitState& f = m_fit;
    const int n = f.PDPCount;
    std::vector<double> places(static_cast<std::size_t>(n) + 1, 0.0);
    const std::size_t first = f.recentSamples.size() - static_cast<std::size_t>(n);
    const OpticalSample& oldest = f.recentSamples[first];
    const OpticalSample& newest = f.recentSamples.back();
    const double spanMs = newest.sampledMs - oldest.sampledMs;
    const double grownKA = newest.grownKA - oldest.grownKA;
    for (int k = 1; k <= n; ++k) {
        const OpticalSample& s = f.recentSamples[first + static_cast<std::size_t>(k) - 1];
        if (!(spanMs > 0.0))
            places[static_cast<std::size_t>(k)] = (k - 1) * static_cast<double>(m_settings.intervalMs);
        else if (grownKA > 0.0)
            places[static_cast<std::size_t>(k)] = (s.grownKA - oldest.grownKA) / grownKA * spanMs;
        else
            places[static_cast<std::size_t>(k)] = s.sampledMs - oldest.sampledMs;
    }
    return places;
}

void OpticalSignalFit::runFits(OpticalFitTick& out)
{
    OpticalFitState& f = m_fit;
    const int n = f.PDPCount;
    out.fitted = true;

    // Each sample at its place in the layer, the crystal's growth spread over the window's
    // sampling time (or the time it was taken, when the crystal stood still), so that a sample
    // taken late, or read from a reading that came late, sits where the layer was. The axis spans
    // n intervals over n - 1 steps, as the window's minutes always have: evenly spaced samples sit
    // at (k - 1) x n x I / (n - 1).
    const std::vector<double> places = windowPlacesMs();
    const auto minutesOf = [](double placeMs, int count) { return placeMs * count / (count - 1) / 60000.0; };
    TVector x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int k = 1; k <= n; ++k) {
        x[static_cast<std::size_t>(k)] = minutesOf(places[static_cast<std::size_t>(k)], n);
        out.windowPoints.emplace_back(x[static_cast<std::size_t>(k)], f.window[static_cast<std::size_t>(k)]);
    }
    f.PDPWindowMinutes = x[static_cast<std::size_t>(n)];
    f.OMFitSpanMinutes = f.PDPWindowMinutes + f.OMExtrapolationMinutes;
    std::array<double, 3> coef{};
    double r2 = 0.0;
    out.windowFitOk = fitQuadratic(x, f.window, n, coef, r2);
    if (out.windowFitOk)
        m_state.Layer.OMFitCoefficients = coef;
    const auto& [c, b, a] = m_state.Layer.OMFitCoefficients;
    const int curve = std::max(m_settings.maxPdp, 2);
    out.curvePoints.reserve(static_cast<std::size_t>(curve));
    for (int i = 1; i <= curve; ++i) {
        const double xi = (i - 1) * f.OMFitSpanMinutes / (curve - 1);
        out.curvePoints.emplace_back(xi, c + b * xi + a * xi * xi);
    }

    const int m = f.OMLocalFitCount;
    const double localStartMs = places[static_cast<std::size_t>(n - m + 1)];
    TVector xl(static_cast<std::size_t>(m) + 1, 0.0), yl(static_cast<std::size_t>(m) + 1, 0.0);
    for (int i = 1; i <= m; ++i) {
        xl[static_cast<std::size_t>(i)] = minutesOf(places[static_cast<std::size_t>(n - m + i)] - localStartMs, m);
        yl[static_cast<std::size_t>(i)] = f.window[static_cast<std::size_t>(n - m + i)];
    }
    f.OMLocalWindowMinutes = xl[static_cast<std::size_t>(m)];
    std::array<double, 3> local = f.OMLocalFitCoefficients;
    double localR2 = 0.0;
    out.shortFitOk = fitQuadratic(xl, yl, m, local, localR2);
    if (out.shortFitOk) {
        f.OMLocalR2 = localR2;
        f.OMLocalFitCoefficients = local;
        out.r2Bar = localR2 < 0.9 ? 900 : static_cast<int>(std::lround(localR2 * 1000.0));
        out.r2Shown = true;
    } else {
        // An untrusted short fit: below any stability factor, so its slope is not taken.
        f.OMLocalR2 = 0.0;
    }
    m_state.OMFitReady = true;
}

void OpticalSignalFit::fitModel(const OpticalFitInputs& in)
{
    // A refit that fails keeps the layer's last model: the decisions do not change their source.
    OpticalFitState& f = m_fit;
    const double perQuarterWave = in.crystalKAPerQuarterWave;
    if (!(perQuarterWave > 0.0) || f.unresolved || f.recentSamples.size() < 6)
        return;
    const OpticalSample& newest = f.recentSamples.back();
    // The layer's samples over its last quarter wave of growth.
    std::size_t first = f.recentSamples.size() - 1;
    while (first > 0 && newest.grownKA - f.recentSamples[first - 1].grownKA <= kModelSpanQuarterWaves * perQuarterWave)
        --first;
    const std::size_t count = f.recentSamples.size() - first;
    const double spanKA = newest.grownKA - f.recentSamples[first].grownKA;
    // The crystal's rate: growth against the sampling clock over the newest samples since the last
    // pause in sampling (the growth over a pause has no time on that clock). Until enough of them
    // have come, the rate found before the pause stands.
    std::size_t rateFirst = f.recentSamples.size() - std::min(kRateSamples, count);
    for (std::size_t i = rateFirst + 1; i < f.recentSamples.size(); ++i)
        if (f.recentSamples[i].afterPause)
            rateFirst = i;
    const bool rateSincePause = f.recentSamples.size() - rateFirst >= kFewestRateSamples;
    double st = 0.0, sx = 0.0, stt = 0.0, stx = 0.0;
    const double m = static_cast<double>(f.recentSamples.size() - rateFirst);
    for (std::size_t i = rateFirst; i < f.recentSamples.size(); ++i) {
        const double t = f.recentSamples[i].sampledMs - newest.sampledMs, x = f.recentSamples[i].grownKA;
        st += t;
        sx += x;
        stt += t * t;
        stx += t * x;
    }
    const double denominator = m * stt - st * st;
    const double rate = !rateSincePause      ? f.modelKAPerMs
                        : denominator > 0.0 ? (m * stx - st * sx) / denominator
                                            : 0.0;
    // A sample's crystal reading may be older than the sample (the controller publishes its
    // readings at its own pace): the freshest of the newest readings, carried on at the rate, tells
    // where the layer was at the newest sample.
    double newestKA = newest.grownKA;
    for (std::size_t i = rateFirst; i < f.recentSamples.size(); ++i)
        newestKA = std::max(newestKA, f.recentSamples[i].grownKA +
                                          rate * (newest.sampledMs - f.recentSamples[i].sampledMs));
    if (!(rate > 0.0))
        return;
    // Where the layer stands is followed even when the model is not refitted below: a model kept
    // from before is judged where the layer is now, not where its last refit left it.
    f.modelNewestKA = newestKA;
    f.modelKAPerMs = rate;
    if (count < kModelFewestSamples || spanKA < kModelReadyQuarterWaves * perQuarterWave)
        return;
    const std::vector<ModelSample> samples = modelPoints(first);
    // The period the run's earlier layers of the material found, within a narrow band; else the run
    // sheet's, within the calibration's possible error.
    const double nominalK = std::numbers::pi / perQuarterWave;
    double centreK = nominalK, spread = kModelPeriodSpread;
    const auto learned = m_periodShares.find(m_material);
    const bool taught = learned != m_periodShares.end();
    if (taught) {
        centreK = nominalK * learned->second.first / learned->second.second;
        spread = kLearnedPeriodSpread;
    }
    LayerSignalModel model;
    if (!fitLayerSignalModel(samples, centreK, spread, model, in.signalKind, in.largestPole))
        return;
    m_periodShare = model.k / nominalK;
    keepModelReadings(first, model, taught);
    f.model = model;
    f.modelReady = true;
    const double fromKA = f.recentSamples[first].grownKA;
    if (newest.grownKA >= f.pauseToKA && (fromKA <= f.pauseFromKA || fromKA > f.pauseToKA))
        f.pauseFitted = true;
}

void OpticalSignalFit::keepModelReadings(std::size_t first, const LayerSignalModel& model, bool periodTaught)
{
    OpticalFitState& f = m_fit;
    f.modelReadings.clear();
    double squares = 0.0;
    for (std::size_t k = first; k < f.recentSamples.size(); ++k) {
        const OpticalSample& s = f.recentSamples[k];
        if (k > first && s.signal == f.recentSamples[k - 1].signal && s.grownKA == f.recentSamples[k - 1].grownKA)
            continue;
        f.modelReadings.push_back({s.grownKA, s.signal});
        squares += (model.value(s.grownKA) - s.signal) * (model.value(s.grownKA) - s.signal);
    }
    // The readings' scatter about the model, its parameters fitted (the period only where it was
    // free). The noise the fresh readings' second differences measure holds a sparse layer's own
    // curvature.
    f.modelPeriodTaught = periodTaught;
    const double freedom = static_cast<double>(f.modelReadings.size()) - (periodTaught ? 4.0 : 5.0);
    f.modelNoiseSigma = freedom > 0.0 ? std::sqrt(squares / freedom) : 0.0;
}

std::vector<ModelSample> OpticalSignalFit::modelPoints(std::size_t first) const
{
    // Each point is the mean of the samples within its share of the growth the samples span: a
    // run of neighbouring readings, never ones apart across a pause in sampling.
    const std::vector<OpticalSample>& recent = m_fit.recentSamples;
    const std::size_t count = recent.size() - first;
    if (count <= kModelSamples) {
        std::vector<ModelSample> out;
        for (std::size_t k = first; k < recent.size(); ++k)
            out.push_back({recent[k].grownKA, recent[k].signal});
        return out;
    }
    const double fromKA = recent[first].grownKA;
    const double spanKA = recent.back().grownKA - fromKA;
    std::vector<ModelSample> bins(kModelSamples, ModelSample{0.0, 0.0, 0.0});
    for (std::size_t k = first; k < recent.size(); ++k) {
        const double share = spanKA > 0.0 ? (recent[k].grownKA - fromKA) / spanKA : 0.0;
        ModelSample& bin = bins[std::min(kModelSamples - 1, static_cast<std::size_t>(share * kModelSamples))];
        bin.x += recent[k].grownKA;
        bin.signal += recent[k].signal;
        bin.weight += 1.0;
    }
    std::vector<ModelSample> out;
    for (ModelSample& bin : bins)
        if (bin.weight > 0.0)
            out.push_back({bin.x / bin.weight, bin.signal / bin.weight, bin.weight});
    return out;
}

bool unresolvedBySampling(int referenceCount, double quarterWaves)
{
    return referenceCount > 0 && quarterWaves > 0.0 &&
           referenceCount / quarterWaves < OpticalSignalFit::kMinSamplesPerQuarterWave;
}

std::string samplesText(double samplesPerQuarterWave)
{
    return formatFixed(std::floor(samplesPerQuarterWave * 10.0 + 1e-9) / 10.0, 1);
}

std::string unresolvedLayerNote(int layer, double samplesPerQuarterWave, double crystalKA)
{
    return "Layer " + std::to_string(layer) + ": one quarter wave lasts " + samplesText(samplesPerQuarterWave) +
           " samples of the optical monitor, too few to resolve its signal (fewer than " +
           formatFixed(OpticalSignalFit::kMinSamplesPerQuarterWave, 0) +
           "); it ends by the crystal at " + formatFixed(crystalKA, 3) + " kA.";
}

double OpticalSignalFit::learnedPeriodShare(const std::string& material) const
{
    const auto learned = m_periodShares.find(material);
    return learned == m_periodShares.end() || learned->second.second <= 0
               ? 0.0
               : learned->second.first / learned->second.second;
}

bool OpticalSignalFit::periodUntaught() const
{
    return m_fit.modelReady && learnedPeriodShare(m_material) <= 0.0 &&
           m_fit.measuredSamplesPerQuarterWave < kLearningSamplesPerQuarterWave;
}
