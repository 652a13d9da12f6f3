/*
 * Simulates the monitor signal while the layers of a run sheet grow, and writes the figures found
 * to the sheet's pages. A plot settles the row range, plotRange picks the chips that matter to it,
 * and computeLayer steps through one layer and feeds each signal value to a LayerWatch. Layers of
 * one chip are taken in order, because a layer's signal builds on those already on the chip.
 * Curves go to an optional sink and progress to optional receivers. The quarter-wave test runs
 * through the same path, steered by flags in the shared state, and puts the pages back unless it
 * passes.
 */
#include "plant/model/MonitorSimulation.h"

#include "common/NumberFormat.h"
#include "common/ScopeExit.h"
#include "plant/model/PreSaveTest.h"
#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

MonitorSimulation::MonitorSimulation(RunSheetModel& model, MaterialLookup& materials)
    : m_model(model), m_materials(materials), m_chips(model, materials)
{
}

MonitorSimulation::~MonitorSimulation() = default;

int MonitorSimulation::samplingSteps(double d)
{
    return LayerWatch::samplingSteps(d);
}

std::string MonitorSimulation::relativeText(double value)
{
    return LayerWatch::relativeText(value);
}

// A cell without a readable number gives 0.0, which computeLayer takes as "no quarter wave known".
double MonitorSimulation::quarterWave(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::QuarterWaveThickness, v) ? v : 0.0;
}

// Optical is whatever crystalCutoff does not claim, so a new crystal cutoff text has to be made
// known to that function or its layers will be tested as optical ones.
bool MonitorSimulation::opticalCutoff(int row) const
{
    return !crystalCutoff(m_model.F1Book3.text(row, TermCol::Cutoff));
}

// A filled Substrate cell marks the first row of a chip. Going down the rows returns the chips
// sorted by start row, and plotRange relies on that order when it picks the first chip below its
// range.
std::vector<MonitorSimulation::Segment> MonitorSimulation::allSegments() const
{
    std::vector<Segment> out;
    for (int row = 1; row <= m_model.layerCount(); ++row)
        if (!chipCellEmpty(m_model.F1Book2.text(row, ChipCol::Substrate)))
            out.push_back(m_chips.chipAt(row));
    return out;
}

void MonitorSimulation::report(MonitorProgress::Stage stage, int row, int sample, double qwot, double signal,
                               const std::string& status)
{
    if (!progress)
        return;
    MonitorProgress p;
    p.stage = stage;
    p.row = row;
    p.sample = sample;
    p.qwot = qwot;
    p.signal = signal;
    // The count is read from the trace at this moment, so computeLayer adds a turning point before
    // it reports the sample that revealed it. A row beyond the traces reports 0.
    p.turningPoints =
        row < static_cast<int>(m_traces.size()) ? static_cast<int>(m_traces[row].turning.size()) : 0;
    p.status = status;
    progress(p);
}

// Progress counts from the first row of the run. For rows 3 to 6, starting row 4 reports 1 of 4
// and finishing it reports 2 of 4.
void MonitorSimulation::reportLayer(int row, bool done, const std::string& status)
{
    if (m_run != nullptr)
        m_run->report(row - m_runFirst + (done ? 1 : 0), m_runLast - m_runFirst + 1, status);
}

