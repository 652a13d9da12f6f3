/*
 * Decides which read-outs the chart popup offers and turns the checked one into a value from the
 * plotted data. The checked item becomes a side and polarization, then a curve number, and curves
 * are read by linear interpolation. A field profile takes its own path, which first finds the
 * segment containing x and interpolates between that segment's points alone. The popup flags
 * belong to the caller, and points and layer rows count from 1.
 */
#include "performance/PlotReadout.h"

#include "performance/PlotSeries.h"

#include "common/GridSheet.h"
#include "common/NumberFormat.h"

#include <cmath>

// Positions are the item indices used by the visibility, toggle and selection code, so inserting a
// caption means changing the index arithmetic there too.
const std::array<const char*, kPopupItems>& popupCaptions()
{
    static const std::array<const char*, kPopupItems> captions = {
        "CROSS - HAIR",
        "-",
        "Mean",
        "S - Polarization",
        "P - Polarization",
        "-",
        "Mean - First Side",
        "S - Polarization - First Side",
        "P - Polarization - First Side",
        "-",
        "Mean - Back Side",
        "S - Polarization - Back Side",
        "P - Polarization - Back Side",
        "-",
        "Mean - Both Sides",
        "S - Polarization - Both Sides",
        "P - Polarization - Both Sides",
    };
    return captions;
}

PopupFlags readoutChoiceVisibility(const GridSheet& style, const std::string& polarizationText, int sideCount,
                                   bool crosshairChecked)
{
    PopupFlags visible{};
    visible[0] = true;
    if (!crosshairChecked)
        return visible;
    const std::array<bool, 3> plotted = plottedPolarizations(polarizationText); // S, P, mean
    const auto shows = [&](int row) { return style.text(row, 1) == "Yes"; };
    // Items of a block are mean, S, P; the style rows of a side are S, P, mean.
    const auto block = [&](int firstItem, int firstRow) {
        // Maps the style order to the popup order: q = 0 (S) goes to firstItem + 1, q = 1 (P) to
        // firstItem + 2 and q = 2 (mean) to firstItem itself. The result tells whether the block
        // shows anything, which decides on the separator above it.
        bool any = false;
        for (int q = 0; q < 3; ++q) {
            const int item = firstItem + (q == 2 ? 0 : q + 1);
            visible[item] = plotted[q] && shows(firstRow + q);
            any = any || visible[item];
        }
        return any;
    };
    // A side's three style rows follow those of the side before, hence the offsets 3 and 6. The
    // one-sided items 2..4 stay hidden here, as do items 6 and up in the other branch.
    if (sideCount == 2) {
        block(6, StyleRows::FirstShow);
        visible[9] = block(10, StyleRows::FirstShow + 3);
        visible[13] = block(14, StyleRows::FirstShow + 6);
    } else {
        block(2, StyleRows::FirstShow);
    }
    return visible;
}

void toggleReadoutChoice(PopupFlags& checked, int item)
{
    if (item < 2 || item >= kPopupItems)
        return;
    // Read before the loop clears the flags; clicking the checked item therefore leaves nothing
    // checked.
    const bool now = !checked[item];
    for (int i = 2; i < kPopupItems; ++i)
        checked[i] = false;
    checked[item] = now;
}

ReadoutSelection readoutSelection(const PopupFlags& checked, int sideCount)
{
    static const char polar[3] = {'A', 'S', 'P'};
    ReadoutSelection selection;
    if (sideCount == 2) {
        // Each block spans four indices, three choices and a separator, so item 11 is b = 1, q =
        // 1: side 2, polarization S. Without a checked item the default side 100 is returned.
        const int sides[3] = {1, 2, 12};
        for (int b = 0; b < 3; ++b)
            for (int q = 0; q < 3; ++q)
                if (checked[6 + 4 * b + q])
                    return {sides[b], polar[q]};
    } else {
        for (int q = 0; q < 3; ++q)
            if (checked[2 + q])
                return {1, polar[q]};
    }
    return selection;
}

int readoutCurve(const ReadoutSelection& selection)
{
    int g = 0;
    if (selection.side == 1)
        g = 0;
    else if (selection.side == 2)
        g = 1;
    else if (selection.side == 12)
        g = 2;
    else
        return 0;
    const int p = selection.polarization == 'S' ? 1 : selection.polarization == 'P' ? 2 : 3;
    // Curves run S, P, mean within a side, unlike the popup's mean, S, P. Side 2 with P gives 3 *
    // 1 + 2 = 5.
    return 3 * g + p;
}

