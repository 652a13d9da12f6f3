#pragma once

// Where an optical layer should have stopped: the growing layer's signal on the chip as it was
// actually deposited (the layers below at their true thicknesses from the simulator's trace, the
// simulator's own chip optics), and the monitor's termination row applied to that noiseless
// signal (the level the row names, or the turning point it counts). Whole runs and the fidelity
// benchmark measure their stops against it.
#include "OpticalScenario.h"

#include "common/NumberFormat.h"
#include "monitor/model/optical/LayerTermination.h"
#include "plant/model/RunSheetModel.h"
#include "support/SimulatorTrace.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The growing layer's signal in percent against its thickness in nm, sampled on a fine grid from
// zero, with its extrema located to a small fraction of a nanometre.
class LayerCurve
{
public:
    struct Extremum
    {
        double nm = 0.0, signal = 0.0;
        bool minimum = false;
    };

    LayerCurve(const ScenarioLayer& scene, const std::vector<ChipOptics::Deposited>& below,
               const std::string& material, double spanNm)
    {
        m_optics.start(scene, below, material);
        const int n = static_cast<int>(std::ceil(spanNm / kStepNm));
        for (int i = 0; i <= n; ++i)
            m_signal.push_back(m_optics.signalAt(i * kStepNm));
        for (int i = 1; i < n; ++i) {
            const double before = m_signal[i] - m_signal[i - 1], after = m_signal[i + 1] - m_signal[i];
            if ((before > 0.0 && after < 0.0) || (before < 0.0 && after > 0.0))
                m_extrema.push_back(refine((i - 1) * kStepNm, (i + 1) * kStepNm, before < 0.0));
        }
    }

    double start() const { return m_signal.front(); }
    const std::vector<Extremum>& extrema() const { return m_extrema; }

    // The first thickness from `fromNm` on at which the signal reaches `level` going up (or down).
    std::optional<double> reaches(double level, bool rising, double fromNm)
    {
        const auto past = [&](double s) { return rising ? s >= level : s <= level; };
        if (past(m_optics.signalAt(fromNm)))
            return fromNm;
        for (std::size_t i = static_cast<std::size_t>(std::floor(fromNm / kStepNm)) + 1; i < m_signal.size(); ++i) {
            if (!past(m_signal[i]))
                continue;
            double lo = std::max(fromNm, (static_cast<double>(i) - 1.0) * kStepNm), hi = static_cast<double>(i) * kStepNm;
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (lo + hi);
                (past(m_optics.signalAt(mid)) ? hi : lo) = mid;
            }
            return hi;
        }
        return std::nullopt;
    }

private:
    static constexpr double kStepNm = 0.05;

    // Golden-section search of the bracket for its minimum or maximum.
    Extremum refine(double a, double b, bool minimum)
    {
        const double g = (std::sqrt(5.0) - 1.0) / 2.0;
        const auto f = [&](double nm) { return (minimum ? 1.0 : -1.0) * m_optics.signalAt(nm); };
        double c = b - g * (b - a), d = a + g * (b - a), fc = f(c), fd = f(d);
        while (b - a > 1e-7) {
            if (fc < fd) {
                b = d;
                d = c;
                fd = fc;
                c = b - g * (b - a);
                fc = f(c);
            } else {
                a = c;
                c = d;
                fc = fd;
                d = a + g * (b - a);
                fd = f(d);
            }
        }
        const double nm = 0.5 * (a + b);
        return {nm, m_optics.signalAt(nm), minimum};
    }

    ChipOptics m_optics;
    std::vector<double> m_signal;
    std::vector<Extremum> m_extrema;
};

// The exact stop of the layer's termination row on the curve, as the monitor's rules read the row:
// the end level (no cycles); the turning point counted (its relative share "0.00"); after one
// turning point the share of the swing from it back to the start signal; after more the share of
// the last swing. Empty when the curve never gets there.
inline std::optional<double> exactStop(LayerCurve& curve, const TerminationRow& row)
{
    const double s0 = curve.start();
    const auto& ext = curve.extrema();
    const double n = row.cycles;
    const double r = row.relative;
    if (n == 0.0) {
        double e = 0.0;
        if (row.endSignal.size() <= 2 || !parseNumber(row.endSignal.substr(2, 6), e))
            return std::nullopt;
        return curve.reaches(e, e >= s0, 0.0);
    }
    const std::size_t count = static_cast<std::size_t>(n);
    if (n != std::floor(n) || ext.size() < count)
        return std::nullopt;
    const LayerCurve::Extremum& last = ext[count - 1];
    if (row.relativeText == "0.00")
        return last.nm;
    if (count == 1) {
        if (last.minimum && row.lowFilled)
            return curve.reaches(last.signal + (s0 - last.signal) * r / 100.0, true, last.nm);
        if (!last.minimum && row.highFilled)
            return curve.reaches(last.signal - (last.signal - s0) * r / 100.0, false, last.nm);
        return std::nullopt;
    }
    double lo = 0.0, hi = 0.0;
    bool haveLo = false, haveHi = false;
    for (std::size_t i = 0; i < count; ++i) {
        (ext[i].minimum ? lo : hi) = ext[i].signal;
        (ext[i].minimum ? haveLo : haveHi) = true;
    }
    if (!haveLo || !haveHi)
        return std::nullopt;
    return last.minimum ? curve.reaches(lo + (hi - lo) * r / 100.0, true, last.nm)
                        : curve.reaches(hi - (hi - lo) * r / 100.0, false, last.nm);
}

