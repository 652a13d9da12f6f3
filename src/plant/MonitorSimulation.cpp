/*
 * Simulates the optical monitor's signal while layers grow, reading the run sheet's grids and
 * writing the figures back into them. plot clips the range and hands one layer to recalculateLayer
 * or several to plotRange, which walks the chips in row order; both end in computeLayer. That
 * thickens the top layer step by step through evaluate and feeds each signal to a LayerWatch. The
 * engine state is shared, so setEngineInputs has to run for a chip before its layers are loaded,
 * and the monitor tables are freed after the run. runQuarterWaveTest is the same plot with a test
 * flag set.
 */
#include "plant/MonitorSimulation.h"

#include "common/NumberFormat.h"
#include "common/ScopeExit.h"
#include "plant/model/PreSaveTest.h"
#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>

// m_signal is built on *m_engine, so the class has to declare m_engine before m_signal: members
// are initialized in declaration order, not in the order written here.
MonitorSimulation::MonitorSimulation(RunSheetModel& model, MaterialLookup& materials)
    : m_model(model), m_materials(materials), m_engine(std::make_unique<EngineState>()),
      m_signal(*m_engine, materials)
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

// A cell without a number, a zero and a negative value all count as no wavelength; such layers are
// not simulated.
bool MonitorSimulation::hasWavelength(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::MonitorWavelength, v) && v > 0.0;
}

// Gives 0 for a cell without a number. setChipLayers hands the value on to the engine, so its
// callers check hasWavelength for that row first.
double MonitorSimulation::wavelength(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::MonitorWavelength, v) ? v : 0.0;
}

double MonitorSimulation::thickness(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::ScaledOMThickness, v) ? v : 0.0;
}

double MonitorSimulation::quarterWave(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::QuarterWaveThickness, v) ? v : 0.0;
}

// Anything but these two texts counts as optical, an empty cell included.
bool MonitorSimulation::opticalCutoff(int row) const
{
    const std::string cutoff = m_model.F1Book3.text(row, TermCol::Cutoff);
    return cutoff != "Crystal" && cutoff != "T&P";
}

// Both ends are included. A range with from above to gives 0, which computeLayer uses for row 1,
// where it asks for rows 1 to 0.
double MonitorSimulation::sumThickness(int from, int to) const
{
    double sum = 0.0;
    for (int row = from; row <= to; ++row)
        sum += thickness(row);
    return sum;
}

// Reads the chip that begins in row start. A negative layer count becomes 0, any face text but "1"
// means two sides, and any quantity but "R" gives 1, which computeLayer labels "T=".
MonitorSimulation::Segment MonitorSimulation::segmentAt(int start) const
{
    const GridSheet& chips = m_model.F1Book2;
    Segment seg;
    seg.start = start;
    double count = 0.0;
    chips.tryNumber(start, ChipCol::LayersOnChip, count);
    seg.count = std::max(0, static_cast<int>(std::lround(count)));
    seg.substrate = chips.text(start, ChipCol::Substrate);
    seg.sides = chips.text(start, ChipCol::Faces) == "1" ? 1 : 2;
    seg.quantity = chips.text(start, ChipCol::ReflOrTrans) == "R" ? 0 : 1;
    const double first = wavelength(start);
    // A chip is mixed when its first layer has no wavelength or a later one differs from the
    // first. computeLayer then asks for a full reload at each evaluation.
    seg.mixed = !hasWavelength(start);
    for (int i = 0; i < seg.count && !seg.mixed; ++i)
        if (wavelength(start + i) != first)
            seg.mixed = true;
    return seg;
}

std::vector<MonitorSimulation::Segment> MonitorSimulation::allSegments() const
{
    std::vector<Segment> out;
    for (int row = 1; row <= m_model.layerCount(); ++row)
        if (!chipCellEmpty(m_model.F1Book2.text(row, ChipCol::Substrate)))
            out.push_back(segmentAt(row));
    return out;
}

// The row itself counts too, so a layer that starts a chip finds its own row. 0 means no chip
// starts at or above it.
int MonitorSimulation::segmentStartAbove(int row) const
{
    for (int t = row; t >= 1; --t)
        if (!chipCellEmpty(m_model.F1Book2.text(t, ChipCol::Substrate)))
            return t;
    return 0;
}

