#include "monitor/model/optical/LayerTermination.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

int signOf(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

std::string countText(int k, double cycles)
{
    return std::to_string(k) + " of " + formatFixed(cycles, 0);
}

} // namespace

TerminationRow TerminationRow::fromGrid(const GridSheet& grid, int row)
{
    TerminationRow r;
    r.cycles = grid.number(row, 3);
    r.endSignal = grid.text(row, 5);
    r.lowFilled = !grid.text(row, 6).empty();
    r.highFilled = !grid.text(row, 7).empty();
    r.relative = grid.number(row, 8);
    r.relativeText = grid.text(row, 8);
    r.cutoff = grid.text(row, 9);
    return r;
}

TerminationTick LayerTermination::tick(const OpticalFitState& fit, const TerminationInputs& in)
{
    TerminationTick out;
    MonitorState& s = m_state;
    LayerRunState& layer = s.Layer;
    TerminationState& t = m_term;

    layer.OMChartTime = layer.OMChartTimeBase + static_cast<double>(in.depositTimerMs);
    out.chartMinutes = layer.OMChartTime / 60000.0;
    // The layer has no extrema of its own until it counts its first turning point.
    if (layer.TurningPointCount == 0)
        t.MinRecordedInLayer = t.MaxRecordedInLayer = false;

    if (!s.OMFitReady && fit.OMFitOrder == 2)
        out.signalText = formatFixed(in.omSignal, 2);
    if (!s.OMFitReady || fit.OMFitOrder != 2)
        return out;
    out.evaluated = true;

    // Both fits are extrapolated from the newest sample's place on their axis to one sampling
    // interval past now.
    const auto& [c, b, a] = layer.OMFitCoefficients;
    const std::int64_t m0 = in.nowMs - fit.OMFitTimeMs;
    const double aheadMinutes = static_cast<double>(m0 + in.intervalMs) / 60000.0;
    const double tFull = fit.PDPWindowMinutes + aheadMinutes;
    double termSignal = a * tFull * tFull + b * tFull + c;
    double fullSlope = 2.0 * a * tFull + b;
    double fullCurvature = 2.0 * a;
    // With the layer's signal model the decisions are taken where the layer will be when an end
    // decided now takes effect: the newest sample's growth, plus the crystal's rate over the time
    // since it and the end's delay. The quadratic's fixed lead of one interval is right at one rate
    // only, and its vertex over one side of a peak that is no parabola misses the extremum.
    const bool modelled = fit.modelReady;
    double modelKA = 0.0;
    if (modelled) {
        const double rate = fit.modelKAPerMs;
        const double aheadMs = static_cast<double>(std::max<std::int64_t>(m0, 0)) + kEndDelayMs;
        const double x = modelKA = fit.modelNewestKA + rate * aheadMs;
        const double perMinute = rate * 60000.0;
        termSignal = fit.model.value(x);
        fullSlope = fit.model.slope(x) * perMinute;
        fullCurvature = fit.model.curvature(x) * perMinute * perMinute;
    }
    if (!layer.SlopeSignsPrimed)
        t.PrevFitSlopeSign = signOf(fullSlope);

    const double tShort = fit.OMLocalWindowMinutes + aheadMinutes;
    const double aL = fit.OMLocalFitCoefficients[2];
    const double bL = fit.OMLocalFitCoefficients[1];
    const double shortSlope = 2.0 * aL * tShort + bL;
    const double limit = layer.OMSlopeLimit;
    const bool eitherSteep = std::abs(fullSlope) > limit || std::abs(shortSlope) > limit;
    bool takeFull = false;
    if (fit.OMLocalR2 >= s.OMStabilityFactor) {
        if (layer.ShortFitSlopeInUse) {
            layer.FullFitSlopeInUse = false;
        } else {
            layer.ShortFitSlopeInUse = true;
            takeFull = eitherSteep;
        }
    } else if (layer.FullFitSlopeInUse) {
        takeFull = true;
        layer.ShortFitSlopeInUse = false;
    } else {
        layer.FullFitSlopeInUse = true;
        takeFull = eitherSteep;
    }
    t.ShownSlope = takeFull ? fullSlope : shortSlope;
    const double shown = std::abs(t.ShownSlope);
    out.slopeBar =
        (shown > limit || limit <= 0.0) ? 0 : static_cast<int>(std::lround((limit - shown) * 1000.0 / limit));

    if (termSignal < 0.0)
        termSignal = 0.0;
    s.TermSignal = termSignal;
    out.signalPoint = true;
    out.signalText = formatFixed(termSignal, 2);

    const int shownSign = signOf(t.ShownSlope);
    out.slope = t.ShownSlope;
    out.slopeColour = shownSign < 0 ? 0x0000FF : shownSign == 0 ? 0x000000 : 0x800000;

    const int fitSign = signOf(fullSlope);
    const double newestKA = fit.recentSamples.empty() ? 0.0 : fit.recentSamples.back().grownKA;
    if (!layer.SlopeSignsPrimed) {
        t.PrevShownSlopeSign = shownSign;
        t.FitRunSign = fitSign;
        t.ModelInUse = modelled;
        // No decision watched the layer up to this first one: from a pause in sampling before it
        // (the link lost before the fit was ready), else from the layer's first sample (the window
        // filling: a long fill on a busy machine, or a first sample long after the layer began, can
        // hold a turn); on the model, up to where this decision is taken.
        // (Growth before the layer's first sample is no pause between its samples.)
        const bool pausedBefore = fit.pauseToKA > fit.pauseFromKA && fit.pauseToKA > 0.0;
        t.UnwatchedFromKA = pausedBefore ? fit.pauseFromKA : 0.0;
        t.UnwatchedToKA = std::max(newestKA, modelKA);
        t.UnwatchedFromFirstSample = !pausedBefore;
        t.LastTurnKA = -1.0;
        t.CountedTurnsKA.clear();
        t.PauseReckonedToKA = -1.0;
        // Primed on the model past a turn no decision watched, the signal came to that turn the
        // other way: the next tick counts it.
        if (const std::optional<PassedTurn> passed = passedTurn(fit, modelKA); passed && passed->unwatched)
            t.FitRunSign = -fitSign;
        layer.SlopeSignsPrimed = true;
        out.primingTick = true;
        return out;
    }

    if (reckonPauseTurns(fit, fitSign, in, out)) {
        evaluateRules(in, out);
        t.PrevShownSlopeSign = shownSign;
        t.PrevFitSlopeSign = fitSign;
        return out;
    }
    const std::optional<PassedTurn> passed = passedTurn(fit, modelKA);
    const std::optional<double> passedAtKA = passed ? std::optional<double>(passed->atKA) : std::nullopt;
    const bool unwatched = passed && passed->unwatched;
    // Where the fit the decisions use changes (the model takes over from the quadratic), its slope
    // is taken as the direction the signal comes from: the change itself is no turn. But a turn the
    // model puts just behind is one the signal made since the last evaluation (a busy window thread
    // runs the evaluations late, and the model may become ready past the extremum): the direction
    // stays the quadratic's. Past a turn no decision watched, the signal came from the other way,
    // which the quadratic before it may never have seen.
    if (modelled != t.ModelInUse) {
        t.ModelInUse = modelled;
        if (fitSign != 0 && unwatched)
            t.FitRunSign = -fitSign;
        else if (fitSign != 0 && !passedAtKA)
            t.FitRunSign = fitSign;
    }
    // The window fit's slope turned: a turning point when the fit bends the way the signal turned
    // (an unseen turn: at its extremum).
    const bool turned = fitSign != 0 && t.FitRunSign != 0 && fitSign != t.FitRunSign;
    const bool cameUp = t.FitRunSign > 0;
    const double bend = unwatched ? fit.model.curvature(*passedAtKA) : fullCurvature;
    const bool bendsAsTurned = cameUp ? bend < 0.0 : bend > 0.0;
    const bool swung = fit.swingBeyondNoise(kTurnNoiseSigmas);
    if (turned && bendsAsTurned && swung && !layer.SkipCycles) {
        // The turn is recorded with the model's extremum, not the signal where it was counted (the
        // evaluation may come late, or no sample saw the turn).
        const std::optional<double> unseen =
            passedAtKA ? std::optional<double>(fit.model.value(*passedAtKA)) : std::nullopt;
        const double countedAtKA = unwatched ? *passedAtKA : newestKA;
        if (layer.TurningPointCount == 0) {
            recordTurningPoint(!cameUp, in, out, unseen);
            t.LastTurnKA = newestKA;
            t.CountedTurnsKA.push_back(countedAtKA);
            layer.TurningPointCount = 1;
            out.cycleText = countText(1, in.row.cycles);
        } else {
            // The window's span as it was sampled: PDPCount intervals when the samples came on time.
            t.TurningSpacingBaseMs = fit.PDPWindowMinutes * 60000.0;
            const std::int64_t d = in.nowMs - t.LastTurningTimeMs;
            if (d > std::llround(1.8 * t.TurningSpacingBaseMs)) {
                recordTurningPoint(!cameUp, in, out, unseen);
                t.LastTurnKA = newestKA;
                t.CountedTurnsKA.push_back(countedAtKA);
                ++layer.TurningPointCount;
                out.cycleText = countText(layer.TurningPointCount, in.row.cycles);
            } else {
                t.MsSinceLastTurning = d;
                if (!in.holdRunning) {
                    out.sinceTurningText = std::to_string(d);
                    out.mark = true;
                }
            }
        }
    }
    // A turn no decision watched (it passed while the link was lost) happened where the model puts
    // it, not when it was counted: the next turn's spacing is reckoned from there, or the layer's
    // next turn, come soon after the link's return, is taken for the same one.
    if (out.turningPoint && unwatched && fit.modelKAPerMs > 0.0)
        t.LastTurningTimeMs = fit.modelTimeAtGrowth(*passedAtKA);
    if (fitSign != 0)
        t.FitRunSign = fitSign;

    evaluateRules(in, out);

    t.PrevShownSlopeSign = shownSign;
    t.PrevFitSlopeSign = signOf(fullSlope);
    return out;
}