// Computes layer i of the chip from zero to full thickness and fills its trace and page cells. It
// returns false both on a cancel and on a failed quarter-wave test; the caller tells them apart by
// asking cancelled(). Either way the closing figures of the layer are not written.
bool MonitorSimulation::computeLayer(const Segment& seg, int i, Path path)
{
    const int row = seg.start + i - 1;
    const double d = m_chips.thickness(row);
    const double q = quarterWave(row);
    const bool curves = path != Path::Calculate;
    // A single layer is sampled in steps, and so is a plotted layer thicker than 1 nm. In the
    // remaining cases n is 1, which means only the start and the end of the layer are evaluated.
    const int n =
        path == Path::Single ? samplingSteps(d) : (path == Path::Plot && d > 1.0 ? samplingSteps(d) : 1);
    const double h = d / n;
    const int reload = (path == Path::Single || seg.mixed) ? 1 : 0;
    const std::string prefix = seg.quantity == 0 ? "R=" : "T=";
    const std::string rowText = std::to_string(row);
    GridSheet& basic = m_model.F1Book1;
    GridSheet& term = m_model.F1Book3;

    m_chips.setChipLayers(seg, i);
    LayerTrace& trace = m_traces[row];
    trace.turning.clear();
    // A redraw keeps the old samples until the new ones replace them after the loop, so a cancel
    // in between leaves the previous samples in the trace.
    const bool redraw = path == Path::Single && !state.FirstStepPending;
    if (!redraw)
        trace.samples.clear();
    trace.computed = true;
    const double a = m_chips.sumThickness(1, row - 1);
    LayerWatch::Setup setup;
    setup.thicknessNm = d;
    setup.steps = n;
    setup.quarterWaveNm = q;
    setup.startNm = a;
    // A rate that is missing, unreadable, zero or negative leaves the value that Setup starts
    // with.
    double rate = 0.0;
    if (m_model.F1Book4.tryNumber(row, SignalCol::Rate, rate) && rate > 0.0)
        setup.rate = rate;
    setup.tscWindowSeconds = tscWindowSeconds;
    LayerWatch watch(setup);
    bool refined = false;
    std::string status;

    // The bound is inclusive, so n steps give n + 1 samples. If d is 100 and n is 50, h is 2 and
    // the samples lie at 0, 2 and so on up to 100. The first pass writes the start signal and the
    // last one the end signal.
    for (int k = 0; k <= n; ++k) {
        if (cancelled()) {
            // A layer stopped half-way keeps no figures.
            clearSignalPrediction(m_model, row);
            return false;
        }
        const double y = m_chips.evaluate(k * h, k == 0, reload, 0);
        const LayerWatch::SampleReport seen = watch.addSample(k * h, y);
        const double qwot = watch.quarterWavesAt(k * h);
        if (path == Path::Calculate)
            status = "            CALCULATING  Layer " + rowText + " ... Please wait";
        else
            status = "            CALCULATING  Layer " + rowText + " :    QWOT = " + formatFixed(qwot, 5) +
                     "        Signal [%] = " + formatFixed(y, 3);
        if (k == 0) {
            state.JvEdit6 = y;
            const std::string text = prefix + formatNumber(y, "0.00");
            basic.setText(row, BasicCol::SignalStart, text);
            term.setText(row, 4, text);
            report(MonitorProgress::Stage::LayerStart, row, 0, 0.0, y, "");
            reportLayer(row, false, status);
        }
        if (curves) {
            if (sink)
                sink->curvePoint(row, k, watch.samples().back(), redraw);
            if (seen.turned) {
                trace.turning.push_back(seen.turning);
                if (sink)
                    sink->turningPoints(row, trace.turning);
            }
        }
        // The value is overwritten at each sample, so after the loop it speaks for the last one
        // alone.
        refined = seen.refined;
        report(MonitorProgress::Stage::Sample, row, k, qwot, y, status);

        // The test looks at an optically cut layer at each sample for as long as exactly one
        // turning point is known, and again at the last sample whatever the count. Leaving here
        // skips the rest of the layer; runQuarterWaveTest restores the pages afterwards.
        if (state.TestDialogVisible && path != Path::Single && opticalCutoff(row) &&
            (trace.turning.size() == 1 || k == n)) {
            if (quarterWaveTestFails(q, qwot, minLayerQuarterWaves)) {
                state.RunSheetTestPassed = false;
                state.FailedLayer = row;
                return false;
            }
        }
        if (k == n) {
            state.JvEdit5 = qwot;
            state.JvEdit7 = y;
            // Without a known quarter wave the cell is emptied, so that a QWOT from an earlier run
            // does not pass for a current one.
            if (q > 0.0)
                basic.setText(row, BasicCol::Qwot, formatFixed(qwot, 4));
            else
                basic.clearCell(row, BasicCol::Qwot);
            const std::string text = prefix + formatNumber(y, "0.00");
            basic.setText(row, BasicCol::SignalEnd, text);
            term.setText(row, 5, text);
        }
    }
    // A calculate run samples just the two ends and keeps no curve. Its trace stays empty, and
    // placeMarkers skips such rows.
    if (curves)
        trace.samples = watch.samples();
    std::array<std::optional<double>, 3> windowSignals;
    const std::array<std::optional<double>, 3> windowStarts = watch.tscWindowStarts();
    // The watch's own list now replaces the points gathered one at a time, and the sink is sent
    // the whole list again.
    if (curves && refined) {
        trace.turning = watch.turningPoints();
        if (sink)
            sink->turningPoints(row, trace.turning);
    }
    // The window starts are taken from the watch after the last sample, so the signals there need
    // evaluations of their own. A window without a start keeps an unset signal, which is passed on
    // as such to finish.
    for (int w = 0; w < 3; ++w)
        if (windowStarts[w])
            windowSignals[w] = m_chips.evaluate(*windowStarts[w], true, reload, 0);
    writeFigures(row, watch.finish(windowSignals), path == Path::Plot);
    // The window evaluations above may have ended at a partial thickness, so the full thickness is
    // set last for the layers that follow on this chip.
    m_chips.setLayerThickness(i, d);
    report(MonitorProgress::Stage::LayerEnd, row, n, state.JvEdit5, state.JvEdit7, "");
    reportLayer(row, true, status);
    return true;
}

