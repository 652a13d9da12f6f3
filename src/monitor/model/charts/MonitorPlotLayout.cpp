/*
 * Works out label positions, zoom ranges, range marks, setup pages and image frames for the
 * monitor plot, and returns them for the caller to apply. monitorPlotLayers lays the run sheet's
 * layers end to end; the label and zoom functions take such a list with its curve fields filled in
 * and pass over layers without points. MonitorPlotLabels carries state between calls:
 * labelLayerCurves stores the label size and signal span that fitLayerLabels later scales from.
 * Layer rows count from 1 while the vectors are indexed from 0. Only clickRangeMark writes to the
 * run sheet.
 */
#include "monitor/model/charts/MonitorPlotLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct CurveSpan
{
    // Rows start at 1, so 0 means no curve was found. The extremes start reversed so that the
    // first curve replaces both, and span() hides them while there is none.
    int first = 0, last = 0;
    double minY = std::numeric_limits<double>::max();
    double maxY = std::numeric_limits<double>::lowest();
    bool any() const { return first > 0; }
    double span() const { return any() ? maxY - minY : 0.0; }
};

// The first and last layer with a curve and the signal range over all curves.
CurveSpan curveSpan(const std::vector<LayerCurveInfo>& layers)
{
    CurveSpan s;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerCurveInfo& l = layers[i];
        if (!l.hasPoints)
            continue;
        const int row = static_cast<int>(i) + 1;
        s.first = s.first == 0 ? row : s.first;
        s.last = row;
        s.minY = std::min(s.minY, l.minY);
        s.maxY = std::max(s.maxY, l.maxY);
    }
    return s;
}

// A label at the layer's start; a layer without a readable start signal takes its curve's
// lowest value, so the label still sits on the curve.
PlacedLabel labelAt(const std::vector<LayerCurveInfo>& layers, int row, double width, double height)
{
    const LayerCurveInfo& l = layers[static_cast<std::size_t>(row - 1)];
    const double y0 = std::isnan(l.startSignal) ? l.minY : l.startSignal;
    return {row, {l.startNm, l.startNm + width, y0, y0 + height}, layerLabelText(l.chipNumber, row)};
}

bool inRange(int row, int first, int last)
{
    return row >= first && row <= last;
}

} // namespace

MarkerSize monitorLabelSize(double thicknessSpan, double signalSpan, int layers)
{
    // More layers give smaller labels, and the height shrinks faster than the width. One layer
    // gets 1/15 of each span; ten get about 1/34 of the thickness and 1/54 of the signal span. The
    // lower bound of 1 keeps a reversed range from putting a negative base into pow, which would
    // give NaN.
    const double n = std::max(layers, 1);
    return {thicknessSpan / (std::pow(n, 1.3) + 14.0), signalSpan / (std::pow(n, 1.6) + 14.0)};
}

// Builds one entry per run layer, each starting where the one before ends: thicknesses of 100, 50
// and 75 nm start at 0, 100 and 150. The curve fields (hasPoints, the signal range, firstX and
// lastX) are not set here, yet the label and zoom functions depend on them.
std::vector<LayerCurveInfo> monitorPlotLayers(const MonitorProcessModel& model)
{
    const RunSheetModel& m = model.runSheet;
    const int n = model.RunLayerCount;
    std::vector<LayerCurveInfo> layers(static_cast<std::size_t>(std::max(n, 0)));
    double x = 0.0;
    int chips = 0;
    for (int row = 1; row <= n; ++row) {
        LayerCurveInfo& l = layers[static_cast<std::size_t>(row - 1)];
        // A filled chip cell starts the next chip; layers with an empty cell keep the number of
        // the chip above them.
        if (!chipCellEmpty(m.F1Book2.text(row, ChipCol::Chip)))
            ++chips;
        double thickness = 0.0;
        // An unreadable thickness counts as 0, so the next layer starts at the same position.
        if (!m.F1Book1.tryNumber(row, BasicCol::ScaledOMThickness, thickness))
            thickness = 0.0;
        l.startNm = x;
        l.thicknessNm = thickness;
        l.chipNumber = chips;
        // NaN stands for a missing start signal, which labelAt tests for; 0 would be taken for a
        // real signal.
        l.startSignal = startSignalOf(m, row).value_or(std::nan(""));
        x += thickness;
    }
    return layers;
}

MonitorLabelUpdate MonitorPlotLabels::labelLayerCurves(const std::vector<LayerCurveInfo>& layers, int first,
                                                       int last, const AxisRange& bottom, const AxisRange& left,
                                                       bool labelling)
{
    const MarkerSize size = monitorLabelSize(bottom.span(), left.span(), last - first + 1);
    // Remembers the size together with the signal span it was made for, because fitLayerLabels
    // needs their ratio.
    kept = {left.span(), size.width, size.height};
    fitPending = true;
    MonitorLabelUpdate update;
    update.leftIncrement = left.span() / 10.0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        if (!layers[i].hasPoints)
            continue;
        update.labels.push_back(labelAt(layers, row, size.width, size.height));
        // Labels are placed for layers outside the range as well, but only rows inside it are
        // listed as shown.
        if (labelling && inRange(row, first, last))
            update.shown.push_back(row);
    }
    return update;
}

