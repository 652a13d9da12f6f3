/*
 * Prepares the monitor for a layer in two timer ticks. The first clears the per-layer state and,
 * for an optically terminated layer, works out the start signal, the resampled reference trace,
 * its chart and the panel texts; other layers get blank panels and plain charts. The second stops
 * the job and either starts the sequencer's upload or, in the optical-monitor test, only shows the
 * deposit state. Whoever starts the job must first set OMSetupTick to 0, as
 * OMTestControl::handOverLayer() does. Both layer kinds fill one panel map, which setUpLayer()
 * completes and shows.
 */
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include "monitor/model/JobNames.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Sets the number of trace points rather than their exact spacing. As both ends are included,
// 60000 ms gives 120 points that lie 60000 / 119, or about 504.2 ms, apart.
constexpr double kSampleMs = 500.0;

// A grid number as text with the pattern, empty when the cell is empty.
std::string formattedOrEmpty(const GridSheet& sheet, int row, int col, const char* pattern)
{
    if (sheet.text(row, col).empty())
        return {};
    return formatNumber(sheet.number(row, col), pattern);
}

// The value after the two-character "R=" or "T=" of a start signal text, as the panel shows it.
std::string startSignalCaption(const std::string& text)
{
    // Keeps at most six characters: "R=45.12345" gives "45.123", and a bare "R=" gives an empty
    // text. The prefix itself is not checked.
    return text.size() > 2 ? text.substr(2, 6) : std::string();
}

} // namespace

