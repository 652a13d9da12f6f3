#pragma once

#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "plant/model/LayerWatch.h"
#include "plant/model/RunSheetChipSignal.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class MaterialLookup;
class Progress;
struct MonitorState;

// The deposition monitor's prediction of its optical-monitor signal: for the layers of the loaded
// run that lie on a monitor chip and have a monitoring wavelength, the chip's reflectance or
// transmittance [%] is sampled while the layer grows, and the layer's start and end signal,
// quarter waves, turning-point figures (Cycles, L Min, L Max, Relative, TSV) and the three TSC
// windows go into the process table, the Layer Termination and the OM Signal Analysis grids.
//
// The per-layer work is LayerWatch's, the signal RunSheetChipSignal's over an engine state of the
// prediction's own; this class only builds each layer from the process model and writes the results.
// No Qt: the monitor window plugs its chart and toolbar in as a MonitorPredictionSink and follows
// a range prediction through a Progress, whose cancel request is taken at each layer's start.

// One sample of the layer being predicted, for the read-outs of the test dialog.
struct PredictionSample
{
    int row = 0;
    double quarterWaves = 0.0;
    double signal = 0.0; // [%]
    int turningPoints = 0;
};

// Where the prediction's curves, turning points and labels go and how the window learns that a
// range prediction runs. x is the run's cumulative scaled thickness [nm], y the signal [%].
class MonitorPredictionSink
{
public:
    using Point = LayerWatch::Point;
    virtual ~MonitorPredictionSink() = default;
    // A range prediction starts (true) or ends (false): the process toolbar and the chart are
    // disabled meanwhile.
    virtual void predictionRunning(bool running) = 0;
    // The chart shows the thickness range [xMin, xMax]; every layer's curve, turning points and
    // label are hidden.
    virtual void chartRange(double xMin, double xMax) = 0;
    // Empties the layer's curve and turning points and shows them; its label is hidden.
    virtual void clearLayer(int row) = 0;
    // A layer inside the range without a wavelength: its curve is hidden.
    virtual void hideLayer(int row) = 0;
    // Adds the next point of the layer's curve in the layer's line colour (0xBBGGRR).
    virtual void curvePoint(int row, Point p, unsigned colour) = 0;
    // The layer's turning points changed (detection or refinement): the whole current list.
    virtual void turningPoints(int row, const std::vector<Point>& points) = 0;
    // A completed range prediction with curves: the labels of its layers are placed.
    virtual void placeLabels(int first, int last) = 0;
    // Each sample of a range prediction while the test dialog shows; only that dialog shows
    // samples, so the chart leaves this alone.
    virtual void sample(const PredictionSample& /*s*/) {}
};

// The monitor window's state that the prediction reads and writes.
struct MonitorPredictionState
{
    bool PlotPrediction = true;       // false while a range without scaled thickness runs curve-less
    bool LayerPredictionBusy = false; // a single-layer prediction runs
    bool PredictFromGrid = false;
    bool TestDialogVisible = false; // the quarter-wave test runs inside the sampling loop while set
    bool RunSheetTestPassed = true;
    int FailedLayer = 0; // the layer that failed the quarter-wave test, 0 when none
    // The layers the last completed range prediction labelled.
    int LabelFirstLayer = 0, LabelLastLayer = 0;
    // The last layer's quarter waves, start and end signal.
    double JvEdit50 = 0.0, JvEdit60 = 0.0, JvEdit70 = 0.0;
    // The three TSC window lengths [s].
    std::array<double, 3> tscWindowSeconds{5.0, 10.0, 15.0};
    double MinLayerQuarterWaves = 0.4;
    int SelectedLayer = 0; // the row of the last grid click
    int CurrentLayer = 0;  // the current layer of the run or the simulation test
    double OMSignal = 0.0; // the simulation's signal when no monitor state is given
    std::string status;    // the status line
};

