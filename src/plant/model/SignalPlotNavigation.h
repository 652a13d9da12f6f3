#pragma once

#include "common/MarkerRect.h"
#include "plant/model/RunSheetModel.h"

#include <optional>
#include <string>
#include <vector>

// The arithmetic behind the run sheet's Plot and Wide Plot charts: the Plot scroll bar's window,
// the layer labels' sizes and places, and the "Start"/"End" layer range with its "*" marks. No Qt:
// the window reads its axes and curves into these values and applies what comes back.

struct AxisRange
{
    double min = 0.0, max = 0.0;
    double span() const { return max - min; }
};

// A scroll bar position p (0..100) moves the Plot window [a, b] of width w = b - a to start at
// (total - w) * p / 100. Refused (nullopt) when that start is at or beyond the start of the last
// layer, and when the window already shows the whole thickness (nothing to scroll, a negative
// start would follow).
std::optional<AxisRange> scrolledWindow(const AxisRange& view, double totalNm, double lastLayerStartNm,
                                        int position);

// Entering the scroll bar: the window is pulled into [0, total] keeping its width where it fits,
// and the scroll bar position that shows it (0 when the window starts at 0).
struct ScrollEntry
{
    AxisRange view;
    int position = 0;
};
ScrollEntry windowPulledIntoTotal(const AxisRange& view, double totalNm);

struct MarkerSize
{
    double width = 0.0, height = 0.0;
};
// Label sizes for n labelled layers over the thickness span s and signal span r: on the Plot
// s/(n^1.3 + 6) by r/(n^1.6 + 16), on the Wide Plot s/(n^1.2 + 18) by r/(n^1.1 + 12).
MarkerSize plotMarkerSize(double thicknessSpan, double signalSpan, int layers);
MarkerSize wideMarkerSize(double thicknessSpan, double signalSpan, int layers);

// What the last range placement kept: the Plot's signal span and its label size.
struct KeptMarkerSize
{
    double signalSpan = 0.0;
    double width = 0.0, height = 0.0;
};
// The Plot labels after an axis change: no wider than a seventh of the thickness span, no higher
// than a seventeenth of the signal span, the height scaled by the drawn layers' signal span
// against the kept one (unscaled when nothing was kept).
MarkerSize rescaledPlotMarkerSize(const KeptMarkerSize& kept, const AxisRange& thickness,
                                  const AxisRange& signal, double drawnSignalSpan);

// One layer as the label placement sees it (entry i-1 for row i).
struct LayerCurveInfo
{
    double startNm = 0.0;     // sum of the scaled thicknesses of the rows above
    double thicknessNm = 0.0; // Basic Setup column 29
    bool hasPoints = false;
    double firstX = 0.0, lastX = 0.0; // x of the curve's first and last point
    double minY = 0.0, maxY = 0.0;    // the curve's signal range
    double startSignal = 0.0;         // Basic Setup column 10 after its "R="/"T="
    int chipNumber = 0;               // chips named in the chip table's rows 1..row
};

struct PlacedLabel
{
    int row = 0;
    MarkerRect rect;
    std::string text; // "C" + chip number + " L" + row
};

// The Wide Plot after "Show All Points" or a label re-placement.
struct WidePlotLayout
{
    bool any = false; // a layer with points was found
    std::optional<AxisRange> bottom;
    double bottomIncrement = 0.0; // 0: leave as it is
    double leftIncrement = 0.0;   // the signal axis is automatic; 0: leave its increment
    int first = 0, last = 0;      // rows F and L
    std::vector<PlacedLabel> labels;
};

// "Show All Points on Wide Plot": the axis over the layers with points and, with labels on, every
// such layer's label at its start.
WidePlotLayout showAllPointsLayout(const std::vector<LayerCurveInfo>& layers, bool labelsOn);
// The Wide Plot's labels re-placed for the bottom axis [a, b]: the layers whose curves lie in it.
WidePlotLayout rescaledWideLayout(const std::vector<LayerCurveInfo>& layers, const AxisRange& bottom);

// "C" + chip number + " L" + row.
std::string layerLabelText(int chipNumber, int row);
// The number of chips named in the chip table's rows 1..row.
int chipNumberAt(const RunSheetModel& model, int row);
// The number in Basic Setup column 10 after its first two characters ("R=" or "T="), if any.
std::optional<double> startSignalOf(const RunSheetModel& model, int row);

// "Start" above "End" is pulled down to "End"; "End" below "Start" is pulled up to "Start".
// Returns the corrected value of the spin edit that changed.
int correctedRangeStart(int start, int end);
int correctedRangeEnd(int start, int end);
// After "Start" (movingStart) or "End" changed to `row`: with two marks in Basic Setup column 5
// the moved end's mark goes to `row`; with one mark a second one is added there; with none
// nothing is written. Rows outside 1..layer count are left alone.
void followRangeMarks(RunSheetModel& model, int row, bool movingStart);
