/*
 * Samples the signal of a monitor chip while its layers grow and writes the figures into the run's
 * grids. predictRange collects the chips touching a range and walks each from its first layer,
 * handing layers with a wavelength to predictLayer, while predictLayerSignal does the same for one
 * selected row. predictSimulationLayer instead takes a single value from simulated thicknesses.
 * All of them work on the one engine in m_chips, so a chip's inputs must be set before its layers
 * are stacked and evaluated. Flags in `state` steer the sampling loop, and scope guards put them
 * back on every way out.
 */
#include "monitor/model/optical/MonitorPrediction.h"

#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "common/ScopeExit.h"
#include "monitor/model/MonitorState.h"
#include "plant/model/PreSaveTest.h"
#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool opticalCutoff(const RunSheetModel& m, int row)
{
    return !crystalCutoff(m.F1Book3.text(row, TermCol::Cutoff));
}

} // namespace

MonitorPrediction::MonitorPrediction(MonitorProcessModel& model, MaterialLookup& materials, MonitorState* monitor)
    : m_model(model), m_monitor(monitor), m_chips(model.runSheet, materials)
{
}

MonitorPrediction::~MonitorPrediction() = default;

// The monitor's flag changes before the sink is called, so a sink that reads it sees the new
// value.
void MonitorPrediction::setRunning(bool running)
{
    if (m_monitor != nullptr)
        m_monitor->PredictionRunning = running;
    if (sink)
        sink->predictionRunning(running);
}

void MonitorPrediction::clearLayerPrediction(int row)
{
    clearSignalPrediction(m_model.runSheet, row);
}