// Loads what stays the same for a whole chip, with the one medium on both the incident and the
// exit side. The chip's full layer count is in place before the tables are allocated;
// setChipLayers then lowers it to the layers present so far.
void MonitorSimulation::setEngineInputs(const Segment& seg)
{
    EngineState& st = *m_engine;
    const std::string medium = m_model.F1Book1.text(ParamRow::Medium, BasicCol::ParameterValue);
    st.IncidentMediumName = medium;
    st.ExitMediumName = medium;
    st.SubstrateName = seg.substrate;
    st.IncidenceAngleRad = m_model.parameter(ParamRow::Aoi) * std::numbers::pi / 180.0;
    st.SideCount = seg.sides;
    st.PlotQuantity = seg.quantity;
    m_signal.Polarization = m_model.F1Book1.text(ParamRow::Polarization, BasicCol::ParameterValue);
    m_signal.SubstrateNKStale = true;
    st.LayerCount[1] = std::clamp(seg.count, 1, kMaxDesignLayers);
    m_signal.AllocMonitorNKTables();
}

// Loads the chip's first count layers; the wavelength comes from the topmost of them. With start 5
// and count 3, rows 5 to 7 fill layers 1 to 3 and row 7 sets the wavelength, where 550 becomes
// 0.55 µm.
void MonitorSimulation::setChipLayers(const Segment& seg, int count)
{
    EngineState& st = *m_engine;
    st.LayerCount[1] = count;
    for (int j = 1; j <= count; ++j) {
        const int row = seg.start + j - 1;
        st.LayerMaterial[1][j] = m_model.F1Book1.text(row, BasicCol::Material);
        st.LayerPhysicalThickness[1][j] = thickness(row);
    }
    st.GridWavelengthUm[1] = wavelength(seg.start + count - 1) / 1000.0;
}

// Overwrites the thickness of the engine's top layer and leaves it so; computeLayer puts the full
// thickness back when it is done. firstPoint drops the ready mark of the tables, needed whenever
// the stack below has changed.
double MonitorSimulation::evaluate(double topThickness, bool firstPoint, int fullReload, int prepareOnly)
{
    EngineState& st = *m_engine;
    st.LayerPhysicalThickness[1][st.LayerCount[1]] = topThickness;
    if (firstPoint)
        m_signal.MonitorTablesReady = false;
    m_signal.ComputeMonitorSignal(fullReload, prepareOnly);
    return m_signal.MonitorSignal;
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
    p.turningPoints =
        row < static_cast<int>(m_traces.size()) ? static_cast<int>(m_traces[row].turning.size()) : 0;
    p.status = status;
    progress(p);
}

// Progress counts finished layers of the run: with rows 3 to 7, row 3 reports 0 of 5 at its start
// and 1 of 5 when done.
void MonitorSimulation::reportLayer(int row, bool done, const std::string& status)
{
    if (m_run != nullptr)
        m_run->report(row - m_runFirst + (done ? 1 : 0), m_runLast - m_runFirst + 1, status);
}

void MonitorSimulation::clearLayerResults(int row)
{
    for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
        m_model.F1Book1.clearCell(row, col);
    clearTerminationResults(m_model, row);
    clearSignalAnalysisResults(m_model, row);
}

