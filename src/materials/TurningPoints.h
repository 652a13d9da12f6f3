#pragma once

#include "common/MeasuredCurveFile.h"
#include "materials/NKWorkingTable.h"

#include <optional>
#include <string>
#include <vector>

// The part of a measured curve the (possibly zoomed) chart shows: values at indices f+1..k.
struct VisibleWindow
{
    double lo = 0.0, hi = 0.0;
    int f = 0, k = 0;
    int valueCount() const { return k - f; }
};

// The window for the bottom axis limits; none for an empty curve.
std::optional<VisibleWindow> visibleWindow(const std::vector<CurvePoint>& curve, double axisMin,
                                           double axisMax);

// What the chart's context menu offers.
struct TurningPointMenu
{
    bool findMinimum = false;
    bool findMaximum = false;
    bool deletePoint = false;
    bool deleteAll = false;
};

// Offers "Find Minimum" when both ends of the window lie above its minimum by more than 0.5 %,
// "Find Maximum" when both lie below its maximum by more than 0.5 %. A window holding no values
// (or more than 999) changes nothing but the rule for no turning points.
void isItMaximumOrMinimum(const std::vector<CurvePoint>& curve, const VisibleWindow& window,
                          const std::vector<CurvePoint>& turningPoints, TurningPointMenu& menu);

enum class ExtremumMode
{
    Minimum = 1,
    Maximum = 2
};

// Index of the window's extremum: the middle of the stretch within 0.5 % of it, or its first
// sample when that stretch runs more than twice as far on one side. None for an empty window
// or one of more than 999 values.
std::optional<int> findExtremum(const std::vector<CurvePoint>& curve, const VisibleWindow& window,
                                ExtremumMode mode);

// The turning points with the film constants found for them (entry i belongs to point i;
// points added after an extraction have no entry).
struct TurningPointSet
{
    std::vector<CurvePoint> points; // ascending wavelength
    std::vector<double> filmN, filmK;
    std::vector<CurvePoint> coated; // computed T at each point, when shown

    enum class AddResult
    {
        Added,
        Duplicate, // a turning point lies within 0.1 % in wavelength
        Full       // kMaxTurningPoints reached
    };
    AddResult add(const CurvePoint& p);
    // Removes point `index`, its computed value and its film entries, keeping the rest aligned.
    void removeAt(int index);
    // First turning point within [lo, hi], -1 when none.
    int firstWithin(double lo, double hi) const;
};

// The result of merging extracted points into the n,k table.
struct NKMergeResult
{
    bool refused = false;
    std::vector<NKRow> rows;
    int duplicates = 0;
    int unchangedDuplicates = 0;
    bool indicatorsRed = false;
    std::string message; // information to show; empty for none
};

// Merges new points into the table rows: a point of a wavelength the table holds replaces that
// row in place; the others are appended. Refused (table unchanged) when the result would pass
// NKWorkingTable::MaxRows rows.
NKMergeResult mergeExtractedPoints(const std::vector<NKRow>& table, const std::vector<NKRow>& extracted);

inline constexpr const char* kExportTooManyRows =
    "The n & k table can hold at most 500 wavelengths. Exporting the extracted points would pass that "
    "number. Delete rows of the table first. Operation Canceled.";