std::optional<double> interpolateCurve(const PointArray<double>& xs, const PointArray<double>& ys,
                                       int pointCount, double x)
{
    // NaN would pass both range comparisons below, so it has to be rejected here, before the cast
    // to int.
    if (pointCount < 1 || pointCount > kMaxPoints || !std::isfinite(x))
        return std::nullopt;
    const double first = xs[1];
    const double last = xs[static_cast<std::size_t>(pointCount)];
    if (x < std::min(first, last) || x > std::max(first, last))
        return std::nullopt;
    // Avoids dividing by zero, in dx for a single point and in the interval index when both ends
    // coincide.
    if (pointCount == 1 || last == first)
        return ys[1];
    // The index is estimated from an even spacing: for 5 points from 400 to 800 and x = 550, dx is
    // 100 and i is 1, which selects points 2 and 3 at 500 and 600.
    const double dx = (last - first) / (pointCount - 1);
    // Interval i joins points i + 1 and i + 2 (points count from 1); the last point keeps the
    // last interval rather than reaching past the data.
    int i = static_cast<int>(std::floor((x - first) / dx));
    i = std::clamp(i, 0, pointCount - 2);
    const std::size_t a = static_cast<std::size_t>(i + 1);
    const double x0 = xs[a], x1 = xs[a + 1];
    if (x1 == x0)
        return ys[a];
    return ys[a] + (ys[a + 1] - ys[a]) / (x1 - x0) * (x - x0);
}

std::optional<FieldReadout> fieldReadout(const GridSheet& dataSheet, const GridSheet& snapshot,
                                         const PointArray<double>& xs, const PointArray<double>& ys,
                                         int pointCount, int pointsPerSegment, double x)
{
    if (pointCount < 2 || pointCount > kMaxPoints || pointsPerSegment < 1 || !std::isfinite(x))
        return std::nullopt;
    const double first = xs[1];
    const double last = xs[static_cast<std::size_t>(pointCount)];
    if (x < std::min(first, last) || x > std::max(first, last))
        return std::nullopt;
    // The segment search stops at the table's last used row.
    const int rows = dataSheet.lastUsedRow(11);
    int r = 0;
    for (int row = 1; row <= rows; ++row) {
        double start = 0.0, end = 0.0;
        // Rows without two numbers are skipped, and the first match wins, so x on a shared
        // boundary belongs to the earlier row.
        if (dataSheet.tryNumber(row, 11, start) && dataSheet.tryNumber(row, 12, end) && start <= x &&
            end >= x) {
            r = row;
            break;
        }
    }
    if (r == 0)
        return std::nullopt;
    const int m = pointsPerSegment;
    const int j = static_cast<int>(dataSheet.number(r, 13));
    // Column 13 holds the segment's last point: with j = 22 and m = 10 the segment covers points
    // 12 to 22. A segment reaching outside the plotted points gives no read-out.
    const int f = j - m;
    if (f < 1 || j > pointCount)
        return std::nullopt;
    const double x0 = xs[static_cast<std::size_t>(f)];
    const double step = (xs[static_cast<std::size_t>(j)] - x0) / m;
    int i = step != 0.0 ? static_cast<int>(std::floor((x - x0) / step)) : 0;
    // Keeps a + 1 at or below j, so x at the segment's end uses its last interval and not a point
    // of the next segment.
    i = std::clamp(i, 0, m - 1);
    const std::size_t a = static_cast<std::size_t>(f + i);
    const double xa = xs[a], xb = xs[a + 1];
    FieldReadout out;
    out.value = xb == xa ? ys[a] : ys[a] + (ys[a + 1] - ys[a]) / (xb - xa) * (x - xa);

    const int layer = static_cast<int>(dataSheet.number(r, 14));
    const int layerCount = static_cast<int>(snapshot.number(14, 1));
    // The layer number selects the source of the panels: -1 is the input medium, a number above
    // the layer count the substrate, and 1..layerCount a snapshot row. Any other number leaves the
    // four texts empty but still returns the value.
    if (layer == -1) {
        out.layer = "InM";
        out.material = snapshot.text(27, 1);
        out.index = formatNumber(snapshot.number(30, 1), "0.0000");
        out.thickness = formatNumber(dataSheet.number(1, 11), "0.0");
    } else if (layer > layerCount) {
        out.layer = "Sub";
        out.material = snapshot.text(28, 1);
        out.index = formatNumber(snapshot.number(31, 1), "0.0000");
        // The substrate has no thickness cell of its own here, so the segment's end minus its
        // start is shown.
        out.thickness = formatNumber(dataSheet.number(r, 12) - dataSheet.number(r, 11), "0.0");
    } else if (layer >= 1) {
        out.layer = std::to_string(layer);
        out.material = snapshot.text(layer, 2);
        out.index = formatNumber(snapshot.number(layer, 3), "0.0000");
        out.thickness = formatNumber(snapshot.number(layer, 5), "0.0");
    }
    return out;
}
