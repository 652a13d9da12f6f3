#pragma once

#include <string>

class GridSheet;
struct DesignState;
struct PlotState;

// A plot window's parameter snapshot F1Book3: the design state of its computation in column 1
// (rows 1, 3..38), the first-side layers in columns 2..6 and the second-side layers in 7..11.

// Headings of a new snapshot sheet and its creation value: no imported spectra (row 39 = 1).
void prepareSnapshotSheet(GridSheet& snapshot);

// Takes the snapshot of the published design: column 1 and the layer rows of each coated side.
// Rows below the layers of a smaller new design are cleared, so the sheet never mixes designs.
void takeSnapshot(GridSheet& snapshot, const DesignState& state);

// Puts the window's stored curves back into its working curves: PlotCurveData[0] and the curve
// indices of the data sheet's columns for the polarization text and side count, rows
// 1..pointCount (the window's own point count); the polarization text and side count go into
// the state.
void ReloadWindowCurves(const GridSheet& dataSheet, const std::string& polarizationText, int sideCount,
                        int pointCount, DesignState& state, PlotState& plot);

// The data sheet column of each PlotCurveData index 1..9 for a polarization text and side count;
// 0 where the curve is not stored.
void curveColumns(const std::string& polarizationText, int sideCount, int (&columnOfCurve)[10]);