class MonitorPrediction
{
public:
    enum class Outcome
    {
        Done,       // the range was predicted (or held nothing to predict)
        NoChip,     // no chip holds a layer of the range: nothing changed
        Cancelled,  // Cancel at a layer's start: the caller closes the run sheet
        TestFailed, // a layer failed the quarter-wave test (state.FailedLayer)
    };

    // `monitor` (may be null) carries PredictionRunning and the calibrated signal OMSignal.
    MonitorPrediction(MonitorProcessModel& model, MaterialLookup& materials, MonitorState* monitor = nullptr);
    ~MonitorPrediction();
    MonitorPrediction(const MonitorPrediction&) = delete;
    MonitorPrediction& operator=(const MonitorPrediction&) = delete;

    MonitorPredictionState state;
    MonitorPredictionSink* sink = nullptr;

    // Predicts layers first .. last. `run` (may be null) is told at each layer's start which
    // layer of the run's layer count is being predicted and polled at its end; its cancel
    // request stops the prediction before the next layer. A material error ends the prediction
    // with the exception, after the running flag, the curve mode and the n,k tables are back as
    // they were.
    Outcome predictRange(int first, int last, Progress* run = nullptr);
    // Predicts state.SelectedLayer alone with the full sampling table.
    void predictLayerSignal();
    // The simulation test's signal of state.CurrentLayer at its simulated thickness (OM Error
    // Analysis column 7); fresh for the layer's first call, which forms the chip's whole product.
    void predictSimulationLayer(bool fresh);
    // The run-sheet test: every layer with the quarter-wave test against minQuarterWaves.
    RunSheetTestOutcome runRunSheetTest(double minQuarterWaves, Progress* run = nullptr);

    // Empties the layer's prediction cells: QWOT, start and end signal, the termination levels,
    // TSV and TSC.
    void clearLayerPrediction(int row);

    // The engine state the prediction owns (tests look at it).
    const EngineState& engine() const { return m_chips.engine(); }

private:
    using Chip = RunSheetChipSignal::Chip;
    enum class Path
    {
        Range,
        CurveLess,
        Single,
    };
    enum class LayerEnd
    {
        Done,
        Cancelled,
        TestFailed,
    };

    void setRunning(bool running);
    LayerEnd predictLayer(const Chip& chip, int j, Path path, int layerCount, Progress* run);

    MonitorProcessModel& m_model;
    MonitorState* m_monitor;
    RunSheetChipSignal m_chips;
};

// The loader's run-sheet test by the prediction, for a load without a window or inside the
// window's test dialog: predicts every layer of the loaded model with the quarter-wave test.
class PredictionTestRunner : public RunSheetTestRunner
{
public:
    PredictionTestRunner(MaterialLookup& materials, double minQuarterWaves, MonitorState* monitor = nullptr)
        : m_materials(materials), m_minQuarterWaves(minQuarterWaves), m_monitor(monitor)
    {
    }
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel& model) override;

    MonitorPredictionSink* sink = nullptr;
    Progress* run = nullptr;
    // The layer that failed the last test, 0 when none.
    int failedLayer = 0;

private:
    MaterialLookup& m_materials;
    double m_minQuarterWaves;
    MonitorState* m_monitor;
};

// The Plot page's layer-label button and its state ("Enable Layer Labeling", on at first). Each
// press flips the state: off hides the labels whose left edge lies in the chart's visible
// thickness range [axisMin, axisMax); on shows, in the same range, the labels of the layers whose
// curve has points and is shown. Labels outside the range keep their state.
class LayerLabelToggle
{
public:
    struct Layer
    {
        int row = 0;
        double labelLeft = 0.0; // the label's left edge on the thickness axis
        bool curveShown = false;
        bool curveHasPoints = false;
    };
    struct Change
    {
        bool show = false;     // the labels below are shown (true) or hidden (false)
        std::vector<int> rows; // the layers whose label changes
    };

    explicit LayerLabelToggle(bool labelling = true) : m_labelling(labelling) {}

    bool labelling() const { return m_labelling; }
    Change press(double axisMin, double axisMax, const std::vector<Layer>& layers);

private:
    bool m_labelling = true;
};