std::optional<LayerTermination::PassedTurn> LayerTermination::passedTurn(const OpticalFitState& fit,
                                                                         double modelKA) const
{
    if (!fit.modelReady || !(fit.model.k > 0.0))
        return std::nullopt;
    const TerminationState& t = m_term;
    const LayerSignalModel& model = fit.model;
    const double turns = std::floor((model.k * modelKA - model.theta) / std::numbers::pi);
    const double atKA = (model.theta + turns * std::numbers::pi) / model.k;
    const bool inPause = fit.pauseToKA > fit.pauseFromKA && atKA >= fit.pauseFromKA && atKA <= fit.pauseToKA;
    // From the layer's first sample, a turn within half a quarter wave of the layer's start on the
    // crystal may be the extremum the layer below ended at.
    const double firstSampleCrystalKA = fit.recentSamples.empty() ? 0.0 : fit.crystalKAAtGrowth(0.0);
    const bool clearOfStart =
        !t.UnwatchedFromFirstSample || firstSampleCrystalKA + atKA >= std::numbers::pi / (2.0 * model.k);
    const bool beforeDecisions =
        t.UnwatchedFromKA >= 0.0 && atKA >= t.UnwatchedFromKA && atKA <= t.UnwatchedToKA && clearOfStart;
    const bool justBehind = modelKA - atKA <= std::numbers::pi / (2.0 * model.k);
    // (Within the layer: an extremum before its first sample is the layer below's.)
    if (!(atKA > 0.0) || atKA <= t.LastTurnKA || !(inPause || beforeDecisions || justBehind))
        return std::nullopt;
    return PassedTurn{atKA, inPause || beforeDecisions};
}