OpticalLayerSetup::OpticalLayerSetup(MonitorState& state, TimerScheduler& scheduler,
                                     const MonitorProcessModel& process, const PredictedLayerCurves& curves,
                                     MaterialLookup& materials, CommandSequencer& sequencer,
                                     OpticalSetupDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_process(process), m_curves(curves), m_materials(materials),
      m_sequencer(sequencer), m_display(display)
{
    m_scheduler.addJob(job::kOpticalLayerSetup, 400ms, [this] { tick(); });
}

double OpticalLayerSetup::slopeLimit(double tsv)
{
    // The two parts meet at 10, where 10 / 5 is also 2.0, so the limit has no jump. A value of 4
    // gives 0.8, and 25 gives 2.0.
    return tsv > 10.0 ? 2.0 : tsv / 5.0;
}

// Linear interpolation between evenly spaced predicted points. For example, {10, 20, 40} over 2000
// ms has points at 0, 1000 and 2000 ms; four samples fall at 0, 666.7, 1333.3 and 2000 ms and give
// 10, 16.67, 26.67 and 40.
ReferenceTrace OpticalLayerSetup::resample(const std::vector<double>& predicted, double depositionMs)
{
    ReferenceTrace trace;
    const std::size_t n = predicted.size();
    // The negated comparison also rejects NaN, which "depositionMs <= 0.0" would let through.
    // Fewer than two points would make n - 1 zero or wrap around in the divisions below.
    if (!(depositionMs > 0.0) || !std::isfinite(depositionMs) || n < 2)
        return trace;
    const long m = std::lround(depositionMs / kSampleMs);
    // One sample would divide by count - 1 = 0. 700 ms rounds to 1 and gets no trace, 750 ms
    // rounds to 2 and does. The trace is still untouched here, so all its vectors come back empty
    // together.
    if (m < 2)
        return trace;
    trace.predictedSignal = predicted;
    trace.predictedTimeMs.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        trace.predictedTimeMs[i] = static_cast<double>(i) * depositionMs / static_cast<double>(n - 1);

    const auto count = static_cast<std::size_t>(m);
    trace.timeMs.resize(count);
    trace.signal.resize(count);
    const std::vector<double>& t = trace.predictedTimeMs;
    for (std::size_t k = 0; k < count; ++k) {
        const double time = static_cast<double>(k) * depositionMs / static_cast<double>(count - 1);
        trace.timeMs[k] = time;
        if (k == 0) {
            // The two ends are copied rather than interpolated, so rounding in the times cannot
            // shift the start or end signal.
            trace.signal[k] = predicted.front();
        } else if (k + 1 == count) {
            trace.signal[k] = predicted.back();
        } else {
            // The predicted interval that holds the time (the curve's points are evenly spaced).
            std::size_t j = std::upper_bound(t.begin(), t.end(), time) - t.begin();
            // Keeps both j - 1 and j inside the curve, even if rounding puts the time at or beyond
            // the last predicted point.
            j = std::clamp<std::size_t>(j, 1, n - 1);
            const std::size_t lo = j - 1;
            if (time == t[lo])
                trace.signal[k] = predicted[lo];
            else
                trace.signal[k] =
                    predicted[lo] + (predicted[j] - predicted[lo]) * (time - t[lo]) / (t[j] - t[lo]);
        }
    }
    return trace;
}

void OpticalLayerSetup::tick()
{
    // Counts up before the test, so a counter of 0 leads to the set-up and any later value to the
    // hand-over.
    const int tick = ++m_state.Layer.OMSetupTick;
    if (tick == 1) {
        setUpLayer();
        return;
    }
    // The job repeats by itself; left on, it would hand the same layer over again 400 ms later.
    m_scheduler.setEnabled(job::kOpticalLayerSetup, false);
    if (m_state.OMTestMode) {
        // The same text as OMTestControl::kDepositState; the two must be changed together.
        m_state.RunStateText = "Deposit - OM Test";
        m_display.showRunState(m_state.RunStateText);
    } else {
        handOver();
    }
}

void OpticalLayerSetup::handOver()
{
    m_sequencer.startBlock(CommandBlock::LayerUpload);
}

void OpticalLayerSetup::setUpLayer()
{
    MonitorState& s = m_state;
    LayerRunState& layer = s.Layer;
    m_display.clearOpticalSeries();
    // Turning-point and chart-time values belong to one layer and must not carry over, so they are
    // reset before any kind of layer branches off.
    layer.TurningPointCount = 0;
    layer.SlopeSignsPrimed = false;
    layer.OMChartTime = 0.0;
    layer.OMChartTimeBase = 0.0;
    if (s.OMTestMode) {
        // Only the test starts these from zero here; in production they are left as they stand.
        s.Status.ThicknessMeasured = 0.0;
        s.Status.DepositTimer = 0;
    }
    m_display.showPanels({{"Relat", " "}, {"LastMin", " "}, {"LastMax", " "}, {"LTPDT", " "}});
    m_display.resetTurningPointBar();

    if (s.RunMode == "Manual" && !s.OMTestMode) {
        // Manual layers need no set-up and go on at once. Without stopping the job, the second
        // tick would start the upload block a second time.
        m_scheduler.setEnabled(job::kOpticalLayerSetup, false);
        handOver();
        return;
    }

    const int r = layer.CurrentLayer;
    const RunSheetModel& sheet = m_process.runSheet;
    // All three conditions must hold: a crystal thickness above 0, a cutoff that is not a crystal
    // one, and no manual target. "No target" is a single space, so an empty ManualTarget would
    // make the layer count as not optical.
    const bool optical = sheet.F1Book1.number(r, BasicCol::CrystalThickness) > 0.0 &&
                         !crystalCutoff(sheet.F1Book3.text(r, TermCol::Cutoff)) &&
                         m_state.ManualTarget == " ";
    std::map<std::string, std::string> panels;
    if (optical)
        setUpOpticalLayer(r, panels);
    else
        setUpOtherLayer(r, panels);

    // Panels the two kinds of layer share.
    panels["Panel170"] = sheet.F1Book1.text(r, BasicCol::Material);
    panels["Panel172"] = std::to_string(r) + " of " + std::to_string(m_process.RunLayerCount);
    std::string source;
    // The source columns are not tied to the layer's row, so the whole sheet is searched for the
    // layer's material. The first match wins; with none, the source panel stays empty.
    for (int row = 1; row <= sheet.F1Book1.maxRow(); ++row)
        if (sheet.F1Book1.text(row, BasicCol::SourceMaterial) == panels["Panel170"]) {
            source = sheet.F1Book1.text(row, BasicCol::SourceName);
            break;
        }
    panels["Panel174"] = source;
    panels["Panel175"] = formatNumber(sheet.F1Book1.number(r, BasicCol::DesignThickness), "0.00");
    panels["Panel176"] = formatNumber(sheet.F1Book1.number(r, BasicCol::CrystalThickness), "0.00");
    const std::string cutoff = sheet.F1Book3.text(r, TermCol::Cutoff);
    panels["Panel191"] = cutoff == "T&P" ? "Time & Power" : cutoff;
    // Shown in one call after both parts have filled the map, so the shared panels and those of
    // the layer kind appear together.
    m_display.showPanels(panels);
}

// Fills the panel map and the layer's reference data for row r. The start signal comes first, then
// the trace, the chart built from it, the chip data, and last the material constants, which need
// the substrate found with the chip.
void OpticalLayerSetup::setUpOpticalLayer(int r, std::map<std::string, std::string>& panels)
{
    MonitorState& s = m_state;
    LayerRunState& layer = s.Layer;
    const RunSheetModel& sheet = m_process.runSheet;
    const GridSheet& basic = sheet.F1Book1;
    const GridSheet& term = sheet.F1Book3;
    const GridSheet& chips = sheet.F1Book2;

    layer.OMFitCoefficients = {0.0, 0.0, 0.0};
    const double wavelength = basic.number(r, BasicCol::MonitorWavelength);
    // Parses the shortened caption rather than the full cell, so the start signal used is the one
    // the panel shows.
    const auto fromGrid = [&] {
        const std::string caption = startSignalCaption(term.text(r, 4));
        panels["SignalS"] = caption;
        double signal = 0.0;
        parseNumber(caption, signal);
        layer.LayerStartSignal = signal;
    };
    // A chip named in this row means a new chip, so the previous layer's end signal does not apply
    // and the grid's value is taken.
    if (!chipCellEmpty(basic.text(r, BasicCol::MonitorChip))) {
        fromGrid();
    } else if (r > 1) {
        // A change of wavelength also breaks the continuity, even on the same chip. The check for
        // r > 1 above ensures there is a previous row to compare with.
        if (wavelength != basic.number(r - 1, BasicCol::MonitorWavelength)) {
            fromGrid();
        } else {
            // The signal continues from the end of the previous layer.
            panels["SignalS"] = formatNumber(s.TermSignal, "0.00");
            layer.LayerStartSignal = s.TermSignal;
        }
    }
    layer.OMSlopeLimit = slopeLimit(sheet.F1Book4.number(r, SignalCol::FirstResult));

    panels["Panel110"] = formatNumber(wavelength, "0.0");
    panels["Panel111"] = " ";
    panels["NoOfCy"] = "0 of " + formatNumber(term.number(r, 3), "0");
    panels["RelatTarg"] = formatNumber(term.number(r, 8), "0.00");
    m_display.resetCurveFitAxes();

    // The reference trace: the predicted curve over the layer's deposition time.
    const double crystalNm = basic.number(r, BasicCol::CrystalThickness);
    const double rate = sheet.F1Book4.number(r, SignalCol::Rate);
    // A crystal thickness of 100 and a rate of 5 give 200000 ms, hence 400 trace points. A rate of
    // 0 gives a time of 0, which resample() answers with an empty trace.
    const double depositionMs = rate > 0.0 ? crystalNm * 10000.0 / rate : 0.0;
    layer.Reference = resample(m_curves.layerSignals(r), depositionMs);
    layer.OMReferenceCount = static_cast<int>(layer.Reference.timeMs.size());
    // A quarter wave the sampling cannot resolve: the operator is told before the layer starts.
    if (const double quarterWaves = basic.number(r, BasicCol::Qwot);
        unresolvedBySampling(layer.OMReferenceCount, quarterWaves))
        s.Messages.note(unresolvedLayerNote(r, layer.OMReferenceCount / quarterWaves, crystalNm / 100.0));

    ReferenceChart chart;
    const double d = basic.number(r, BasicCol::ScaledOMThickness);
    chart.thicknessNm = d;
    chart.bottomTitle = "Thickness = " + formatNumber(d, "0.0") + " nm";
    chart.colour = static_cast<unsigned>(std::lround(basic.number(r, BasicCol::LayerLineColor)));
    const std::vector<double>& signal = layer.Reference.signal;
    const std::size_t m = signal.size();
    // Spreads the samples evenly from 0 to d. The divisor m - 1 cannot be zero here, because
    // resample() returns either no points or at least two.
    for (std::size_t k = 0; k < m; ++k)
        chart.points.emplace_back(static_cast<double>(k) * d / static_cast<double>(m - 1), signal[k]);
    // An empty trace has no minimum or maximum to dereference; the increment then keeps its
    // default of 0.
    if (m > 0) {
        const auto [lo, hi] = std::minmax_element(signal.begin(), signal.end());
        chart.leftIncrement = (*hi - *lo) / 10.0;
    }
    // The same time as depositionMs, rounded to whole seconds for the title and the top axis.
    const long seconds = rate > 0.0 ? std::lround(crystalNm * 10.0 / rate) : 0;
    chart.title = "Signal [%]            Time = " + FormatMsAsHMS(static_cast<std::int64_t>(seconds) * 1000);
    chart.topMaxMinutes = static_cast<double>(seconds) / 60.0;
    // A fifth of the axis, in minutes: 200 s gives a maximum of 3.33 and an increment of 0.67.
    chart.topIncrement = static_cast<double>(seconds) / 300.0;
    m_display.showReferenceChart(chart);

    // The chip: the nearest row at or above with a chip name starts it.
    int first = 0;
    // Rows below a chip's first row leave the chip cell empty, so the search runs upwards and ends
    // at the first name found; first stays 0 if there is none.
    for (int row = r; row >= 1 && first == 0; --row)
        if (!chipCellEmpty(chips.text(row, ChipCol::Chip)))
            first = row;
    // Starts at 1 and grows with each chip that begins above this one. With chips starting at rows
    // 1, 5 and 9, layer 7 is on chip 2 of 3, at position 7 - 5 + 1 = 3.
    int chipNumber = 1, chipCount = 0;
    for (int row = 1; row <= m_process.RunLayerCount; ++row)
        if (!chipCellEmpty(chips.text(row, ChipCol::Chip))) {
            ++chipCount;
            if (row < first)
                ++chipNumber;
        }
    std::string substrate;
    // Without a chip none of these panels is set and the substrate stays empty, which also skips
    // its lookup below.
    if (first > 0) {
        const std::string faces = chips.text(first, ChipCol::Faces);
        const std::string mode = chips.text(first, ChipCol::ReflOrTrans);
        std::string fabrication;
        if (faces == "1")
            fabrication = mode == "T" ? "Polish/Polish/AR" : "Polish/Ground";
        else if (faces == "2")
            fabrication = "Polish/Polish";
        substrate = chips.text(first, ChipCol::Substrate);
        panels["Panel157"] = "Position on Monitor Chip " + std::to_string(chipNumber);
        panels["Panel173"] =
            std::to_string(r - first + 1) + " of " + chips.text(first, ChipCol::LayersOnChip);
        panels["Panel200"] = chips.text(first, ChipCol::Chip);
        panels["Panel202"] = std::to_string(chipNumber) + " of " + std::to_string(chipCount);
        panels["Panel203"] = substrate;
        panels["Panel204"] = fabrication;
        panels["Panel205"] = mode == "R" ? "Reflection" : mode == "T" ? "Transmission" : "";
    }
    panels["Panel177"] = formatNumber(d, "0.00");
    panels["Panel178"] = formatNumber(wavelength, "0.0");
    const double qw = basic.number(r, BasicCol::Qwot);
    panels["Panel179"] = qw != 0.0 ? formatNumber(qw, "0.0000") : "";
    panels["Panel184"] = term.text(r, 3);
    panels["Panel180"] = basic.text(r, BasicCol::SignalStart);
    panels["Panel182"] = basic.text(r, BasicCol::SignalEnd);
    panels["Panel186"] = formattedOrEmpty(term, r, 6, "0.00");
    panels["Panel187"] = formattedOrEmpty(term, r, 7, "0.00");
    panels["Panel189"] = formattedOrEmpty(term, r, 8, "0.00");

    // n and k at the monitoring wavelength; a material that cannot be read leaves its panels empty.
    const double um = wavelength / 1000.0;
    double n = 0.0, k = 0.0;
    // Blanked before the lookups, since a failing one leaves the try block before it writes its
    // panel.
    panels["Panel206"] = panels["Panel207"] = panels["Panel211"] = "";
    if (!substrate.empty()) {
        try {
            // nkAt() takes no material name, so it depends on the load just before it; the same
            // lookup object serves the substrate and then the layer material.
            m_materials.load(MaterialLookup::Library::Substrates, substrate);
            m_materials.nkAt(um, n, k);
            panels["Panel206"] = formatNumber(n, "0.00000");
            panels["Panel207"] = formatNumber(k, "0.00000");
        } catch (const std::exception& e) {
            s.Messages.note(e.what());
        }
    }
    // A try block of its own, so an unreadable substrate does not keep the layer material's index
    // from being shown. Only n has a panel here.
    try {
        m_materials.load(MaterialLookup::Library::Materials, basic.text(r, BasicCol::Material));
        m_materials.nkAt(um, n, k);
        panels["Panel211"] = formatNumber(n, "0.00000");
    } catch (const std::exception& e) {
        s.Messages.note(e.what());
    }
}

// Blanks each panel that setUpOpticalLayer() can fill, so nothing from an earlier optical layer
// stays visible. A panel added there needs an entry here too.
void OpticalLayerSetup::setUpOtherLayer(int, std::map<std::string, std::string>& panels)
{
    for (const char* name : {"SignalS", "Panel110", "Panel111", "NoOfCy", "RelatTarg"})
        panels[name] = " ";
    // The count and the trace are cleared together, because the count must match the trace's
    // number of points.
    m_state.Layer.OMReferenceCount = 0;
    m_state.Layer.Reference = {};
    m_display.showPlainCharts();
    // The callback is optional, and calling an empty std::function throws. It runs after
    // showPlainCharts(), so a listener can adjust the axes that call has just set.
    if (onPlainCharts)
        onPlainCharts();
    m_display.resetCurveFitAxes();
    panels["Panel157"] = "Position on Monitor Chip ";
    for (const char* name : {"Panel173", "Panel177", "Panel178", "Panel179", "Panel184", "Panel180",
                             "Panel182", "Panel186", "Panel187", "Panel189", "Panel211", "Panel200",
                             "Panel202", "Panel203", "Panel204", "Panel205", "Panel206", "Panel207"})
        panels[name] = "";
}