// The page figures are written in every case. The cycle and relative values in the state are left
// alone during a plot over a range, where quiet is true.
void MonitorSimulation::writeFigures(int row, const LayerWatch::Figures& figures, bool quiet)
{
    writeLayerFigures(m_model, row, figures);
    if (figures.turns && !quiet) {
        const LayerWatch::TurnFigures& f = *figures.turns;
        state.CycleVal = std::to_string(f.cycles);
        state.RelVal = f.relative ? relativeText(*f.relative) : " ";
        state.RelValColor = f.relativeColor;
    }
}

// The label counts the filled Chip cells down to and including the row: with chips named in rows 1
// and 4, row 5 gets "C2 L5".
void MonitorSimulation::placeMarkers(int first, int last)
{
    if (!sink)
        return;
    for (int row = first; row <= last && row < static_cast<int>(m_traces.size()); ++row) {
        if (m_traces[row].samples.empty())
            continue;
        int chip = 0;
        for (int r = 1; r <= row; ++r)
            if (!chipCellEmpty(m_model.F1Book2.text(r, ChipCol::Chip)))
                ++chip;
        sink->marker(row, m_traces[row].samples.front(),
                     "C" + std::to_string(chip) + " L" + std::to_string(row));
    }
}

void MonitorSimulation::plot(Progress* run)
{
    // The previous receiver comes back on every way out, exceptions included. This also lets
    // recalculateLayer set m_run again inside a plot without losing the outer one.
    const ScopeExit restore([this, outer = m_run] { m_run = outer; });
    m_run = run;
    const int layers = m_model.layerCount();
    // Rows count from 1 and index 0 stays unused, so five layers need six entries.
    m_traces.resize(static_cast<std::size_t>(std::max(layers, 0)) + 1);
    // The chosen range is cut to the rows that exist: 3 to 9 on a sheet of five layers becomes 3
    // to 5. A range that is empty after this returns with nothing computed.
    const int q = std::max(1, m_model.rangeStart);
    const int r = std::min(layers, m_model.rangeEnd);
    state.LastRunCancelled = false;
    if (q > r)
        return;
    // A range of one row is handed to recalculateLayer. During the test even a single layer must
    // take the range path, because computeLayer does no quarter-wave check for Path::Single.
    if (q == r && !state.TestDialogVisible) {
        state.FirstStepPending = true;
        state.ActiveLayerRow = q;
        m_traces[q] = {};
        if (sink)
            sink->clearLayer(q);
        recalculateLayer(run);
        state.MarkerFirstLayer = state.MarkerLastLayer = q;
        state.MarkerSingleLayer = true;
        placeMarkers(q, q);
        return;
    }
    try {
        plotRange(q, r);
    } catch (const std::exception&) {
        // A material the lookup refused (and reported) ends the computation as "Cancel" would.
        m_chips.signal().FreeMonitorNKTables();
        // The finish step of plotRange is not reached when an exception passes through, so freeing
        // the tables and resetting the mode are done here instead.
        state.FullPlotMode = true;
        throw;
    }
}