bool LayerTermination::reckonPauseTurns(const OpticalFitState& fit, int fitSign, const TerminationInputs& in,
                                        TerminationTick& out)
{
    TerminationState& t = m_term;
    LayerRunState& layer = m_state.Layer;
    const LayerSignalModel& model = fit.model;
    if (!fit.modelReady || !(model.k > 0.0) || !(fit.pauseToKA > fit.pauseFromKA) || fit.pauseUnfitted() ||
        t.PauseReckonedToKA >= fit.pauseToKA || layer.SkipCycles || !fit.swingBeyondNoise(kTurnNoiseSigmas))
        return false;
    t.PauseReckonedToKA = fit.pauseToKA;
    const double quarterWaveKA = std::numbers::pi / model.k;
    const auto counted = [&](double atKA) {
        return std::ranges::any_of(t.CountedTurnsKA,
                                   [&](double c) { return std::abs(c - atKA) < quarterWaveKA / 2.0; });
    };
    const double newestCountedKA =
        t.CountedTurnsKA.empty() ? -1.0 : *std::ranges::max_element(t.CountedTurnsKA);
    const double first = std::ceil((model.k * fit.pauseFromKA - model.theta) / std::numbers::pi);
    int added = 0;
    for (double turn = first;; ++turn) {
        const double atKA = (model.theta + turn * std::numbers::pi) / model.k;
        if (atKA > fit.pauseToKA)
            break;
        // Before the layer's first sample, a turn within half a quarter wave of its start on the
        // crystal may be the extremum the layer below ended at.
        const bool beforeFirstSample = !(atKA > 0.0);
        if ((beforeFirstSample && fit.crystalKAAtGrowth(atKA) < quarterWaveKA / 2.0) || counted(atKA))
            continue;
        const bool minimum = model.curvature(atKA) > 0.0;
        const double signal = model.value(atKA);
        t.CountedTurnsKA.push_back(atKA);
        ++added;
        if (atKA > newestCountedKA) {
            // The newest turn so far: the layer's last extremum, timed where the model puts it.
            recordTurningPoint(minimum, in, out, signal);
            t.LastTurnKA = std::max(t.LastTurnKA, atKA);
            if (fit.modelKAPerMs > 0.0)
                t.LastTurningTimeMs = fit.modelTimeAtGrowth(atKA);
        } else if (minimum && !t.MinRecordedInLayer) {
            // An older turn gives the layer the kind of extremum it has not recorded yet.
            t.LastMinSignal = signal;
            t.MinRecordedInLayer = true;
        } else if (!minimum && !t.MaxRecordedInLayer) {
            t.LastMaxSignal = signal;
            t.MaxRecordedInLayer = true;
        }
    }
    if (added == 0)
        return false;
    layer.TurningPointCount += added;
    out.cycleText = countText(layer.TurningPointCount, in.row.cycles);
    if (fitSign != 0)
        t.FitRunSign = fitSign;
    return true;
}

