#pragma once

#include "monitor/model/charts/DataChartRecords.h"

#include <cstddef>
#include <string>

// The data chart's arithmetic: the cursor read-out's index interpolation and value texts, the Y
// scaling edits and the scroll steps.

// Where a cursor time falls on a channel's records, with the visible records [first, last].
struct CursorIndex
{
    enum Kind
    {
        AtOrOutsideEnds, // t at or outside the channel's first and last time
        Degenerate,      // one visible record, or the visible ends share their time
        OutsideVisible,  // the interpolated index is not strictly inside (first, last)
        Inside
    };
    Kind kind = AtOrOutsideEnds;
    std::size_t index = 0;
};

// j := l - (X[l] - t) x (l - f) / (X[l] - X[f]), rounded to the nearest integer (halves to even).
CursorIndex interpolateCursorIndex(const DataChartRecords& records, const DataChartRecords::Range& visible,
                                   double t);

// The read-out's value text: "0" for 0, scientific for values above 0 up to 0.001, whole numbers
// for negative values and above 100,000, else three decimals.
std::string cursorValueText(double value);
// The layer read-out: the whole number, " " for layer 0.
std::string cursorLayerText(double layer);

// The Y-axis maximum and minimum edits.
struct YScaleEdits
{
    double max = 100.0;
    double min = 0.0;
    bool scientific = false; // both edits show scientific notation
};
// A new maximum: one not above the minimum returns to its entry value; then plain decimals above
// 100, else scientific notation.
YScaleEdits changeYMax(YScaleEdits edits, double value, double valueAtEntry);
// A new minimum: scientific notation while the maximum is 0.01 or less; one not below the maximum
// returns to its entry value.
YScaleEdits changeYMin(YScaleEdits edits, double value, double valueAtEntry);
// The edit's text for a value in the edits' notation.
std::string yScaleText(double value, bool scientific);

// An axis window moved by a tenth of its span: direction +1 up, -1 down.
struct AxisWindow
{
    double min = 0.0;
    double max = 0.0;
};
AxisWindow scrollAxis(AxisWindow window, int direction);