// Simulates layer i of the chip, counted from 1. Needs setEngineInputs done for this chip,
// m_traces sized to hold the row, and a wavelength in the row. Returns false both for a cancelled
// run and for a failed test; plotRange asks cancelled() to tell them apart.
bool MonitorSimulation::computeLayer(const Segment& seg, int i, Path path)
{
    const int row = seg.start + i - 1;
    const double d = thickness(row);
    const double q = quarterWave(row);
    const bool curves = path != Path::Calculate;
    // A single layer is always sampled finely, a plotted one only above a thickness of 1.
    // Otherwise n is 1, which gives just the start and the end signal.
    const int n =
        path == Path::Single ? samplingSteps(d) : (path == Path::Plot && d > 1.0 ? samplingSteps(d) : 1);
    const double h = d / n;
    const int reload = (path == Path::Single || seg.mixed) ? 1 : 0;
    const std::string prefix = seg.quantity == 0 ? "R=" : "T=";
    const std::string rowText = std::to_string(row);
    GridSheet& basic = m_model.F1Book1;
    GridSheet& term = m_model.F1Book3;

    setChipLayers(seg, i);
    LayerTrace& trace = m_traces[row];
    trace.turning.clear();
    // On a redraw the earlier samples stay in the trace until the new ones replace them after the
    // loop, so a cancelled redraw still has its old curve there.
    const bool redraw = path == Path::Single && !state.FirstStepPending;
    if (!redraw)
        trace.samples.clear();
    trace.computed = true;
    // Counts all rows above, also those of earlier chips, so x runs on through the whole sheet.
    const double a = sumThickness(1, row - 1);
    LayerWatch::Setup setup;
    setup.thicknessNm = d;
    setup.steps = n;
    setup.quarterWaveNm = q;
    setup.startNm = a;
    double rate = 0.0;
    // Without a positive rate in the sheet the setup keeps its own default.
    if (m_model.F1Book4.tryNumber(row, SignalCol::Rate, rate) && rate > 0.0)
        setup.rate = rate;
    setup.tscWindowSeconds = tscWindowSeconds;
    LayerWatch watch(setup);
    bool refined = false;
    std::string status;

    // Both ends are sampled, n + 1 points in all: thickness 100 with n = 4 gives h = 25 and
    // samples at 0, 25, 50, 75 and 100.
    for (int k = 0; k <= n; ++k) {
        if (cancelled()) {
            // A layer stopped half-way keeps no figures.
            clearLayerResults(row);
            return false;
        }
        const double y = evaluate(k * h, k == 0, reload, 0);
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
        // Overwritten at each sample, so after the loop it holds what the last sample reported.
        refined = seen.refined;
        report(MonitorProgress::Stage::Sample, row, k, qwot, y, status);

        // The test looks at each sample while exactly one turning point is known, and at the
        // layer's end. A failure stops the layer at once, before its end figures are written.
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
            // Without a quarter-wave thickness there is nothing to count in, so the cell is
            // emptied rather than filled with a meaningless figure.
            if (q > 0.0)
                basic.setText(row, BasicCol::Qwot, formatFixed(qwot, 4));
            else
                basic.clearCell(row, BasicCol::Qwot);
            const std::string text = prefix + formatNumber(y, "0.00");
            basic.setText(row, BasicCol::SignalEnd, text);
            term.setText(row, 5, text);
        }
    }
    // A Calculate run stores no samples, and placeMarkers passes over layers without them.
    if (curves)
        trace.samples = watch.samples();
    std::array<std::optional<double>, 3> windowSignals;
    const std::array<std::optional<double>, 3> windowStarts = watch.tscWindowStarts();
    // Refining may alter points already sent, so the whole list is taken again from the watch and
    // sent anew.
    if (curves && refined) {
        trace.turning = watch.turningPoints();
        if (sink)
            sink->turningPoints(row, trace.turning);
    }
    // Each window needs the signal at its own start thickness, which need not be a sampled point.
    // This waits until the loop is over because evaluate changes the top layer's thickness.
    for (int w = 0; w < 3; ++w)
        if (windowStarts[w])
            windowSignals[w] = evaluate(*windowStarts[w], true, reload, 0);
    writeFigures(row, watch.finish(windowSignals), path == Path::Plot);
    // The last evaluation may have been at a window start, so the layer gets its full thickness
    // back.
    m_engine->LayerPhysicalThickness[1][i] = d;
    report(MonitorProgress::Stage::LayerEnd, row, n, state.JvEdit5, state.JvEdit7, "");
    reportLayer(row, true, status);
    return true;
}

// Writes the turning-point figures only if the watch has them, but sets or clears the window
// columns in either case. quiet, used for plots, leaves the cycle and relative values in state
// untouched.
void MonitorSimulation::writeFigures(int row, const LayerWatch::Figures& figures, bool quiet)
{
    GridSheet& term = m_model.F1Book3;
    GridSheet& signal = m_model.F1Book4;
    if (figures.turns) {
        const LayerWatch::TurnFigures& f = *figures.turns;
        term.setNumber(row, 3, f.cycles);
        auto put = [&](int col, const std::optional<double>& v) {
            if (v)
                term.setNumber(row, col, *v);
            else
                term.clearCell(row, col);
        };
        put(6, f.lastMin);
        put(7, f.lastMax);
        const std::string relText = f.relative ? relativeText(*f.relative) : std::string();
        if (f.relative) {
            GridSheet::CellStyle style;
            style.hasTextColor = true;
            style.textColor = f.relativeColor;
            style.bold = true;
            style.pointSize = 9;
            term.setCellStyle(row, 8, style);
            term.setText(row, 8, relText);
        } else {
            term.clearCell(row, 8);
        }
        if (!quiet) {
            state.CycleVal = std::to_string(f.cycles);
            state.RelVal = f.relative ? relText : " ";
            state.RelValColor = f.relativeColor;
        }
        signal.setNumber(row, SignalCol::FirstResult, f.tsv);
    }
    for (int w = 0; w < 3; ++w) {
        // The window results follow the tsv column: window 0 goes to FirstResult + 1, window 2 to
        // FirstResult + 3.
        const int col = SignalCol::FirstResult + 1 + w;
        if (figures.tsc[w])
            signal.setNumber(row, col, *figures.tsc[w]);
        else
            signal.clearCell(row, col);
    }
}