void LayerTermination::countTimedTurningPoint(bool minimum, double signal, std::int64_t nowMs, double cycles,
                                              TerminationTick& out)
{
    m_state.TermSignal = signal;
    out.signalText = formatFixed(signal, 2);
    TerminationInputs in;
    in.nowMs = nowMs;
    recordTurningPoint(minimum, in, out);
    ++m_state.Layer.TurningPointCount;
    out.cycleText = countText(m_state.Layer.TurningPointCount, cycles);
}

void LayerTermination::recordTurningPoint(bool minimum, const TerminationInputs& in, TerminationTick& out,
                                          std::optional<double> extremum)
{
    TerminationState& t = m_term;
    const double signal = extremum.value_or(m_state.TermSignal);
    out.turningPoint = true;
    out.isMinimum = minimum;
    if (out.isMinimum) {
        t.LastTurningWasMin = true;
        t.LastMinSignal = signal;
        t.MinRecordedInLayer = true;
        out.lastMinText = formatFixed(signal, 2);
    } else {
        t.LastTurningWasMin = false;
        t.LastMaxSignal = signal;
        t.MaxRecordedInLayer = true;
        out.lastMaxText = formatFixed(signal, 2);
    }
    t.LastTurningTimeMs = in.nowMs;
    out.sinceTurningText = "200";
    out.mark = true;
    if (m_state.Layer.ShortFitSlopeInUse)
        out.startHold = true;
}