MonitorLabelUpdate MonitorPlotLabels::placeLayerLabels(const std::vector<LayerCurveInfo>& layers, bool fromGrid,
                                                       int selected, int first, int last, const AxisRange& bottom,
                                                       const AxisRange& left, bool labelling)
{
    // Without a grid selection the size follows the axis spans. The grid path below ignores both
    // axes, sizes from the selected layer and leaves the kept size unchanged.
    if (!fromGrid)
        return labelLayerCurves(layers, first, last, bottom, left, labelling);
    MonitorLabelUpdate update;
    if (selected < 1 || selected > static_cast<int>(layers.size()))
        return update;
    const LayerCurveInfo& s = layers[static_cast<std::size_t>(selected - 1)];
    const double selectedSpan = s.hasPoints ? s.maxY - s.minY : 0.0;
    // A selected layer without points has a span of 0, and so an increment of 0.
    update.leftIncrement = selectedSpan / 10.0;
    const CurveSpan all = curveSpan(layers);
    if (!all.any())
        return update;
    // A selected layer 150 nm thick with signals from 20 to 50 gives a label width of 10, and a
    // height of 2 inside the labelled range; labels outside it take their height from the span of
    // all the curves.
    const double width = s.thicknessNm / 15.0;
    for (int row = all.first; row <= all.last; ++row) {
        if (!layers[static_cast<std::size_t>(row - 1)].hasPoints)
            continue;
        PlacedLabel label = labelAt(layers, row, width, all.span() / 15.0);
        if (row == selected)
            selectedRect = label.rect;
        // Rows in the range are left to the second loop, so a layer does not get two labels.
        if (!inRange(row, first, last))
            update.labels.push_back(std::move(label));
    }
    // The labelled range gets the selected layer's size and is shown.
    for (int row = std::max(first, 1); row <= std::min<int>(last, static_cast<int>(layers.size())); ++row) {
        if (!layers[static_cast<std::size_t>(row - 1)].hasPoints)
            continue;
        update.labels.push_back(labelAt(layers, row, width, selectedSpan / 15.0));
        if (labelling)
            update.shown.push_back(row);
    }
    return update;
}

MonitorLabelUpdate MonitorPlotLabels::fitLayerLabels(const std::vector<LayerCurveInfo>& layers, int selected,
                                                     const AxisRange& bottom, const AxisRange& left)
{
    MonitorLabelUpdate update;
    // Starts from the kept size on each call and never writes it back, so repeated fits do not
    // shrink the labels step by step. The caps are 1/9 of the visible thickness and 1/15 of the
    // visible signal.
    const double width = std::min(kept.width, bottom.span() / 9.0);
    double height = std::min(kept.height, left.span() / 15.0);
    const CurveSpan all = curveSpan(layers);
    if (!all.any())
        return update;
    // A flat kept span would divide by zero: the height then stays as it is.
    if (kept.signalSpan > 0.0)
        height = all.span() * height / kept.signalSpan;
    for (int row = all.first; row <= all.last; ++row) {
        if (!layers[static_cast<std::size_t>(row - 1)].hasPoints)
            continue;
        update.labels.push_back(labelAt(layers, row, width, height));
        if (row == selected)
            selectedRect = update.labels.back().rect;
    }
    return update;
}

std::optional<AxisRange> layerZoomRange(const std::vector<LayerCurveInfo>& layers, int first, int last)
{
    first = std::max(first, 1);
    last = std::min<int>(last, static_cast<int>(layers.size()));
    if (last < first)
        return std::nullopt;
    bool any = false;
    for (int row = first; row <= last; ++row)
        any = any || layers[static_cast<std::size_t>(row - 1)].hasPoints;
    // The two searches below have no bounds check of their own; they end only because at least one
    // layer in the range has points.
    if (!any)
        return std::nullopt;
    // The range's ends are the first and the last layer with a curve inside it.
    int a = first, b = last;
    while (!layers[static_cast<std::size_t>(a - 1)].hasPoints)
        ++a;
    while (!layers[static_cast<std::size_t>(b - 1)].hasPoints)
        --b;
    // For layers 3 to 6 with curves on 4 and 5 only, the range runs from the first x of layer 4 to
    // the last x of layer 5.
    return AxisRange{layers[static_cast<std::size_t>(a - 1)].firstX, layers[static_cast<std::size_t>(b - 1)].lastX};
}