void MonitorSimulation::placeMarkers(int first, int last)
{
    if (!sink)
        return;
    for (int row = first; row <= last && row < static_cast<int>(m_traces.size()); ++row) {
        if (m_traces[row].samples.empty())
            continue;
        int chip = 0;
        // The chip number is the count of filled chip cells down to this row: with chips at rows 1
        // and 6, row 7 is labelled "C2 L7".
        for (int r = 1; r <= row; ++r)
            if (!chipCellEmpty(m_model.F1Book2.text(r, ChipCol::Chip)))
                ++chip;
        sink->marker(row, m_traces[row].samples.front(),
                     "C" + std::to_string(chip) + " L" + std::to_string(row));
    }
}

// Entry point for a run over rangeStart to rangeEnd, clipped to the existing layers. An empty
// range returns without touching the sheets.
void MonitorSimulation::plot(Progress* run)
{
    // Puts the caller's progress object back on every way out, exceptions included.
    // recalculateLayer does the same, so the nested call below leaves m_run as it found it.
    const ScopeExit restore([this, outer = m_run] { m_run = outer; });
    m_run = run;
    const int layers = m_model.layerCount();
    // Rows count from 1, so entry 0 stays unused and m_traces[row] can be indexed directly.
    m_traces.resize(static_cast<std::size_t>(std::max(layers, 0)) + 1);
    const int q = std::max(1, m_model.rangeStart);
    const int r = std::min(layers, m_model.rangeEnd);
    state.LastRunCancelled = false;
    if (q > r)
        return;
    // During the test even a single layer goes through plotRange, since computeLayer makes no test
    // check on Path::Single.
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
        m_signal.FreeMonitorNKTables();
        // plotRange resets this in its finish step, which an exception skips.
        state.FullPlotMode = true;
        throw;
    }
}

// Runs the range in one of two modes: a plot with curves, or a calculation of start and end
// signals only. q and r are copies, so widening them also has to be written to the model.
void MonitorSimulation::plotRange(int q, int r)
{
    const int layers = m_model.layerCount();
    const double v = sumThickness(1, q - 1);
    const double z = v + sumThickness(q, r);
    auto clearRow = [&](int row) {
        m_traces[row] = {};
        if (sink)
            sink->clearLayer(row);
    };
    // The range adds no thickness, so there is no curve to draw: its rows are emptied and plot
    // mode is dropped.
    if (z == v) {
        state.FullPlotMode = false;
        for (int row = q; row <= r; ++row) {
            clearRow(row);
            clearLayerResults(row);
        }
    }
    // A calculation ignores the requested range and covers every layer.
    const bool calculate = !state.FullPlotMode && z > v;
    if (calculate) {
        m_model.rangeStart = q = 1;
        m_model.rangeEnd = r = layers;
    }
    const Path path = state.FullPlotMode ? Path::Plot : Path::Calculate;
    m_runFirst = q;
    m_runLast = r;

    // Takes the chip that covers q, those starting later in the range, and, if none starts at or
    // above q, the first one after it. With chips at rows 1, 6 and 11 and the range 7 to 12, chips
    // 6 and 11 are taken.
    std::vector<Segment> segments;
    const int above = segmentStartAbove(q);
    for (const Segment& seg : allSegments())
        if ((above > 0 && seg.start == above) || (seg.start > q && seg.start <= r) ||
            (above == 0 && segments.empty() && seg.start > q))
            segments.push_back(seg);
    // Closes a completed, cancelled or failed walk alike. Setting plot mode again makes a
    // calculation last for one run only.
    auto finish = [&] {
        m_signal.FreeMonitorNKTables();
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
            clearLayerResults(row);
        }
    // Old results are cleared for a plot only if at least one layer in the range can be simulated;
    // otherwise the walk below is skipped as well.
    bool any = false;
    for (const Segment& seg : segments)
        for (int i = 1; i <= seg.count; ++i) {
            const int row = seg.start + i - 1;
            if (row >= q && row <= r && row <= layers && hasWavelength(row))
                any = true;
        }
    if (any && state.FullPlotMode)
        for (int row = q; row <= r; ++row) {
            clearRow(row);
            clearLayerResults(row);
        }

    bool stopped = false;
    for (std::size_t si = 0; any && si < segments.size() && !stopped; ++si) {
        const Segment& seg = segments[si];
        setEngineInputs(seg);
        for (int i = 1; i <= seg.count && !stopped; ++i) {
            const int row = seg.start + i - 1;
            // Rows rise within a chip, so its remaining layers lie past the end too.
            if (row > r || row > layers)
                break;
            if (unwatchedFails(row)) {
                stopped = true;
                break;
            }
            if (row >= q && hasWavelength(row)) {
                if (cancelled()) {
                    state.LastRunCancelled = true;
                    stopped = true;
                    break;
                }
                if (!computeLayer(seg, i, path)) {
                    // A failed test also returns false and must not count as a cancelled run.
                    state.LastRunCancelled = cancelled();
                    stopped = true;
                }
            } else if (hasWavelength(row)) {
                // An earlier layer of the chip joins the chip stack at full thickness.
                setChipLayers(seg, i);
                // The signal is not used here, so the engine is only asked to prepare.
                evaluate(thickness(row), true, seg.mixed ? 1 : 0, 1);
            }
        }
    }
    // An unwatchable layer may lie where the walk never came, such as below the last chip's count.
    // layers + 1 is above any row, so the call fails the test if there is one at all.
    if (!stopped)
        unwatchedFails(layers + 1);
    finish();
}