// Here j counts from 1 within the chip, so the grid row is chip.start + j - 1: layer 3 of a chip
// starting at row 4 is row 6.
MonitorPrediction::LayerEnd MonitorPrediction::predictLayer(const Chip& chip, int j, Path path, int layerCount,
                                                            Progress* run)
{
    RunSheetModel& m = m_model.runSheet;
    const int row = chip.start + j - 1;
    // Cancel is taken before the layer writes anything, so a cancelled range holds finished layers
    // and cleared ones, none half written.
    if (path != Path::Single && run != nullptr && run->cancelRequested()) {
        run->poll();
        return LayerEnd::Cancelled;
    }
    const double d = m_chips.thickness(row);
    double q = 0.0;
    m.F1Book1.tryNumber(row, BasicCol::QuarterWaveThickness, q);
    const bool curves = path != Path::CurveLess;
    // A range predicts a layer of 1 nm or less at its start and end only; a single layer always
    // takes the sampling table.
    const int n = path == Path::Single || (curves && d > 1.0) ? LayerWatch::samplingSteps(d) : 1;
    // The loop below takes n + 1 samples, both ends included. With n = 1 the step is the whole
    // layer: 0.8 nm in a range is sampled at 0 and 0.8 nm.
    const double h = d / n;
    const int reload = path == Path::Single || chip.mixed ? 1 : 0;
    const std::string prefix = chip.quantity == 0 ? "R=" : "T=";
    const std::string rowText = std::to_string(row);
    const unsigned colour = static_cast<unsigned>(std::lround(m.F1Book1.number(row, BasicCol::LayerLineColor)));
    // The quarter-wave test belongs to range predictions; a single layer predicted while the
    // dialog shows is not tested.
    const bool testing = state.TestDialogVisible && path != Path::Single;

    m_chips.setChipLayers(chip, j);
    LayerWatch::Setup setup;
    setup.thicknessNm = d;
    setup.steps = n;
    setup.quarterWaveNm = q;
    // The layer starts where the layers above it end: after layers of 50 and 80 nm the third
    // starts at 130 nm.
    setup.startNm = m_chips.sumThickness(1, row - 1);
    double rate = 0.0;
    // Without a positive rate in the grid the setup keeps its own default.
    if (m.F1Book4.tryNumber(row, SignalCol::Rate, rate) && rate > 0.0)
        setup.rate = rate;
    setup.tscWindowSeconds = state.tscWindowSeconds;
    LayerWatch watch(setup);
    bool refined = false;

    for (int k = 0; k <= n; ++k) {
        const double t = k * h;
        const double signal = m_chips.evaluate(t, k == 0, reload, 0);
        const LayerWatch::SampleReport seen = watch.addSample(t, signal);
        const double quarterWaves = watch.quarterWavesAt(t);
        if (path == Path::CurveLess)
            state.status = "            CALCULATING  Layer " + rowText + " ... Please wait";
        else
            state.status = "            CALCULATING  Layer " + rowText + " :    QWOT = " + formatFixed(quarterWaves, 5) +
                           "        Signal [%] = " + formatFixed(signal, 3);
        // The start signal is known at the first sample and goes into both grids as the same text,
        // for example "R=45.13" for 45.128 when the chip's quantity is 0. The status line is
        // already set, so the progress report carries this layer's text.
        if (k == 0) {
            state.JvEdit60 = signal;
            const std::string text = prefix + formatNumber(signal, "0.00");
            m.F1Book1.setText(row, BasicCol::SignalStart, text);
            m.F1Book3.setText(row, 4, text);
            if (run != nullptr && path != Path::Single)
                run->report(row, layerCount, state.status);
        }
        if (curves && sink) {
            sink->curvePoint(row, watch.samples().back(), colour);
            if (seen.turned)
                sink->turningPoints(row, watch.turningPoints());
        }
        // Overwritten at each sample, so after the loop it tells about the last sample alone.
        refined = seen.refined;
        if (testing) {
            const int turns = static_cast<int>(watch.turningPoints().size());
            if (sink)
                sink->sample({row, quarterWaves, signal, turns});
            // Tested at each sample while exactly one turning point is counted, and at the layer's
            // end whatever the count. Layers with a crystal cut-off are exempt. A failure leaves
            // at once, before this layer's end signal and termination figures are written.
            if (opticalCutoff(m, row) && (turns == 1 || k == n) &&
                quarterWaveTestFails(q, quarterWaves, state.MinLayerQuarterWaves)) {
                state.RunSheetTestPassed = false;
                state.FailedLayer = row;
                return LayerEnd::TestFailed;
            }
        }
        if (k == n) {
            state.JvEdit50 = quarterWaves;
            state.JvEdit70 = signal;
            if (q > 0.0)
                m.F1Book1.setText(row, BasicCol::Qwot, formatFixed(quarterWaves, 4));
            else
                m.F1Book1.clearCell(row, BasicCol::Qwot);
            const std::string text = prefix + formatNumber(signal, "0.00");
            m.F1Book1.setText(row, BasicCol::SignalEnd, text);
            m.F1Book3.setText(row, 5, text);
            if (run != nullptr && path != Path::Single)
                run->poll();
        }
    }
    // Within the loop the list is sent on a turn; a refinement at the last sample without one
    // would otherwise not reach the sink.
    if (curves && refined && sink)
        sink->turningPoints(row, watch.turningPoints());
    // A window without a start stays empty here and is passed on as empty, rather than as a signal
    // of 0.
    std::array<std::optional<double>, 3> windowSignals;
    const std::array<std::optional<double>, 3> windowStarts = watch.tscWindowStarts();
    for (int w = 0; w < 3; ++w)
        if (windowStarts[w])
            windowSignals[w] = m_chips.evaluate(*windowStarts[w], true, reload, 0);
    writeLayerFigures(m, row, watch.finish(windowSignals));
    // The window samples were taken at other thicknesses, so the layer is put back at its full one
    // for what is evaluated next on this chip.
    m_chips.setLayerThickness(j, d);
    return LayerEnd::Done;
}

