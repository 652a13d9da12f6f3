#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"

#include <array>
#include <string>
#include <vector>

// Sizes NTable and KTable for the state's design: (R + 2) rows by (PointCount + 1) columns,
// R = LayerCount[1], or the larger of both sides' counts for two coated sides.
void ND_KD_Declaration(EngineState& state);
// Releases NTable and KTable.
void ND_KD_Free(EngineState& state);

// What the spectral sweep of a design gives: at every grid point 1..pointCount (in grid order: a
// frequency grid starts at the highest frequency) the quantity PlotQuantity of the first side,
// of the second side alone and of both sides through the incoherent substrate (R, T and A only),
// per polarization (0 S, 1 P, 2 mean). Fractions, phases in degrees; entry 0 unused.
struct SpectrumResult
{
    int pointCount = 0;
    int sideCount = 1;
    std::vector<double> wavelengthUm;
    std::array<std::vector<double>, 3> side1, side2, bothSides; // [pol][point]; side 2 only for two sides
    // Filled when the sweep forms every quantity at once: [quantity][pol][point] with quantity 0 R,
    // 1 T, 2 A, 3 reflection phase, 4 transmission phase (both sides: R, T and A only).
    std::array<std::array<std::vector<double>, 3>, 5> all1, all2, allBoth;
};

// Throws what computeSpectrum throws for its input, without computing.
void checkSweepInput(const DesignState& state);

// The spectral sweep of the design the engine state holds: builds the wavelength or frequency
// grid of PointCount points, loads media and layers through the material lookup, runs the kernel
// for every point of each coated side (the first side also seen from the substrate for two
// sides) and combines the sides through the incoherent substrate. The state is the caller's
// workspace and the sweep's working copy of the design: it is left with GridWavelengthUm,
// SpectralResults and the angles as computed, the first side's thicknesses converted to
// physical thicknesses and the second side's layers reversed. Throws EngineInputError for a grid
// of fewer than 2 or more than 1001 points, a non-positive frequency or layer counts beyond
// 1000; MathError for a zero denominator; errors of the material lookup propagate unchanged.
// With allQuantities the one sweep also fills the result's all1, all2 and allBoth, so a caller
// that needs several quantities does not sweep again; side1, side2 and bothSides are unchanged.
SpectrumResult computeSpectrum(EngineState& state, MaterialLookup& materials, bool allQuantities = false);

// Loads every library entry the sweep of the published design reads (the media and the distinct
// layer materials of each coated side), so that a file the lookup refuses stops a plot before
// anything is computed or drawn. Errors of the material lookup propagate unchanged.
void loadSweepEntries(const DesignState& state, MaterialLookup& materials);

// Loads an entry and evaluates it at the grid points 1..count into n[1..], k[1..].
void evaluateEntry(MaterialLookup& materials, MaterialLookup::Library library, const std::string& name,
                   const double* gridUm, int count, double* n, double* k);

// Sets the calculation angles from DesignAOI and DesignAOR (degrees): PhaseThicknessAngle,
// DesignAORRad, IncidenceAngleRad and CalcAngle, their sum; returns CalcAngle.
double setIncidenceAngles(EngineState& state);

// Reverses layers 1..count of a side in place: materials, physical thicknesses and, when the
// tables hold the rows, the rows 1..count of NTable and KTable.
void reverseLayers(EngineState& state, int side, int count, bool withTables);
