#pragma once

#include "monitor/model/MonitorProcessModel.h"
#include "plant/model/SignalPlotNavigation.h"

#include <optional>
#include <string>
#include <vector>

// The arithmetic of the monitor's Plot page: label sizes and places for the predicted curves, the
// zoom onto a range of layers, the range marks of the process table, the setup pages' previous /
// next order and the picture frame of the Images page. No Qt: the window reads its series and
// axes into these values and applies what comes back.

// Label size for n labelled layers: X/(n^1.3 + 14) by Y/(n^1.6 + 14).
MarkerSize monitorLabelSize(double thicknessSpan, double signalSpan, int layers);

// The model's part of each layer (entry row - 1): x start, scaled thickness, start signal and chip
// number. The window adds the curve's extents (hasPoints, firstX, lastX, minY, maxY).
std::vector<LayerCurveInfo> monitorPlotLayers(const MonitorProcessModel& model);

// Labels to apply: each placed label's rectangle and text, the rows to make visible, and the
// signal axis increment (0: leave it).
struct MonitorLabelUpdate
{
    std::vector<PlacedLabel> labels;
    std::vector<int> shown;
    double leftIncrement = 0.0;
};

// The label state kept between calls: the signal span and label size of the last sizing, whether
// the next scroll-bar entry fits the labels to the view (set by each sizing) and whether it puts
// the grid-selected label back to its remembered rectangle (set by a grid click).
class MonitorPlotLabels
{
public:
    KeptMarkerSize kept;
    bool fitPending = false;
    bool restoreSelected = false;
    MarkerRect selectedRect;

    // Sizes and places the labels of every layer with a curve; those in [first, last] are shown
    // when labelling is on.
    MonitorLabelUpdate labelLayerCurves(const std::vector<LayerCurveInfo>& layers, int first, int last,
                                        const AxisRange& bottom, const AxisRange& left, bool labelling);
    // After a prediction. Without `fromGrid` as labelLayerCurves over all layers; with it the labels
    // are sized from the selected layer's thickness and curve and only [first, last] is shown.
    MonitorLabelUpdate placeLayerLabels(const std::vector<LayerCurveInfo>& layers, bool fromGrid, int selected,
                                        int first, int last, const AxisRange& bottom, const AxisRange& left,
                                        bool labelling);
    // Shrinks the labels to the current view; visibility is left as it is.
    MonitorLabelUpdate fitLayerLabels(const std::vector<LayerCurveInfo>& layers, int selected,
                                      const AxisRange& bottom, const AxisRange& left);
};

// The bottom axis that shows the curves of layers first..last: from the first point of `first`'s
// curve to the last point of `last`'s; none when last < first or no layer in the range has a curve.
std::optional<AxisRange> layerZoomRange(const std::vector<LayerCurveInfo>& layers, int first, int last);

// A click on the range-mark column of the process table at `row`: moves the "*" marks and returns
// the new range, or nothing when the row lies outside 1..layer count or the click changes nothing.
struct LayerRange
{
    int first = 0, last = 0;
    bool operator==(const LayerRange&) const = default;
};
std::optional<LayerRange> clickRangeMark(RunSheetModel& model, int row);

// Whether a grid click on `row` plots its layer: a monitoring wavelength, a chip range and a scaled
// thickness above 0.
bool layerPlottable(const RunSheetModel& model, int row);

// The setup pages (0 "Basic Setup" .. 6 "Co-Dep 3rd Material") the run sheet uses: with "Optical
// Mon" "Yes" 0..4, with "No" 3 and 4, with neither none; 5 with co-deposition of a second material,
// 6 with a third as well.
std::vector<int> setupPagesInUse(const RunSheetModel& model);

// The page previous / next moves to, or nothing at the end of the pages in use.
std::optional<int> adjacentSetupPage(const RunSheetModel& model, int page, bool next);

// The picture frame of the Images page: 566 pixels high at top 14, centred on x = 426.5, as wide as
// the picture's aspect ratio asks but at most 3:2; results rounded half to even.
struct ImageFrame
{
    int left = 2, top = 14, width = 849, height = 566;
    bool operator==(const ImageFrame&) const = default;
};
inline constexpr ImageFrame kEmptyImageFrame{};
ImageFrame fitImageFrame(int width, int height);

// The file name for a picture name typed by the operator: the name with ".jpeg" added. Refuses
// (nullopt, with the reason in `error`) an empty name and names with path separators, "..", or
// characters a file name cannot hold.
std::optional<std::string> imageFileName(const std::string& typed, std::string* error = nullptr);