// Moves the nearer or clicked end of the marked range and returns the new range, or nothing when
// the click changes nothing. With marks at 3 and 7, a click on 2 gives 2 to 3, on 5 gives 3 to 5,
// on 9 gives 7 to 9, and on 3 or 7 leaves that row alone.
std::optional<LayerRange> clickRangeMark(RunSheetModel& model, int row)
{
    const int n = model.layerCount();
    if (row < 1 || row > n)
        return std::nullopt;
    GridSheet& basic = model.F1Book1;
    int p = 0, q = 0;
    for (int r = 1; r <= n; ++r)
        if (basic.text(r, BasicCol::RangeMarker) == "*") {
            p = p == 0 ? r : p;
            q = r;
        }
    const auto mark = [&](int r) { basic.setText(r, BasicCol::RangeMarker, "*"); };
    const auto unmark = [&](int r) { basic.clearCell(r, BasicCol::RangeMarker); };
    // Equal values mean either one mark or none, when both are 0. A valid row is never 0, so the
    // test below matches only a click on the single mark.
    if (p == q) {
        if (row == p)
            return std::nullopt;
        mark(row);
        // Without any mark the clicked row alone is the range.
        if (p == 0)
            return LayerRange{row, row};
        return row < p ? LayerRange{row, p} : LayerRange{p, row};
    }
    if (row < p) {
        mark(row);
        unmark(q);
        return LayerRange{row, p};
    }
    if (row > p && row < q) {
        mark(row);
        unmark(q);
        return LayerRange{p, row};
    }
    if (row > q) {
        mark(row);
        unmark(p);
        return LayerRange{q, row};
    }
    if (row == p) {
        unmark(q);
        return LayerRange{p, p};
    }
    // Only a click on the last mark gets this far.
    unmark(p);
    return LayerRange{q, q};
}

bool layerPlottable(const RunSheetModel& model, int row)
{
    if (row < 1 || row > model.layerCount())
        return false;
    double thickness = 0.0;
    // The order matters: thickness is compared only after tryNumber has succeeded in filling it.
    return !model.F1Book1.isEmpty(row, BasicCol::MonitorWavelength) &&
           !model.F1Book2.isEmpty(row, ChipCol::LambdaMin) &&
           model.F1Book1.tryNumber(row, BasicCol::ScaledOMThickness, thickness) && thickness > 0.0;
}

std::vector<int> setupPagesInUse(const RunSheetModel& model)
{
    const std::string optical = model.F1Book1.text(ParamRow::OpticalMon, BasicCol::ParameterValue);
    std::vector<int> pages;
    if (optical == "Yes")
        pages = {0, 1, 2, 3, 4};
    else if (optical == "No")
        pages = {3, 4};
    else
        return pages;
    // The third co-deposition page counts only together with the second, so "No" with both flags
    // gives 3, 4, 5, 6.
    if (model.CoDep2Used) {
        pages.push_back(5);
        if (model.CoDep3Used)
            pages.push_back(6);
    }
    return pages;
}

std::optional<int> adjacentSetupPage(const RunSheetModel& model, int page, bool next)
{
    const std::vector<int> pages = setupPagesInUse(model);
    const auto at = std::find(pages.begin(), pages.end(), page);
    // A page that is not in use has no neighbours, for example page 2 when the setting is "No".
    if (at == pages.end())
        return std::nullopt;
    if (next)
        return at + 1 == pages.end() ? std::nullopt : std::optional<int>(*(at + 1));
    return at == pages.begin() ? std::nullopt : std::optional<int>(*(at - 1));
}

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

ImageFrame fitImageFrame(int width, int height)
{
    if (width <= 0 || height <= 0)
        return kEmptyImageFrame;
    // Ratios above 1.5 are held at 1.5, which gives width 849 and left 2. A square image gets
    // width 566 and left 144, as 143.5 rounds to the even number; 283 is half of 566, so frames
    // stay centred on 426.5.
    const double r = width < height ? static_cast<double>(width) / height
                                    : std::min(static_cast<double>(width) / height, 1.5);
    ImageFrame frame;
    frame.width = roundHalfEven(566.0 * r);
    frame.left = roundHalfEven(426.5 - 283.0 * r);
    return frame;
}

std::optional<std::string> imageFileName(const std::string& typed, std::string* error)
{
    const auto refuse = [error](const char* why) -> std::optional<std::string> {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    std::string name = typed;
    // Only spaces at the ends are removed, so " run 5 " becomes "run 5.jpeg"; a name of spaces
    // alone ends up empty and is refused.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    if (name.empty())
        return refuse("Please type a name for the image.");
    if (name.find("..") != std::string::npos)
        return refuse("The image name may not contain \"..\".");
    // The unsigned type matters: where char is signed, bytes of non-ASCII letters would be
    // negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return refuse("The image name may not contain a path or any of the characters \\ / : * ? \" < > |.");
    return name + ".jpeg";
}
