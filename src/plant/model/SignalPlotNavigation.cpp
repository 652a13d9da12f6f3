/*
 * Computes scroll windows, label boxes and range marks for a plot of layers, keeping no state
 * between calls. Rows count from 1, so row i reads entry i - 1 of a layer list, and 0 stands for
 * no row found. Both wide layouts first settle their first and last row, then take the signal span
 * over those rows and size the labels from it. followRangeMarks alone writes to the model; the
 * other functions return their result.
 */
#include "plant/model/SignalPlotNavigation.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A view 200 wide over a total of 1000 at position 50 starts at 800 * 50 / 100 = 400 and shows 400
// to 600. If the last layer starts at 400 or before, the move is refused.
std::optional<AxisRange> scrolledWindow(const AxisRange& view, double totalNm, double lastLayerStartNm,
                                        int position)
{
    const double w = view.span();
    // The negated test refuses a NaN width together with zero and negative ones.
    if (!(w > 0.0) || w >= totalNm)
        return std::nullopt;
    const double d = (totalNm - w) * std::clamp(position, 0, 100) / 100.0;
    if (lastLayerStartNm <= d)
        return std::nullopt;
    return AxisRange{d, d + w};
}

// Shifts left first and right second, so a start at 0 wins when the window is wider than the
// total: -100 to 1100 over 1000 becomes 0 to 1200, still 1200 wide.
ScrollEntry windowPulledIntoTotal(const AxisRange& view, double totalNm)
{
    double a = view.min, b = view.max;
    if (b > totalNm) {
        a -= b - totalNm;
        b = totalNm;
    }
    if (a < 0.0) {
        b -= a;
        a = 0.0;
    }
    ScrollEntry entry{{a, b}, 0};
    if (a != 0.0) {
        // The room is the total less the width, the same travel scrolledWindow multiplies by the
        // position, so the two undo each other up to rounding: 200 to 400 of 1000 gives 100 * 200
        // / 800 = 25.
        const double room = a + totalNm - b;
        entry.position = room > 0.0 ? static_cast<int>(std::lround(100.0 * a / room)) : 100;
        entry.position = std::clamp(entry.position, 0, 100);
    }
    return entry;
}

// A single layer gets 1/7 of the thickness span and 1/17 of the signal span, which are the caps
// rescaledPlotMarkerSize applies. A count below 1 is treated as 1.
MarkerSize plotMarkerSize(double thicknessSpan, double signalSpan, int layers)
{
    const double n = std::max(layers, 1);
    return {thicknessSpan / (std::pow(n, 1.3) + 6.0), signalSpan / (std::pow(n, 1.6) + 16.0)};
}

MarkerSize wideMarkerSize(double thicknessSpan, double signalSpan, int layers)
{
    const double n = std::max(layers, 1);
    return {thicknessSpan / (std::pow(n, 1.2) + 18.0), signalSpan / (std::pow(n, 1.1) + 12.0)};
}

// The cap comes before the scaling: a kept height of 2 on a signal span of 17 is cut to 1, and
// with 5 drawn against 10 kept it ends at 0.5.
MarkerSize rescaledPlotMarkerSize(const KeptMarkerSize& kept, const AxisRange& thickness,
                                  const AxisRange& signal, double drawnSignalSpan)
{
    MarkerSize size;
    size.width = std::min(kept.width, thickness.span() / 7.0);
    size.height = std::min(kept.height, signal.span() / 17.0);
    // A kept span of 0 (nothing placed yet, or a flat curve) would divide by zero.
    if (kept.signalSpan > 0.0 && drawnSignalSpan > 0.0)
        size.height *= drawnSignalSpan / kept.signalSpan;
    return size;
}

std::string layerLabelText(int chipNumber, int row)
{
    return "C" + std::to_string(chipNumber) + " L" + std::to_string(row);
}

// A row without a chip shares the number of the nearest chip above it: with chips named in rows 1
// and 4, row 3 gives 1 and row 4 gives 2.
int chipNumberAt(const RunSheetModel& model, int row)
{
    int chips = 0;
    for (int r = 1; r <= row; ++r)
        if (!chipCellEmpty(model.F1Book2.text(r, ChipCol::Chip)))
            ++chips;
    return chips;
}

std::optional<double> startSignalOf(const RunSheetModel& model, int row)
{
    const std::string text = model.F1Book1.text(row, BasicCol::SignalStart);
    double value = 0.0;
    // The length test keeps substr inside the text and asks for something after the prefix; the
    // two prefix characters themselves are not checked.
    if (text.size() > 2 && parseNumber(std::string_view(text).substr(2), value))
        return value;
    return std::nullopt;
}

