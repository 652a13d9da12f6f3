#include "monitor/model/optical/OpticalPageFeed.h"

#include "common/NumberFormat.h"
#include "monitor/model/LayerRunState.h"
#include "monitor/model/optical/LayerTermination.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <algorithm>
#include <cmath>

namespace {

// The signal chart's range over the layer's reference trace, a tenth of its swing beyond either
// end; 0 to 110 without a trace.
ChartAxis referenceAxis(const std::vector<double>& signal)
{
    if (signal.empty())
        return {0.0, 110.0, 11.0};
    const auto [lo, hi] = std::minmax_element(signal.begin(), signal.end());
    const double swing = *hi - *lo;
    // A flat trace still gets a readable range around its level.
    const double margin = swing > 0.0 ? swing / 10.0 : 1.0;
    const double minimum = *lo - margin, maximum = *hi + margin;
    return {minimum, maximum, (maximum - minimum) / 10.0};
}

// The axis keeps the signal at least half a twelfth of its span from either end.
std::optional<ChartAxis> followSignal(ChartAxis axis, double signal)
{
    const double h = (axis.maximum - axis.minimum) / 12.0;
    bool changed = false;
    if (axis.maximum - signal < h / 2.0) {
        axis.maximum = signal + h / 2.0;
        changed = true;
    }
    if (signal - axis.minimum < h / 2.0) {
        axis.minimum = signal - h / 2.0;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    axis.increment = (axis.maximum - axis.minimum) / 10.0;
    return axis;
}

// The slope read-out with its sign set apart: "dS/dt = - 1.234".
std::string slopeText(double slope)
{
    if (slope < 0.0)
        return "dS/dt = - " + formatFixed(-slope, 3);
    if (slope > 0.0)
        return "dS/dt = + " + formatFixed(slope, 3);
    return "dS/dt = 0.000";
}

} // namespace

std::string OpticalPageFeed::rateCaption()
{
    return "\u0394S/\u0394T (%/min) = ";
}

OpticalPageUpdate OpticalPageFeed::fitTick(const OpticalFitTick& tick, const OpticalFitState& fit,
                                           const LayerRunState& layer, int sampleTick, double omSignal,
                                           double depositedShare, double layerNm)
{
    OpticalPageUpdate u;
    ChartAxis axis = m_signalAxis;
    if (tick.windowCreated) {
        m_firstSampleMinutes = tick.x;
        m_depositionPerFitMinute = 1.0;
        m_expectedSpanMs = 0.0;
        m_fewSamplesWarned = m_startWarned = false;
        m_warningText.clear();
        u.texts["OMWarning"] = " ";
        u.texts["PolyDP"] = std::to_string(fit.PDPCount);
        u.texts["PolyET"] = formatNumber(fit.OMExtrapolationMinutes * 60000.0, "0");
        u.texts["C5_lbl"] = rateCaption();
        u.texts["FFormula"] = " ";
        u.r2Bar = 900;
        axis = referenceAxis(layer.Reference.signal);
        u.signalAxis = axis;
        // The layer's charts were cleared; a time axis left in hours by the last layer goes back
        // to minutes.
        if (m_minutesPerUnit != 1.0)
            u.timeAxis = TimeAxisScale{2.5, 0.5, "Time [min]", 1.0};
        m_minutesPerUnit = 1.0;
    }
    if (tick.windowResized)
        u.texts["PolyDP"] = std::to_string(fit.PDPCount);
    // A layer its sampling cannot resolve has its own note: the controller ends it by the crystal.
    if ((tick.windowCreated || tick.windowResized) && fit.PDPCount < kFewestFitSamples && !fit.unresolved)
        warnOnce(m_fewSamplesWarned,
                 "Layer " + std::to_string(layer.CurrentLayer) + ": the fit window holds " +
                     std::to_string(fit.PDPCount) + " samples, too few for a sound fit of the signal; the layer " +
                     "deposits fast for the optical monitor's sampling, so its end is judged by its signal " +
                     "model over its last quarter wave.",
                 u);
    if (const std::optional<ChartAxis> followed = followSignal(axis, omSignal))
        u.signalAxis = followed;
    if (u.signalAxis)
        m_signalAxis = *u.signalAxis;

    // The layer's expected time: by the crystal once it has grown a little (the largest estimate
    // of the layer is kept, so the axis does not shrink back and forth), else by the trace.
    const double elapsedMs = layer.OMChartTime;
    double expectedMs = 0.0;
    if (depositedShare >= kShareForEstimate && elapsedMs > 0.0) {
        m_expectedSpanMs = std::max(m_expectedSpanMs, elapsedMs / depositedShare);
        expectedMs = m_expectedSpanMs;
    } else if (!layer.Reference.timeMs.empty()) {
        expectedMs = layer.Reference.timeMs.back();
    }
    if (const auto time = timeAxisForLayer(static_cast<std::int64_t>(elapsedMs),
                                           static_cast<std::int64_t>(std::llround(expectedMs)))) {
        if (time->minutesPerUnit != m_minutesPerUnit) {
            u.rescaleTime = m_minutesPerUnit / time->minutesPerUnit;
            m_minutesPerUnit = time->minutesPerUnit;
        }
        u.timeAxis = time;
    }

    const std::vector<double>& trace = layer.Reference.signal;
    if (sampleTick == 1) {
        u.texts["SignalS"] = formatNumber(omSignal, "0.00");
        if (!trace.empty()) {
            const auto [lo, hi] = std::minmax_element(trace.begin(), trace.end());
            // The layer's first sample may come after it has grown (a link lost over its start, a
            // busy machine): it is judged against the trace where the layer stood then.
            const double at = std::round(std::clamp(depositedShare, 0.0, 1.0) * double(trace.size() - 1));
            const double predicted = trace[static_cast<std::size_t>(at)];
            const double tolerance = std::max(kStartSignalMinimum, kStartSignalShare * (*hi - *lo));
            if (std::abs(omSignal - predicted) > tolerance)
                warnOnce(m_startWarned,
                         "Layer " + std::to_string(layer.CurrentLayer) + " starts at a signal of " +
                             formatNumber(omSignal, "0.00") + " %, the run sheet predicts " +
                             formatNumber(predicted, "0.00") +
                             " %: the last layer may have overrun, or the optical monitor is off its calibration.",
                         u);
        }
    }
    const int points = static_cast<int>(trace.size());
    if (depositedShare >= 0.0 && points > 0) {
        const double at = std::round(std::min(depositedShare, 1.0) * (points - 1));
        u.referenceMarker = static_cast<int>(at);
        // The marker cannot go past the trace's end: the title says where the layer is.
        if (depositedShare > 1.0 && layerNm > 0.0)
            u.referenceTitle = "Thickness = " + formatNumber(depositedShare * layerNm, "0.0") + " nm, " +
                               formatNumber(depositedShare, "0.00") + " times the curve's " +
                               formatNumber(layerNm, "0.0") + " nm";
    } else if (sampleTick >= 1 && points >= sampleTick + 1) {
        u.referenceMarker = sampleTick - 1;
    }
    if (u.referenceMarker)
        m_marker = {layer.CurrentLayer, *u.referenceMarker, points, std::max(depositedShare, 0.0) > 1.0};
    // While no fit follows the samples (the window filling, or a window too small to be fitted
    // after a pause), the chart draws them as sampled.
    if (tick.whileFilling || !tick.fitted)
        u.samples.emplace_back(tick.x / m_minutesPerUnit, tick.y);

    if (tick.fitted) {
        // The fit's minutes are the sampling clock's; the Curve Fit chart shows them in the layer's
        // deposition time, the signal chart's clock, which runs faster under a simulator's time
        // scale.
        const double scale = m_depositionPerFitMinute = depositionMinutesPerFitMinute(tick, fit);
        u.curveFit = true;
        u.windowPoints = tick.windowPoints;
        u.curvePoints = tick.curvePoints;
        for (OpticalPageUpdate::Points* points : {&u.windowPoints, &u.curvePoints})
            for (auto& p : *points)
                p.first *= scale;
        const double span = fit.OMFitSpanMinutes * scale;
        u.fitTimeAxis = {0.0, span, span / 5.0};
        // The signal axis scales itself to the window and the curve.
        double lo = 0.0, hi = 0.0;
        bool any = false;
        for (const OpticalPageUpdate::Points* points : {&u.windowPoints, &u.curvePoints})
            for (const auto& p : *points) {
                lo = any ? std::min(lo, p.second) : p.second;
                hi = any ? std::max(hi, p.second) : p.second;
                any = true;
            }
        u.fitSignalAxis = {lo, hi, (hi - lo) / 10.0};
        // The signal's change over the window by its fit, with its sign: (S(W) - S(0)) / W.
        const auto& [c, b, a] = layer.OMFitCoefficients;
        u.texts["C5_lbl"] = rateCaption() + formatNumber((b + a * fit.PDPWindowMinutes) / scale, "0.0");
        if (tick.r2Shown) {
            u.r2Bar = tick.r2Bar;
            u.texts["FFormula"] = "R2 = " + formatNumber(fit.OMLocalR2, "0.000");
        }
    }
    return u;
}

double OpticalPageFeed::depositionMinutesPerFitMinute(const OpticalFitTick& tick, const OpticalFitState& fit) const
{
    // Over the layer so far: the deposition time passed since its first sample against the
    // sampling time (a pause in sampling counts one interval on both).
    const double samplingMinutes = fit.recentSamples.empty() ? 0.0 : fit.recentSamples.back().sampledMs / 60000.0;
    const double depositionMinutes = tick.x - m_firstSampleMinutes;
    if (!(samplingMinutes > 0.0) || !(depositionMinutes > 0.0))
        return 1.0;
    return depositionMinutes / samplingMinutes;
}

void OpticalPageFeed::warnOnce(bool& warned, const std::string& text, OpticalPageUpdate& u)
{
    if (warned)
        return;
    warned = true;
    u.warnings.push_back(text);
    m_warningText += (m_warningText.empty() ? "" : "\n") + text;
    u.texts["OMWarning"] = m_warningText;
}

OpticalPageUpdate OpticalPageFeed::evaluationTick(const TerminationTick& tick, double termSignal) const
{
    OpticalPageUpdate u;
    if (!tick.signalText.empty()) {
        u.texts["Panel111"] = tick.signalText;
        u.texts["Signal"] = tick.signalText;
    }
    if (!tick.evaluated)
        return u;
    u.slopeBar = tick.slopeBar;
    u.slopeColour = tick.slopeColour;
    u.texts["FFDeriv"] = slopeText(tick.slope / m_depositionPerFitMinute);
    const double x = tick.chartMinutes / m_minutesPerUnit;
    if (tick.signalPoint)
        u.signalLine.emplace_back(x, termSignal);
    if (tick.mark)
        u.marks.emplace_back(x, termSignal);
    const std::pair<const char*, const std::string*> texts[] = {{"NoOfCy", &tick.cycleText},
                                                                {"LTPDT", &tick.sinceTurningText},
                                                                {"LastMin", &tick.lastMinText},
                                                                {"LastMax", &tick.lastMaxText},
                                                                {"Relat", &tick.relativeText}};
    for (const auto& [name, text] : texts)
        if (!text->empty())
            u.texts[name] = *text;
    return u;
}