// Recomputes the layer in state.ActiveLayerRow with fine sampling. It returns without a result if
// the row is outside the sheet, has no wavelength, or is not covered by a chip.
void MonitorSimulation::recalculateLayer(Progress* run)
{
    const ScopeExit restore([this, outer = m_run] { m_run = outer; });
    m_run = run;
    const int row = state.ActiveLayerRow;
    const int layers = m_model.layerCount();
    if (row < 1 || row > layers)
        return;
    m_traces.resize(static_cast<std::size_t>(layers) + 1);
    const int t = segmentStartAbove(row);
    if (t == 0 || !hasWavelength(row))
        return;
    Segment seg = segmentAt(t);
    // A chip at row 5 with 3 layers covers rows 5 to 7; row 8 would be its fourth layer.
    if (row - t + 1 > seg.count)
        return; // the chip above does not cover this layer
    if (sink)
        sink->clearLayer(row);
    // Reset on both ways out, or the state would go on showing a running recalculation after an
    // exception.
    state.LayerRecalcRunning = true;
    m_runFirst = m_runLast = row;
    try {
        setEngineInputs(seg);
        computeLayer(seg, row - t + 1, Path::Single);
    } catch (...) {
        m_signal.FreeMonitorNKTables();
        state.LayerRecalcRunning = false;
        throw;
    }
    m_signal.FreeMonitorNKTables();
    state.LayerRecalcRunning = false;
}

// Plots the whole sheet with the test flag set and turns the state left behind into a result. The
// model's range stays at all layers afterwards.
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
    // Finds the first optically cut-off layer that no chip covers or that has no wavelength. It is
    // only noted here; plotRange fails it when the run gets there, so an earlier layer that is too
    // thin is reported first.
    for (int row = 1; row <= layers && m_firstUnwatchable == 0; ++row) {
        if (!opticalCutoff(row))
            continue;
        const int t = segmentStartAbove(row);
        const bool onChip = t > 0 && row - t + 1 <= segmentAt(t).count;
        if (!onChip || !hasWavelength(row))
            m_firstUnwatchable = row;
    }
    m_model.rangeStart = 1;
    m_model.rangeEnd = layers;
    try {
        plot(run);
    } catch (...) {
        state.TestDialogVisible = false;
        m_firstUnwatchable = 0;
        throw;
    }
    state.TestDialogVisible = false;
    m_firstUnwatchable = 0;
    // Set only after plot returned, so a run ended by an exception does not count as done.
    state.RunSheetTestRan = true;
    // Asked first, because a cancelled run leaves RunSheetTestPassed at its initial true.
    if (state.LastRunCancelled)
        return RunSheetTestResult::Cancelled;
    return state.RunSheetTestPassed ? RunSheetTestResult::Passed : RunSheetTestResult::Failed;
}

SignalVariationExtremes showSignalVariationExtremes(const RunSheetModel& model, int column,
                                                    const std::array<std::string, 3>& windowTexts)
{
    return signalVariationExtremes(model.F1Book4, model.layerCount(), column, windowTexts);
}