void MonitorSimulation::plotRange(int q, int r)
{
    const int layers = m_model.layerCount();
    const double v = m_chips.sumThickness(1, q - 1);
    const double z = v + m_chips.sumThickness(q, r);
    auto clearRow = [&](int row) {
        m_traces[row] = {};
        if (sink)
            sink->clearLayer(row);
    };
    // Equal sums mean that the chosen rows add no thickness. Their old curves and predictions are
    // emptied, and the run goes on without drawing curves.
    if (z == v) {
        state.FullPlotMode = false;
        for (int row = q; row <= r; ++row) {
            clearRow(row);
            clearSignalPrediction(m_model, row);
        }
    }
    // A calculate run covers the whole sheet whatever was chosen, and the wider range is stored in
    // the model: rows 3 to 5 of eight become 1 to 8.
    const bool calculate = !state.FullPlotMode && z > v;
    if (calculate) {
        m_model.rangeStart = q = 1;
        m_model.rangeEnd = r = layers;
    }
    const Path path = state.FullPlotMode ? Path::Plot : Path::Calculate;
    m_runFirst = q;
    m_runLast = r;

    std::vector<Segment> segments;
    // Picks the chip already in use where the range begins and the chips that start further down
    // within it. With chips at rows 1, 4 and 8 and a range of 5 to 8, those at 4 and 8 are taken.
    // If there is no chip above, the first one below the range's start is taken.
    const int above = m_chips.chipStartAbove(q);
    for (const Segment& seg : allSegments())
        if ((above > 0 && seg.start == above) || (seg.start > q && seg.start <= r) ||
            (above == 0 && segments.empty() && seg.start > q))
            segments.push_back(seg);
    // The mode is read for the markers before it is set back to true; the other way round, a
    // calculate run would place markers as well.
    auto finish = [&] {
        m_chips.signal().FreeMonitorNKTables();
        if (state.FullPlotMode) {
            state.MarkerFirstLayer = q;
            state.MarkerLastLayer = r;
            state.MarkerSingleLayer = false;
            placeMarkers(q, r);
        }
        state.FullPlotMode = true;
    };
    // During the test, the first "Auto" or "Manual" layer the monitor cannot watch fails when the
    // run reaches it.
    auto unwatchedFails = [&](int row) {
        if (m_firstUnwatchable > 0 && row >= m_firstUnwatchable) {
            state.RunSheetTestPassed = false;
            state.FailedLayer = m_firstUnwatchable;
            return true;
        }
        return false;
    };
    if (segments.empty()) {
        unwatchedFails(layers + 1);
        state.FullPlotMode = true;
        return;
    }
    if (calculate)
        for (int row = 1; row <= layers; ++row) {
            clearRow(row);
            clearSignalPrediction(m_model, row);
        }
    // Looks ahead for at least one row that can be computed before old curves are cleared. Without
    // one, a plot leaves the earlier curves in place and the main loop does not run.
    bool any = false;
    for (const Segment& seg : segments)
        for (int i = 1; i <= seg.count; ++i) {
            const int row = seg.start + i - 1;
            if (row >= q && row <= r && row <= layers && m_chips.hasWavelength(row))
                any = true;
        }
    if (any && state.FullPlotMode)
        for (int row = q; row <= r; ++row) {
            clearRow(row);
            clearSignalPrediction(m_model, row);
        }

    bool stopped = false;
    for (std::size_t si = 0; any && si < segments.size() && !stopped; ++si) {
        const Segment& seg = segments[si];
        m_chips.setEngineInputs(seg);
        // Starts at the chip's first row even when the range begins further down. For a chip at
        // row 4 and a range from 6, rows 4 and 5 are only added to the stack and row 6 is the
        // first one computed. Without them its signal would lack the layers beneath it.
        for (int i = 1; i <= seg.count && !stopped; ++i) {
            const int row = seg.start + i - 1;
            if (row > r || row > layers)
                break;
            if (unwatchedFails(row)) {
                stopped = true;
                break;
            }
            if (row >= q && m_chips.hasWavelength(row)) {
                if (cancelled()) {
                    state.LastRunCancelled = true;
                    stopped = true;
                    break;
                }
                if (!computeLayer(seg, i, path)) {
                    state.LastRunCancelled = cancelled();
                    stopped = true;
                }
            } else if (m_chips.hasWavelength(row)) {
                // An earlier layer of the chip joins the chip stack at full thickness.
                m_chips.setChipLayers(seg, i);
                m_chips.evaluate(m_chips.thickness(row), true, seg.mixed ? 1 : 0, 1);
            }
        }
    }
    // The loop does not visit rows that lie on no chip, so an unwatchable layer there is caught by
    // asking with a row past the end: on five layers, row 6 lies beyond any row that was recorded.
    if (!stopped)
        unwatchedFails(layers + 1);
    finish();
}