MonitorPrediction::Outcome MonitorPrediction::predictRange(int first, int last, Progress* run)
{
    RunSheetModel& m = m_model.runSheet;
    const int layers = m.layerCount();
    // The range is clamped to the sheet: 0 to 99 on a sheet of 12 layers becomes 1 to 12. A range
    // that is empty after that is done without touching anything.
    first = std::max(first, 1);
    last = std::min(last, layers);
    if (first > last)
        return Outcome::Done;
    const double before = m_chips.sumThickness(1, first - 1);
    const double end = before + m_chips.sumThickness(first, last);
    // Adding zeros leaves a sum exactly as it was, so the plain comparison finds a range without
    // thickness.
    const bool curves = end != before;
    if (!curves) {
        // Nothing to draw: one sample at the start of each layer, no curve.
        state.PlotPrediction = false;
        for (int row = first; row <= last; ++row) {
            if (sink)
                sink->clearLayer(row);
            clearLayerPrediction(row);
        }
    }

    // The chip holding the first layer, then every chip starting inside the range.
    std::vector<Chip> chips;
    // The first chip may start above the range, so it is looked up separately and the loop begins
    // one row later to avoid adding it twice. With chips at rows 1, 4 and 8, the range 5 to 10
    // takes those at 4 and 8.
    if (const int holder = m_chips.chipStartAbove(first); holder > 0)
        chips.push_back(m_chips.chipAt(holder));
    for (int row = first + 1; row <= last; ++row)
        if (!chipCellEmpty(m.F1Book2.text(row, ChipCol::Substrate)))
            chips.push_back(m_chips.chipAt(row));
    if (chips.empty()) {
        // The guard below is not set up yet, so the curve mode is put back by hand.
        state.PlotPrediction = true;
        return Outcome::NoChip;
    }

    setRunning(true);
    // Covers each later return and any exception. The running flag drops last, when the tables are
    // freed and the state is restored.
    const ScopeExit restore([this] {
        m_chips.signal().FreeMonitorNKTables();
        state.status.clear();
        state.PlotPrediction = true;
        setRunning(false);
    });

    // Checked before the curves are cleared, so a range that has thickness but no wavelength keeps
    // its earlier curves and cells.
    bool any = false;
    for (const Chip& chip : chips)
        for (int j = 1; j <= chip.count && !any; ++j) {
            const int row = chip.start + j - 1;
            any = row >= first && row <= last && m_chips.hasWavelength(row);
        }
    if (!any)
        return Outcome::Done;
    if (curves) {
        if (sink)
            sink->chartRange(before, end);
        for (int row = first; row <= last; ++row) {
            if (sink)
                sink->clearLayer(row);
            clearLayerPrediction(row);
        }
    }
    state.status.clear();
    // Used for the progress report alone; the loops are bounded by the sheet's own count.
    const int layerCount = static_cast<int>(std::lround(m.parameter(ParamRow::LayerCount)));
    const Path path = curves ? Path::Range : Path::CurveLess;

    for (const Chip& chip : chips) {
        m_chips.setEngineInputs(chip);
        // Starts at the chip's first layer even when that lies above the range, because the later
        // layers grow on it. A chip at row 4 with a range from row 6 first stacks rows 4 and 5
        // without writing figures for them.
        for (int j = 1; j <= chip.count; ++j) {
            const int row = chip.start + j - 1;
            if (row > layers)
                break;
            const bool inRange = row >= first && row <= last;
            if (inRange && m_chips.hasWavelength(row)) {
                switch (predictLayer(chip, j, path, layerCount, run)) {
                case LayerEnd::Done:
                    break;
                case LayerEnd::Cancelled:
                    return Outcome::Cancelled;
                case LayerEnd::TestFailed:
                    return Outcome::TestFailed;
                }
            } else if (m_chips.hasWavelength(row)) {
                // A layer of the chip outside the range joins the chip's stack at full thickness.
                m_chips.setChipLayers(chip, j);
                m_chips.evaluate(m_chips.thickness(row), true, chip.mixed ? 1 : 0, 1);
            } else if (inRange && curves && sink) {
                sink->hideLayer(row);
            }
        }
    }
    // A cancelled or failed range has returned by now, so the label range stays that of the last
    // completed one.
    if (curves) {
        state.LabelFirstLayer = first;
        state.LabelLastLayer = last;
        state.PredictFromGrid = false;
        if (sink)
            sink->placeLabels(first, last);
    }
    return Outcome::Done;
}

void MonitorPrediction::predictLayerSignal()
{
    const int row = state.SelectedLayer;
    // The busy flag also guards against re-entry: a call arriving while a single layer is being
    // predicted returns at once.
    if (row < 1 || row > m_model.runSheet.layerCount() || state.LayerPredictionBusy)
        return;
    const int start = m_chips.chipStartAbove(row);
    if (start == 0 || !m_chips.hasWavelength(row))
        return;
    const Chip chip = m_chips.chipAt(start);
    // A chip above that ends before this layer does not carry it.
    if (row - start + 1 > chip.count)
        return;
    const double xStart = m_chips.sumThickness(1, row - 1);
    if (sink) {
        // The order matters: chartRange hides all layers, and clearLayer then shows this one again
        // for its new curve.
        sink->chartRange(xStart, xStart + m_chips.thickness(row));
        sink->clearLayer(row);
    }
    state.LayerPredictionBusy = true;
    const ScopeExit done([this] {
        m_chips.signal().FreeMonitorNKTables();
        state.LayerPredictionBusy = false;
        state.status.clear();
    });
    m_chips.setEngineInputs(chip);
    predictLayer(chip, row - start + 1, Path::Single, 0, nullptr);
}