namespace {

struct SignalSpan
{
    // The reversed infinities let the first layer with points set both bounds. If none has points,
    // max stays below min and span() gives 0 instead of an infinite value.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double span() const { return max > min ? max - min : 0.0; }
};

SignalSpan signalSpan(const std::vector<LayerCurveInfo>& layers, int first, int last)
{
    SignalSpan s;
    for (int row = first; row <= last; ++row) {
        const LayerCurveInfo& layer = layers[static_cast<std::size_t>(row - 1)];
        if (!layer.hasPoints)
            continue;
        s.min = std::min(s.min, layer.minY);
        s.max = std::max(s.max, layer.maxY);
    }
    return s;
}

// Labels of the layers with points in first..last, each at its layer's start.
std::vector<PlacedLabel> placeLabels(const std::vector<LayerCurveInfo>& layers, int first, int last,
                                     double thicknessSpan, double signalRange)
{
    // The size follows the length of the row range, so layers without points inside it also make
    // the labels smaller.
    const MarkerSize size = wideMarkerSize(thicknessSpan, signalRange, last - first + 1);
    std::vector<PlacedLabel> labels;
    for (int row = first; row <= last; ++row) {
        const LayerCurveInfo& layer = layers[static_cast<std::size_t>(row - 1)];
        if (!layer.hasPoints)
            continue;
        PlacedLabel label;
        label.row = row;
        label.rect.x0 = layer.startNm;
        label.rect.x1 = layer.startNm + size.width;
        label.rect.y0 = layer.startSignal;
        label.rect.y1 = layer.startSignal + size.height;
        label.text = layerLabelText(layer.chipNumber, row);
        labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace

WidePlotLayout showAllPointsLayout(const std::vector<LayerCurveInfo>& layers, bool labelsOn)
{
    WidePlotLayout layout;
    const int count = static_cast<int>(layers.size());
    for (int row = 1; row <= count; ++row)
        if (layers[static_cast<std::size_t>(row - 1)].hasPoints) {
            layout.first = layout.first == 0 ? row : layout.first;
            layout.last = row;
        }
    if (layout.first == 0)
        return layout;
    layout.any = true;
    const LayerCurveInfo& f = layers[static_cast<std::size_t>(layout.first - 1)];
    const LayerCurveInfo& l = layers[static_cast<std::size_t>(layout.last - 1)];
    const double s0 = f.startNm;
    const double s1 = l.startNm + l.thicknessNm;
    const SignalSpan y = signalSpan(layers, layout.first, layout.last);
    // With no thickness to show, bottom stays unset and its increment 0, so the caller gets no
    // axis of zero width.
    if (s1 > s0) {
        layout.bottom = AxisRange{s0, s1};
        layout.bottomIncrement = (s1 - s0) / 10.0;
    }
    layout.leftIncrement = y.span() / 10.0;
    if (labelsOn)
        layout.labels = placeLabels(layers, layout.first, layout.last, s1 - s0, y.span());
    return layout;
}

// A layer counts as inside when its curve neither starts before the axis nor ends after it. With
// curves 0 to 100, 100 to 200 and 200 to 300 and an axis of 50 to 250, first and last are both 2.
WidePlotLayout rescaledWideLayout(const std::vector<LayerCurveInfo>& layers, const AxisRange& bottom)
{
    WidePlotLayout layout;
    const int count = static_cast<int>(layers.size());
    int lastWithPoints = 0;
    for (int row = 1; row <= count; ++row) {
        const LayerCurveInfo& layer = layers[static_cast<std::size_t>(row - 1)];
        if (!layer.hasPoints)
            continue;
        lastWithPoints = row;
        if (layout.first == 0 && layer.firstX >= bottom.min)
            layout.first = row;
        if (layer.lastX <= bottom.max)
            layout.last = row;
    }
    if (lastWithPoints == 0)
        return layout;
    layout.any = true;
    // No curve starts inside the axis: the last one with points stands in. For an axis of 250 to
    // 400 in the example above, layer 3 is still labelled although it starts at 200.
    if (layout.first == 0)
        layout.first = lastWithPoints;
    if (bottom.max > bottom.min)
        layout.bottomIncrement = bottom.span() / 10.0;
    // For an axis of 250 to 280 first is 3 and last is 2: the layout has a bottom increment but no
    // labels.
    if (layout.last < layout.first)
        return layout;
    const SignalSpan y = signalSpan(layers, layout.first, layout.last);
    layout.leftIncrement = y.span() / 10.0;
    layout.labels = placeLabels(layers, layout.first, layout.last, bottom.span(), y.span());
    return layout;
}

int correctedRangeStart(int start, int end)
{
    return start > end ? end : start;
}

int correctedRangeEnd(int start, int end)
{
    return end < start ? start : end;
}

void followRangeMarks(RunSheetModel& model, int row, bool movingStart)
{
    const int layers = model.layerCount();
    if (row < 1 || row > layers)
        return;
    GridSheet& basic = model.F1Book1;
    int first = 0, last = 0;
    for (int r = 1; r <= layers; ++r)
        if (basic.text(r, BasicCol::RangeMarker) == "*") {
            first = first == 0 ? r : first;
            last = r;
        }
    if (first == 0)
        return;
    // Of several marks the outermost two count as start and end. A lone mark is kept as the other
    // end of the range.
    if (first != last)
        basic.clearCell(movingStart ? first : last, BasicCol::RangeMarker);
    // Written after the clearing, so a row equal to the old mark keeps its "*". With marks at 3
    // and 8, moving the start to 8 leaves the one mark at 8.
    basic.setText(row, BasicCol::RangeMarker, "*");
}
