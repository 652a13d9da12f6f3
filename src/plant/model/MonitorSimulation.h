#pragma once

#include "common/Progress.h"
#include "common/RunSheetTestResult.h"
#include "core/vurazo/MaterialLookup.h"
#include "plant/model/LayerWatch.h"
#include "plant/model/RunSheetChipSignal.h"
#include "plant/model/RunSheetModel.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Predicts the optical monitor's signal for the layers of a run sheet: for every layer on a
// monitor chip (chip-table column 3 starts a chip's run of column-5 layers) that has a monitor
// wavelength, the chip's reflectance or transmittance [%] is sampled while the layer grows from 0
// to its scaled thickness (Basic Setup column 29), turning points are found, the last one is
// refined by a parabola through three samples, and the layer's figures are written into the grids:
// start and end signal (Basic Setup 10, 11; Layer Termination 4, 5), quarter waves (Basic Setup
// 9), cycles, last minimum and maximum, Relative (Layer Termination 3, 6, 7, 8), TSV and the three
// TSC windows (OM Signal Analysis 6 to 9).
//
// The number of turning points n that the figures use is the count after the refinement (a
// refined end point that replaces a detected one counts once).
//
// The simulation owns its engine state and its monitor-chip signal, so the program-wide design
// state and what the design and plot windows computed are never touched. No Qt: the run-sheet
// window (and the deposition monitor with its own instance) plugs its charts in as a
// MonitorChartSink, follows the samples through the progress callback, and hands each computation
// a Progress that counts its layers and carries its cancel request.

// Where curve points, turning points and layer markers go. x is the run sheet's cumulative scaled
// thickness [nm], y the signal [%]. Every call has a do-nothing default.
class MonitorChartSink
{
public:
    using Point = LayerWatch::Point;
    virtual ~MonitorChartSink() = default;
    // Empties the layer's two lines (Plot and Wide Plot) and its turning points.
    virtual void clearLayer(int /*row*/) {}
    // Adds point k of the layer's curve; with replace, point k is redrawn in place (a held
    // wavelength step redraws a curve that is already there).
    virtual void curvePoint(int /*row*/, int /*k*/, Point /*p*/, bool /*replace*/) {}
    // The layer's turning points changed (detection or refinement): the whole current list.
    virtual void turningPoints(int /*row*/, const std::vector<Point>& /*points*/) {}
    // A layer marker's lower left corner and its label ("C" + chip number + " L" + row).
    virtual void marker(int /*row*/, Point /*corner*/, const std::string& /*label*/) {}
};

// The window state the computations read and write (the run-sheet window keeps one).
struct MonitorSimulationState
{
    bool FullPlotMode = true;        // false only during "Calculate"
    bool FirstStepPending = true;    // false while a held wavelength step redraws a curve
    bool LayerRecalcRunning = false;
    int ActiveLayerRow = 0;
    // Read-outs of the layer being processed: quarter waves, start and end signal.
    double JvEdit5 = 0.0, JvEdit6 = 0.0, JvEdit7 = 0.0;
    // The figures' read-outs of a non-quiet refinement: cycles and Relative (text, 0xRRGGBB).
    std::string CycleVal = " ", RelVal = " ";
    unsigned RelValColor = 0;
    // The quarter-wave test.
    bool TestDialogVisible = false; // the test runs inside the sampling loop while set
    bool RunSheetTestRan = false;
    bool RunSheetTestPassed = true;
    int FailedLayer = 0;           // the layer that failed the test, 0 when none
    bool LastRunCancelled = false; // the last computation stopped at "Cancel"
    // The layers the last multi-layer Plot placed markers for.
    int MarkerFirstLayer = 0, MarkerLastLayer = 0;
    bool MarkerSingleLayer = false;
};

// What the progress callback is told: at the start and end of every layer and at each sample.
struct MonitorProgress
{
    enum class Stage
    {
        LayerStart,
        Sample,
        LayerEnd,
    };
    Stage stage = Stage::Sample;
    int row = 0;
    int sample = 0;
    double qwot = 0.0;   // thickness reached / quarter-wave thickness
    double signal = 0.0; // [%]
    int turningPoints = 0;
    std::string status; // the status-bar text the window shows
};

