#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/PlotResultSink.h"

class GridSheet;

// Electric-field amplitude [V/m] through the first side's coating at the design wavelength, per
// distance from the incident medium's boundary, optionally with a half-wave part of the incident
// medium in front and of the substrate behind (EFieldInputMedium, EFieldSubstrate), for the layers
// EFieldFirstLayer..EFieldLastLayer. The field inside a layer is that at the front of the stack
// thinned to the layer's remaining thickness: 27.459 sqrt(T / Re Y) with T the whole stack's
// transmittance. "P" uses the P transmittance and admittance, "A" the mean intensity of S and P.
// parameterSnapshot is the plot window's parameter sheet (row 14 column 1 the first side's layer
// count; per layer row column 2 the material and column 5 the physical thickness [nm]).
// The first side's layers, LayerCount[1], PointCount (the profile's points), PointIntervals
// (points per part) and PlotQuantity (5) are changed.
// Throws EngineInputError for layer numbers outside 1 <= first <= last <= layers (or both 0), for
// nothing to profile, for fewer than 2 points per part and for a substrate part beyond the
// critical angle; material lookup and kernel errors propagate.
void MainProgram_ElectricField(DesignState& state, PlotResultSink& sink, MaterialLookup& materials,
                               const GridSheet& parameterSnapshot);
void MainProgram_ElectricField(PlotResultSink& sink, const GridSheet& parameterSnapshot);

inline constexpr double kFieldAmplitude = 27.459; // V/m of a 1 W/m2 wave, sqrt(2 x 376.99)