bool LayerTermination::enabledFor(const TerminationRow& row) const
{
    return row.cutoff == "Auto" || !m_state.Layer.AutoTerminationOff;
}

void LayerTermination::showRelative(double numerator, double denominator, TerminationTick& out)
{
    // An empty swing has no progress to show.
    m_term.RelativeProgress = denominator != 0.0 ? numerator * 100.0 / denominator : 0.0;
    out.relativeText = formatFixed(m_term.RelativeProgress < 0.0 ? 0.0 : m_term.RelativeProgress, 2);
    if (out.relativeText == "-0.00")
        out.relativeText = "0.00";
}

bool LayerTermination::evaluateRules(const TerminationInputs& in, TerminationTick& out)
{
    TerminationState& t = m_term;
    const LayerRunState& layer = m_state.Layer;
    const TerminationRow& row = in.row;
    const double n = row.cycles;
    const int k = layer.TurningPointCount;
    const double sig = m_state.TermSignal;
    const double s0 = layer.LayerStartSignal;
    const double r = row.relative;
    const bool enabled = enabledFor(row);
    const bool levelGate = enabled && (in.omTest || in.group0Active);
    auto fire = [&](char rule, bool gate) {
        if (!gate)
            return;
        out.terminate = true;
        if (out.firedRules.find(rule) == std::string::npos)
            out.firedRules += rule;
    };

    if (n == 0.0) {
        // The level after "R=" or "T="; an end signal that is no number disables the rule.
        double e = 0.0;
        if (row.endSignal.size() > 2 && parseNumber(row.endSignal.substr(2, 6), e)) {
            t.LayerEndSignal = e;
            if ((e >= s0 && sig >= e) || (e <= s0 && sig <= e))
                fire('A', levelGate);
        }
    }
    if (n == 1.0 && k == 1 && !layer.SkipCycles) {
        t.TermRelativePercent = r;
        if (row.lowFilled && t.MinRecordedInLayer) {
            const double lo = t.LastMinSignal;
            showRelative(sig - lo, s0 - lo, out);
            if (sig >= lo + (s0 - lo) * r / 100.0)
                fire('B', levelGate);
        }
        if (row.highFilled && t.MaxRecordedInLayer) {
            const double hi = t.LastMaxSignal;
            showRelative(hi - sig, hi - s0, out);
            if (sig <= hi - (hi - s0) * r / 100.0)
                fire('B', levelGate);
        }
    }
    if (n > 1.0 && k == n && !layer.SkipCycles) {
        t.TermRelativePercent = r;
        if (t.MinRecordedInLayer && t.MaxRecordedInLayer) {
            const double lo = t.LastMinSignal, hi = t.LastMaxSignal;
            if (t.LastTurningWasMin) {
                showRelative(sig - lo, hi - lo, out);
                if (sig >= lo + (hi - lo) * r / 100.0)
                    fire('C', levelGate);
            } else {
                showRelative(hi - sig, hi - lo, out);
                if (sig <= hi - (hi - lo) * r / 100.0)
                    fire('C', levelGate);
            }
        }
    }
    if (!layer.SkipCycles && (k > n || (k == n && row.relativeText == "0.00")))
        fire('D', enabled);
    return out.terminate;
}