class MonitorSimulation
{
public:
    MonitorSimulation(RunSheetModel& model, MaterialLookup& materials);
    ~MonitorSimulation();
    MonitorSimulation(const MonitorSimulation&) = delete;
    MonitorSimulation& operator=(const MonitorSimulation&) = delete;

    MonitorSimulationState state;
    // The three TSC window lengths [s] (the OM Setup edits).
    std::array<double, 3> tscWindowSeconds{5.0, 10.0, 15.0};
    // The settings' minimum quarter waves the test compares with.
    double minLayerQuarterWaves = 0.4;
    MonitorChartSink* sink = nullptr;
    // Called at the start and end of each layer and at every sample.
    std::function<void(const MonitorProgress&)> progress;

    // The computations below take the run's Progress (may be null): it is told at the start and
    // end of each layer which layer of how many in the range is done, with the status text, and
    // its cancel request is checked before every sample. A layer stopped half-way keeps no
    // figures, and state.LastRunCancelled tells that the run stopped.

    // "Plot" over the model's layer range (rangeStart .. rangeEnd); "Calculate" when
    // state.FullPlotMode is false on entry (every layer, two samples each, no curves). A range of
    // one layer goes to recalculateLayer unless the test dialog is visible.
    void plot(Progress* run = nullptr);
    // Recomputes state.ActiveLayerRow alone with the full sampling table.
    void recalculateLayer(Progress* run = nullptr);
    // The quarter-wave test over all layers: runs the Plot with the test on and returns
    // state.RunSheetTestPassed. An "Auto" or "Manual" layer the monitor cannot watch (no chip, no
    // wavelength) fails; the first failing layer stops the run. A test that fails or is cancelled
    // leaves the pages' computed values (QWOT, start and end signal, the termination and signal
    // analysis pages) as they were before it.
    RunSheetTestResult runQuarterWaveTest(double minQuarterWaves, Progress* run = nullptr);

    // The sample count N of the sampling table for a layer of d nm.
    static int samplingSteps(double thicknessNm);
    // Relative's cell text: "0.00" from 0.01 to below 1000, "0.00E+0" from 0.0005 to below 0.01
    // and from 1000 on, "0.000" below 0.0005.
    static std::string relativeText(double value);

    // What the last computation produced per row (1-based, size layer count + 1), for the sink's
    // owner, the tool and tests.
    struct LayerTrace
    {
        std::vector<MonitorChartSink::Point> samples;
        std::vector<MonitorChartSink::Point> turning;
        bool computed = false;
    };
    const std::vector<LayerTrace>& traces() const { return m_traces; }

    // The engine state the simulation owns (tests look at it).
    const EngineState& engine() const { return m_chips.engine(); }

private:
    // The pages a Plot computes: Basic Setup (its QWOT and signal columns), Layer Termination and
    // OM Signal Analysis.
    struct ComputedPages
    {
        GridSheet basic, termination, signalAnalysis;
    };
    ComputedPages computedPages() const;
    void restoreComputedPages(const ComputedPages& pages);

    using Segment = RunSheetChipSignal::Chip;
    std::vector<Segment> allSegments() const;
    double quarterWave(int row) const;
    bool opticalCutoff(int row) const;
    bool cancelled() const { return m_run != nullptr && m_run->cancelRequested(); }
    void report(MonitorProgress::Stage stage, int row, int sample, double qwot, double signal,
                const std::string& status);
    // The layer's place in the run for the Progress: layers done before it, layers in the run.
    void reportLayer(int row, bool done, const std::string& status);

    // One layer's sampling; returns false when the computation stops (cancel or a failed test).
    enum class Path
    {
        Plot,
        Calculate,
        Single,
    };
    bool computeLayer(const Segment& seg, int i, Path path);
    // Writes the layer's figures; quiet leaves the read-outs of the last refinement alone.
    void writeFigures(int row, const LayerWatch::Figures& figures, bool quiet);
    void placeMarkers(int first, int last);
    void plotRange(int q, int r);

    RunSheetModel& m_model;
    MaterialLookup& m_materials;
    RunSheetChipSignal m_chips;
    std::vector<LayerTrace> m_traces;
    int m_firstUnwatchable = 0; // during the test: the first layer that fails unseen
    // The running computation's Progress and the rows it covers.
    Progress* m_run = nullptr;
    int m_runFirst = 0, m_runLast = 0;
};