// All rows up to the current one are filled in, since the layers beneath enter the stack at their
// simulated thickness too. With `fresh` false the engine keeps the inputs of an earlier call, so
// moving to another chip needs a fresh one.
void MonitorPrediction::predictSimulationLayer(bool fresh)
{
    const int current = state.CurrentLayer;
    GridSheet& errors = m_model.F1Book9;
    // Rows without a simulated thickness take it from the crystal thickness and the tooling
    // factors, with no thickness error and no noise.
    for (int row = 1; row <= current; ++row) {
        if (!errors.isEmpty(row, ErrorCol::ScaledOMThickness)) {
            if (errors.isEmpty(row, ErrorCol::SignalToNoise))
                errors.setNumber(row, ErrorCol::SignalToNoise, 0.0);
            continue;
        }
        errors.setNumber(row, ErrorCol::DeltaThickness, 0.0);
        errors.setNumber(row, ErrorCol::SignalToNoise, 0.0);
        const double crystalTooling = errors.number(row, ErrorCol::CrystalTooling);
        // Tooling factors of 1.2 optical and 0.8 crystal turn 50 nm on the crystal into 75 nm. A
        // crystal factor of 0 cannot divide, so the cell stays empty and the row is tried again at
        // the next call.
        if (crystalTooling != 0.0)
            errors.setNumber(row, ErrorCol::ScaledOMThickness,
                             errors.number(row, ErrorCol::OpticalTooling) / crystalTooling *
                                 errors.number(row, ErrorCol::CrystalThickness));
    }
    const int start = m_chips.chipStartAbove(current);
    if (start == 0)
        return;
    const Chip chip = m_chips.chipAt(start);
    // A chip at row 3 with 4 layers carries rows 3 to 6; row 8 would give j = 6 and is left alone.
    const int j = current - start + 1;
    if (j > chip.count || !m_chips.hasWavelength(current))
        return;
    int reload = chip.mixed ? 1 : 0;
    if (fresh) {
        m_chips.setEngineInputs(chip);
        // The tables are marked not ready together with the forced reload, so a fresh call does
        // not build on those of an earlier layer.
        m_chips.signal().MonitorTablesReady = false;
        reload = 1;
    }
    m_chips.setChipLayers(chip, j, [this](int r) {
        double d = 0.0;
        m_model.F1Book9.tryNumber(r, ErrorCol::ScaledOMThickness, d);
        return d;
    });
    m_chips.signal().ComputeMonitorSignal(reload, 0);
    state.OMSignal = m_chips.signal().MonitorSignal;
    if (m_monitor != nullptr)
        m_monitor->Status.OMSignal = m_chips.signal().MonitorSignal;
}

// The verdict is reset first because predictLayer writes it on a failure alone. Setting
// TestDialogVisible is what switches the test on inside the sampling loop, and the guard clears it
// even after an exception.
RunSheetTestOutcome MonitorPrediction::runRunSheetTest(double minQuarterWaves, Progress* run)
{
    state.MinLayerQuarterWaves = minQuarterWaves;
    state.RunSheetTestPassed = true;
    state.FailedLayer = 0;
    state.TestDialogVisible = true;
    const ScopeExit hidden([this] { state.TestDialogVisible = false; });
    const Outcome outcome = predictRange(1, m_model.runSheet.layerCount(), run);
    RunSheetTestOutcome result;
    result.minLayerQuarterWaves = minQuarterWaves;
    result.cancelled = outcome == Outcome::Cancelled;
    // A cancelled test does not pass, even if no layer had failed so far. A range with nothing to
    // predict, or without a chip, passes.
    result.passed = outcome != Outcome::Cancelled && state.RunSheetTestPassed;
    return result;
}

RunSheetTestOutcome PredictionTestRunner::runRunSheetTest(MonitorProcessModel& model)
{
    MonitorPrediction prediction(model, m_materials, m_monitor);
    prediction.sink = sink;
    const RunSheetTestOutcome outcome = prediction.runRunSheetTest(m_minQuarterWaves, run);
    // The prediction lives for this call alone, so the failed row is copied out before it goes.
    failedLayer = prediction.state.FailedLayer;
    return outcome;
}

// The state flips even when no label lies in range. For a range of 100 to 200 a label at 100 is
// taken and one at 200 is not. The returned rows are for the caller to apply; no label is changed
// here.
LayerLabelToggle::Change LayerLabelToggle::press(double axisMin, double axisMax, const std::vector<Layer>& layers)
{
    m_labelling = !m_labelling;
    Change change;
    change.show = m_labelling;
    for (const Layer& l : layers) {
        if (l.labelLeft < axisMin || l.labelLeft >= axisMax)
            continue;
        if (!m_labelling || (l.curveShown && l.curveHasPoints))
            change.rows.push_back(l.row);
    }
    return change;
}
