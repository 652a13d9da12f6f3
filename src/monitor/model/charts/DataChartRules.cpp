/*
 * Holds the data chart's cursor, Y scale and scroll arithmetic as functions without state. Each
 * takes the current values and returns new ones or a text, leaving it to the caller to apply them.
 */
#include "monitor/model/charts/DataChartRules.h"

#include "common/NumberFormat.h"

#include <cmath>

CursorIndex interpolateCursorIndex(const DataChartRecords& records, const DataChartRecords::Range& visible,
                                   double t)
{
    CursorIndex result;
    if (records.empty() || !(t > records.x(0) && t < records.x(records.size() - 1)))
        return result;
    result.kind = CursorIndex::Degenerate;
    if (visible.empty || visible.first >= visible.last)
        return result;
    // From here on the two visible ends differ in index and time, so the division below is
    // defined.
    const std::size_t f = visible.first;
    const std::size_t l = visible.last;
    const double xf = records.x(f);
    const double xl = records.x(l);
    if (xf == xl)
        return result;
    // Assumes evenly spaced records between the visible ends. With f = 10 at time 100 and l = 20
    // at time 200, t = 130 gives 20 - 7 = 13.
    const double j =
        static_cast<double>(l) - std::nearbyint((xl - t) * static_cast<double>(l - f) / (xl - xf));
    if (!(j > static_cast<double>(f) && j < static_cast<double>(l))) {
        result.kind = CursorIndex::OutsideVisible;
        return result;
    }
    result.kind = CursorIndex::Inside;
    result.index = static_cast<std::size_t>(j);
    return result;
}

std::string cursorValueText(double v)
{
    if (v == 0.0)
        return "0";
    if (v > 0.0 && v <= 0.001)
        return formatNumber(v, "0.00E-0");
    // Zero and small positive values have already returned, so the first test only catches
    // negative ones.
    if (v <= 0.001 || v > 100'000.0)
        return formatNumber(v, "0");
    return formatNumber(v, "0.000");
}

std::string cursorLayerText(double layer)
{
    return layer != 0.0 ? formatNumber(layer, "0") : " ";
}

YScaleEdits changeYMax(YScaleEdits edits, double value, double valueAtEntry)
{
    edits.max = value <= edits.min ? valueAtEntry : value;
    // Uses the maximum just settled, so a refused entry gets the notation of the restored value.
    edits.scientific = !(edits.max > 100.0);
    return edits;
}

YScaleEdits changeYMin(YScaleEdits edits, double value, double valueAtEntry)
{
    edits.scientific = edits.max <= 0.01;
    edits.min = value >= edits.max ? valueAtEntry : value;
    return edits;
}

std::string yScaleText(double value, bool scientific)
{
    return scientific ? formatNumber(value, "0.00E+00") : formatNumber(value, "0.00");
}

AxisWindow scrollAxis(AxisWindow window, int direction)
{
    // A window of 0 to 50 moves to 5 to 55, or to -5 to 45 for a negative direction; 0 counts as
    // up.
    const double step = (window.max - window.min) / 10.0 * (direction < 0 ? -1.0 : 1.0);
    return {window.min + step, window.max + step};
}
