#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/PlotResultSink.h"

#include <string>

// Sizes NTable and KTable for the published design: (R + 2) rows by (PointCount + 1) columns,
// R = LayerCount[1], or the larger of both sides' counts for two coated sides.
void ND_KD_Declaration(DesignState& state);
// Releases NTable and KTable.
void ND_KD_Free(DesignState& state);

// The spectral sweep of the published design: builds the wavelength or frequency grid of
// PointCount points, loads media and layers through the material lookup, runs the kernel for
// every point of each coated side (the first side also seen from the substrate for two sides),
// combines the sides through the incoherent substrate, and hands every point to the data sheet,
// PlotCurveData and the chart (through the result writers). Leaves the first side's thicknesses
// converted to physical thicknesses and the second side's layers reversed.
// Throws EngineInputError for a grid of fewer than 2 or more than 1001 points, a non-positive
// frequency or layer counts beyond 1000; MathError for a zero denominator; errors of the
// material lookup propagate unchanged.
void MainProgram(DesignState& state, PlotResultSink& sink, MaterialLookup& materials);
void MainProgram(PlotResultSink& sink); // on designState() and the library

// Loads every library entry the sweep of the published design reads (the media and the distinct
// layer materials of each coated side), so that a file the lookup refuses stops a plot before
// anything is computed or drawn. Errors of the material lookup propagate unchanged.
void loadSweepEntries(const DesignState& state, MaterialLookup& materials);

// Loads an entry and evaluates it at the grid points 1..count into n[1..], k[1..].
void evaluateEntry(MaterialLookup& materials, MaterialLookup::Library library, const std::string& name,
                   const double* gridUm, int count, double* n, double* k);

// Sets the calculation angles from DesignAOI and DesignAOR (degrees): PhaseThicknessAngle,
// DesignAORRad, IncidenceAngleRad and CalcAngle, their sum; returns CalcAngle.
double setIncidenceAngles(DesignState& state);

// Reverses layers 1..count of a side in place: materials, physical thicknesses and, when the
// tables hold the rows, the rows 1..count of NTable and KTable.
void reverseLayers(DesignState& state, int side, int count, bool withTables);