// A level-terminated layer's stop within 1.5 % + 0.5 nm of the exact one, a turning point's within
// 2.5 % + 1 nm.
inline bool turningPointRow(const TerminationRow& row)
{
    return row.cycles > 0.0 && row.relativeText == "0.00";
}
inline double stopLimitNm(const TerminationRow& row, double designNm)
{
    return turningPointRow(row) ? 0.025 * designNm + 1.0 : 0.015 * designNm + 0.5;
}

// The chip's layers below `row` (in deposition order), each of the given thickness and
// material: the layers since the chip's first that the scenario puts on it.
inline std::vector<ChipOptics::Deposited> chipLayersBelow(const OpticalScenario& scenario, int row,
                                                const std::function<ChipOptics::Deposited(int)>& layer)
{
    std::vector<ChipOptics::Deposited> chip;
    if (scenario.layer(row)->newChip)
        return chip;
    for (int r = row - 1; r >= 1; --r) {
        const ScenarioLayer* scene = scenario.layer(r);
        if (scene == nullptr)
            continue;
        chip.insert(chip.begin(), layer(r));
        if (scene->newChip)
            break;
    }
    return chip;
}


// A turning-point layer's end against the extremum of its signal on the chip as deposited (the
// layers below at their true thicknesses from the trace): the first extremum past a third of the
// layer's design thickness on the chip. A turning point compensates the errors below it, so only
// this comparison shows the termination's own error.
struct ExtremumEnd
{
    int layer = 0;
    std::string material;
    double endNm = 0.0, extremumNm = 0.0, errorPct = 0.0;
    bool found = false; // false: the layer is on no chip, has no end in the trace or no extremum
};

inline ExtremumEnd endAgainstExtremumAsDeposited(const OpticalScenario& scenario, const Trace& trace, int r,
                                                  double designNm)
{
    ExtremumEnd end;
    end.layer = r;
    const ScenarioLayer* scene = scenario.layer(r);
    if (scene == nullptr || !trace.layers.contains(r))
        return end;
    const auto deposited = [&](int k) {
        const Trace::Layer& l = trace.layers.at(k);
        return ChipOptics::Deposited{l.material, l.chipNm};
    };
    end.material = trace.layers.at(r).material;
    end.endNm = trace.layers.at(r).chipNm;
    LayerCurve curve(*scene, chipLayersBelow(scenario, r, deposited), end.material,
                     std::max(1.5 * designNm, end.endNm) + 30.0);
    for (const LayerCurve::Extremum& e : curve.extrema())
        if (e.nm > designNm / 3.0) {
            end.extremumNm = e.nm;
            end.errorPct = (end.endNm - e.nm) / e.nm * 100.0;
            end.found = true;
            break;
        }
    return end;
}

// An optically terminated layer of a run: its design on the chip, where it ended on the chip (from
// the trace), where it should have ended and how far from there it may end.
struct OpticalLayerStop
{
    double designNm = 0.0, endNm = 0.0, limitNm = 0.0;
    std::optional<double> exactNm; // empty: the chip as deposited never reaches the stop
};

// Layer `r` of the run against its exact stop; empty when the layer is on no chip or has no end in
// the trace.
inline std::optional<OpticalLayerStop> opticalLayerStop(const OpticalScenario& scenario, const RunSheetModel& sheet,
                                                        const Trace& trace, int r)
{
    const ScenarioLayer* scene = scenario.layer(r);
    if (scene == nullptr || !trace.layers.contains(r))
        return std::nullopt;
    const Trace::Layer& end = trace.layers.at(r);
    const TerminationRow row = TerminationRow::fromGrid(sheet.F1Book3, r);
    const auto deposited = [&](int k) {
        const Trace::Layer& l = trace.layers.at(k);
        return ChipOptics::Deposited{l.material, l.chipNm};
    };
    OpticalLayerStop out;
    out.designNm = sheet.F1Book1.number(r, BasicCol::ScaledOMThickness);
    out.endNm = end.chipNm;
    out.limitNm = stopLimitNm(row, out.designNm);
    LayerCurve curve(*scene, chipLayersBelow(scenario, r, deposited), end.material,
                     std::max(1.5 * out.designNm, end.chipNm) + 30.0);
    out.exactNm = exactStop(curve, row);
    return out;
}

// Every optically ended layer of the run (its cutoff "Auto") but `except`, against its exact stop;
// the stop empty when the layer is on no chip or has no end in the trace.
struct JudgedLayerStop
{
    int layer = 0;
    std::optional<OpticalLayerStop> stop;
};
inline std::vector<JudgedLayerStop> opticalStopsAsDeposited(const OpticalScenario& scenario,
                                                            const RunSheetModel& sheet, const Trace& trace,
                                                            int layers, int except = 0)
{
    std::vector<JudgedLayerStop> judged;
    for (int r = 1; r <= layers; ++r)
        if (r != except && sheet.F1Book3.text(r, TermCol::Cutoff) == "Auto")
            judged.push_back({r, opticalLayerStop(scenario, sheet, trace, r)});
    return judged;
}
