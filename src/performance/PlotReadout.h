#pragma once

#include "performance/PlotState.h"

#include <array>
#include <optional>
#include <string>

class GridSheet;

// The chart popup's items by index: 0 the cross-hair, 1/5/9/13 separators, 2..4 mean, S, P of a
// one-sided plot, 6..8 / 10..12 / 14..16 mean, S, P of the first side, back side and both sides.
inline constexpr int kPopupItems = 17;
using PopupFlags = std::array<bool, kPopupItems>;

// The popup's captions by index ("-" for a separator).
const std::array<const char*, kPopupItems>& popupCaptions();

// Which read-out choices (and separators 9 and 13) are shown: none unless the cross-hair is
// checked; otherwise those of the plotted polarizations whose family the style sheet shows
// (rows 52..60 read "Yes").
PopupFlags readoutChoiceVisibility(const GridSheet& style, const std::string& polarizationText, int sideCount,
                                   bool crosshairChecked);

// A click on read-out choice `item`: inverts its check and unchecks every other choice.
void toggleReadoutChoice(PopupFlags& checked, int item);

// The curve read: side 1, 2 or 12 (100 for none) and polarization 'A', 'S' or 'P'.
struct ReadoutSelection
{
    int side = 100;
    char polarization = 'A';
    bool active() const { return side != 100; }
};
ReadoutSelection readoutSelection(const PopupFlags& checked, int sideCount);

// Index of the curve in PlotCurveData that a selection reads (1..9), or 0 for none.
int readoutCurve(const ReadoutSelection& selection);

// Linear interpolation of a curve at x over points 1..pointCount of xs/ys (ascending or
// descending x). None outside [first, last]; on the last point the last interval is used.
std::optional<double> interpolateCurve(const PointArray<double>& xs, const PointArray<double>& ys,
                                       int pointCount, double x);

// The read-out of a field profile at distance x: the field value and the four layer panels.
struct FieldReadout
{
    double value = 0.0;
    std::string layer;     // the layer number, "InM" or "Sub"
    std::string material;  // material or medium name
    std::string index;     // "0.0000"
    std::string thickness; // "0.0"
};
// dataSheet holds the segment table in columns 11..14 (start, end, last point, layer number);
// snapshot the layer rows (column 2 material, 3 index, 5 physical thickness), row 14 the layer
// count, rows 27/28 and 30/31 the media names and indices. pointsPerSegment is the segment's
// point count minus 1. None when x lies outside the data or in no segment.
std::optional<FieldReadout> fieldReadout(const GridSheet& dataSheet, const GridSheet& snapshot,
                                         const PointArray<double>& xs, const PointArray<double>& ys,
                                         int pointCount, int pointsPerSegment, double x);