// Computes the active layer alone, on the chip that covers it. A row outside the sheet, without a
// chip or without a wavelength returns with nothing changed on the pages.
void MonitorSimulation::recalculateLayer(Progress* run)
{
    const ScopeExit restore([this, outer = m_run] { m_run = outer; });
    m_run = run;
    const int row = state.ActiveLayerRow;
    const int layers = m_model.layerCount();
    if (row < 1 || row > layers)
        return;
    m_traces.resize(static_cast<std::size_t>(layers) + 1);
    const int t = m_chips.chipStartAbove(row);
    if (t == 0 || !m_chips.hasWavelength(row))
        return;
    Segment seg = m_chips.chipAt(t);
    if (row - t + 1 > seg.count)
        return; // the chip above does not cover this layer
    if (sink)
        sink->clearLayer(row);
    state.LayerRecalcRunning = true;
    m_runFirst = m_runLast = row;
    // The normal way out and the exception both free the tables and drop the running flag; the
    // exception still reaches the caller.
    try {
        m_chips.setEngineInputs(seg);
        computeLayer(seg, row - t + 1, Path::Single);
    } catch (...) {
        m_chips.signal().FreeMonitorNKTables();
        state.LayerRecalcRunning = false;
        throw;
    }
    m_chips.signal().FreeMonitorNKTables();
    state.LayerRecalcRunning = false;
}

// Sets the test flags, runs a plot over the whole sheet and reads the outcome from the state. The
// first optically cut layer that cannot be watched is found beforehand but fails only when the run
// gets there, so a thin layer above it is the one reported.
RunSheetTestResult MonitorSimulation::runQuarterWaveTest(double minQuarterWaves, Progress* run)
{
    minLayerQuarterWaves = minQuarterWaves;
    state.RunSheetTestRan = false;
    state.RunSheetTestPassed = true;
    state.FailedLayer = 0;
    state.TestDialogVisible = true;
    state.FullPlotMode = true;
    m_firstUnwatchable = 0;
    const int layers = m_model.layerCount();
    for (int row = 1; row <= layers && m_firstUnwatchable == 0; ++row) {
        if (!opticalCutoff(row))
            continue;
        const int t = m_chips.chipStartAbove(row);
        // A chip starting at row t covers count rows: with t at 4 and a count of 3, rows 4 to 6
        // are on it and row 7 is not.
        const bool onChip = t > 0 && row - t + 1 <= m_chips.chipAt(t).count;
        if (!onChip || !m_chips.hasWavelength(row))
            m_firstUnwatchable = row;
    }
    m_model.rangeStart = 1;
    m_model.rangeEnd = layers;
    // The test stops at its first failing layer, having emptied the layers after it; what the
    // pages showed before comes back unless it ran to the end.
    const ComputedPages before = computedPages();
    try {
        plot(run);
    } catch (...) {
        // The flag and the recorded row must be cleared on this way out as well, or the next
        // ordinary plot would behave like a test and stop at that row.
        state.TestDialogVisible = false;
        m_firstUnwatchable = 0;
        restoreComputedPages(before);
        throw;
    }
    state.TestDialogVisible = false;
    m_firstUnwatchable = 0;
    state.RunSheetTestRan = true;
    // A cancel is looked at first because a cancelled run can leave RunSheetTestPassed at the true
    // it was given at the start.
    const RunSheetTestResult result = state.LastRunCancelled    ? RunSheetTestResult::Cancelled
                                      : state.RunSheetTestPassed ? RunSheetTestResult::Passed
                                                                 : RunSheetTestResult::Failed;
    if (result != RunSheetTestResult::Passed)
        restoreComputedPages(before);
    return result;
}

MonitorSimulation::ComputedPages MonitorSimulation::computedPages() const
{
    return {m_model.F1Book1, m_model.F1Book3, m_model.F1Book4};
}

// On the first page only the three computed columns are put back, cell by cell, and its other
// cells are not touched; the other two pages are replaced whole. Empty, number and text cells are
// handled apart so that a cell regains its kind along with its value.
void MonitorSimulation::restoreComputedPages(const ComputedPages& pages)
{
    for (int row = 1; row <= m_model.layerCount(); ++row)
        for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd}) {
            GridSheet& basic = m_model.F1Book1;
            if (pages.basic.isEmpty(row, col))
                basic.clearCell(row, col);
            else if (pages.basic.isNumber(row, col))
                basic.setNumber(row, col, pages.basic.number(row, col));
            else
                basic.setText(row, col, pages.basic.text(row, col));
            basic.setCellStyle(row, col, pages.basic.cellStyle(row, col));
        }
    m_model.F1Book3 = pages.termination;
    m_model.F1Book4 = pages.signalAnalysis;
}
