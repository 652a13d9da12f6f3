#pragma once

#include "monitor/model/charts/TimeAxisLadder.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct LayerRunState;
struct OpticalFitState;
struct OpticalFitTick;
struct TerminationTick;

// A chart axis: its range and tick increment.
struct ChartAxis
{
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;

    bool operator==(const ChartAxis&) const = default;
};

// What the Optical Monitor page changes for one tick of the stability fit or of the layer
// evaluation. The signal chart's x values are in the unit of its time axis (minutes, or hours
// once the layer has run an hour).
struct OpticalPageUpdate
{
    using Points = std::vector<std::pair<double, double>>;

    // Signal chart (Chart3).
    std::optional<ChartAxis> signalAxis;
    std::optional<TimeAxisScale> timeAxis;
    // Factor for the x of every point already drawn, when the time axis changed its unit.
    double rescaleTime = 1.0;
    Points samples;    // sampled signal while the window fills (red)
    Points signalLine; // extrapolated signal (black)
    Points marks;      // turning points and sign changes that came too early (red)
    // Graph chart (Chart4): the point of the reference trace to mark, counted from 0, and its
    // bottom title while the layer has grown beyond the trace's end (the marker held there).
    std::optional<int> referenceMarker;
    std::optional<std::string> referenceTitle;
    // Curve Fit chart (Chart5): the window and the fitted curve replace what it showed; its minutes
    // are the signal chart's (the layer's deposition time), as is the change rate in its caption.
    bool curveFit = false;
    Points windowPoints, curvePoints;
    ChartAxis fitSignalAxis, fitTimeAxis;
    // Read-outs by control name; the R2 bar (900 to 1000), the slope bar (0 to 1000) and the
    // slope text's colour (0xBBGGRR), each only when it changes.
    std::map<std::string, std::string> texts;
    std::optional<int> r2Bar, slopeBar;
    std::optional<unsigned> slopeColour;
    // What the operator is warned of for the first time in the layer: a fit window too small for
    // a sound fit, a start signal far from the predicted one. The page shows them ("OMWarning").
    std::vector<std::string> warnings;
};

// The Optical Monitor page as the feed sees it: what one tick changes. The window implements it;
// tests record the calls.
class OpticalPageDisplay
{
public:
    virtual ~OpticalPageDisplay() = default;
    virtual void show(const OpticalPageUpdate& update) = 0;
};

// Turns the ticks of the optical monitor's stability fit and layer evaluation into what the
// Optical Monitor page draws: the signal chart with its sampled and extrapolated signal, its
// turning-point marks and axes that follow the signal and the layer's time; the marker on the
// reference trace; the fit window and fitted curve with the signal change rate; and the read-outs.
class OpticalPageFeed
{
public:
    // The change-rate caption of the Curve Fit chart.
    static std::string rateCaption();

    // After a fit tick. `sampleTick` is the sample number the tick took (from 1), `omSignal` the
    // monitor signal the tick sampled;
    // `depositedShare` the share of the layer's crystal thickness deposited so far, negative when
    // not known; `layerNm` the optical thickness the reference trace spans (0: not known). The
    // first sample shows as the layer's start signal, flagged when it is far from the trace's
    // start; the reference trace's marker sits at the deposited share of the trace (at the
    // sample's place in it when the share is not known), so that it follows a plant that runs
    // faster or slower than the run sheet, and beyond the trace's end the Graph's title says how
    // far. The time axis spans the layer's expected time: by the crystal's share once it has
    // grown, else the trace's. A sample no fit follows is drawn as sampled.
    OpticalPageUpdate fitTick(const OpticalFitTick& tick, const OpticalFitState& fit,
                              const LayerRunState& layer, int sampleTick, double omSignal,
                              double depositedShare = -1.0, double layerNm = 0.0);
    // After an evaluation tick of the depositing layer; `termSignal` is the signal it decided on.
    OpticalPageUpdate evaluationTick(const TerminationTick& tick, double termSignal) const;

    double minutesPerUnit() const { return m_minutesPerUnit; }
    // The signal chart's axis as the feed last set it; back to its plain 0 to 100 % when a layer
    // without a trace is set up.
    const ChartAxis& signalAxis() const { return m_signalAxis; }
    void resetSignalAxis() { m_signalAxis = kPlainSignalAxis; }

    // The Graph chart's marker as the feed last placed it: the layer, its point on that layer's
    // reference trace (from 0) and the trace's number of points. Layer 0: none placed yet.
    struct ReferenceMarker
    {
        int layer = 0;
        int at = -1;
        int tracePoints = 0;
        // The layer has grown beyond the trace's end.
        bool beyond = false;
    };
    const ReferenceMarker& referenceMarker() const { return m_marker; }

    static constexpr ChartAxis kPlainSignalAxis{0.0, 100.0, 10.0};
    // A window of fewer samples fits no sound quadratic: the operator is warned.
    static constexpr int kFewestFitSamples = 5;
    // A layer's first signal further from the trace (where the layer stood at that sample) than
    // this share of the trace's swing (and at least kStartSignalMinimum %) is flagged.
    static constexpr double kStartSignalShare = 0.2;
    static constexpr double kStartSignalMinimum = 1.0;
    // The crystal's share from which the layer's expected time is estimated by it.
    static constexpr double kShareForEstimate = 0.05;

private:
    void warnOnce(bool& warned, const std::string& text, OpticalPageUpdate& u);
    // Deposition minutes (the controller's clock) per minute of the fit's sampling clock.
    double depositionMinutesPerFitMinute(const OpticalFitTick& tick, const OpticalFitState& fit) const;

    // The signal chart's time of the layer's first sample [min].
    double m_firstSampleMinutes = 0.0;
    // Deposition minutes per sampling minute over the layer, as the last fit found it.
    double m_depositionPerFitMinute = 1.0;
    double m_expectedSpanMs = 0.0;
    bool m_fewSamplesWarned = false, m_startWarned = false;
    std::string m_warningText;
    double m_minutesPerUnit = 1.0;
    ChartAxis m_signalAxis = kPlainSignalAxis;
    ReferenceMarker m_marker;
};
