#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CommandSequencer;
class MaterialLookup;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;
struct ReferenceTrace;

// The predicted monitor signal of each layer of the loaded run (the prediction draws it): the
// signals [%] of a layer's curve from its start to its end, evenly spaced in time.
class PredictedLayerCurves
{
public:
    virtual ~PredictedLayerCurves() = default;
    // Row `row` (1-based) of the process table; empty when the layer has no curve.
    virtual std::vector<double> layerSignals(int row) const = 0;
};

// The Graph chart of an optical layer: the reference trace against the optical chip's thickness.
struct ReferenceChart
{
    std::vector<std::pair<double, double>> points;  // thickness [nm], signal [%]
    unsigned colour = 0;                            // 0xBBGGRR
    std::string title;                              // first line; the second is " "
    double topMaxMinutes = 0.0, topIncrement = 0.0; // time axis
    double leftIncrement = 0.0;                     // the signal axis scales itself
    double thicknessNm = 0.0;                       // bottom axis 0 to this, increment a fifth
    std::string bottomTitle;
};

// The monitor window's side of the optical-monitor layer set-up. Panel texts are keyed by the
// window's panel names ("Panel170", "SignalS", ...).
class OpticalSetupDisplay
{
public:
    virtual ~OpticalSetupDisplay() = default;
    // Every series of the signal, Graph and Curve Fit charts is emptied.
    virtual void clearOpticalSeries() = 0;
    // The panels as given; the turning-point bar goes to 0 with the turning-point texts.
    virtual void showPanels(const std::map<std::string, std::string>& texts) = 0;
    virtual void resetTurningPointBar() = 0;
    // An optical layer's Graph chart; a layer without a trace gets a chart without points.
    virtual void showReferenceChart(const ReferenceChart& chart) = 0;
    // The charts of a layer the optical monitor does not terminate: fixed 0-100 % signal axes, 0-2.5
    // minutes, 0-100 nm; the Layer tab comes to the front while the Optical Monitor page is shown.
    virtual void showPlainCharts() = 0;
    // The Curve Fit chart's fixed axes (0-100 %, 0-2.5 minutes).
    virtual void resetCurveFitAxes() = 0;
    // The process state panel.
    virtual void showRunState(const std::string& text) = 0;
};

// The optical-monitor set-up of a prepared layer, one step per tick of the "OpticalLayerSetup" job (400 ms):
// the first tick resets the turning-point state and, for an optically terminated layer, sets its
// start signal, the drift bar's slope limit, the reference trace resampled to 500 ms with its Graph
// chart, the layer and chip panels and the n and k of the chip and layer materials; the second
// hands the layer to the sequencer's upload ("Deposit - OM Test" in the optical-monitor test). A
// manual layer is handed over on the first tick. A layer whose trace would have fewer than two
// points, a rate of 0 or a predicted curve of fewer than two points gets no trace.
class OpticalLayerSetup
{
public:
    OpticalLayerSetup(MonitorState& state, TimerScheduler& scheduler, const MonitorProcessModel& process,
                      const PredictedLayerCurves& curves, MaterialLookup& materials,
                      CommandSequencer& sequencer, OpticalSetupDisplay& display);

    void tick();

    // The predicted signals of a layer over its deposition time T [ms], resampled to one point per
    // 500 ms; empty (no trace) when T, the curve or the resampled count are too short.
    static ReferenceTrace resample(const std::vector<double>& predicted, double depositionMs);
    // Fixed-point slope limit of the drift display from the row's TSV [%].
    static double slopeLimit(double tsv);

    // A layer without a trace put the charts back to their plain ranges (the session's optical
    // page feed keeps the signal chart's axis).
    std::function<void()> onPlainCharts;

private:
    void setUpLayer();
    void setUpOpticalLayer(int row, std::map<std::string, std::string>& panels);
    void setUpOtherLayer(int row, std::map<std::string, std::string>& panels);
    void handOver();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const MonitorProcessModel& m_process;
    const PredictedLayerCurves& m_curves;
    MaterialLookup& m_materials;
    CommandSequencer& m_sequencer;
    OpticalSetupDisplay& m_display;
};
