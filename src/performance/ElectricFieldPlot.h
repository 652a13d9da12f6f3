#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/ElectricField.h"
#include "core/vurazo/MaterialLookup.h"
#include "performance/PlotResultSink.h"

class GridSheet;

// The plot window's field profile of the engine state's design (see computeFieldProfile, whose
// errors propagate): the points-per-layer panel, the data sheet (x in column 1, the fields of the chosen
// polarizations from column 2, per part start, end, last point and layer number in columns 11 to 14), the
// plot state's curves, the chart and the boundary markers. parameterSnapshot is the plot window's parameter
// sheet (row 14 column 1 the first side's layer count; per layer row column 2 the material and column 5 the
// physical thickness [nm]).
void MainProgram_ElectricField(EngineState& engine, PlotResultSink& sink, MaterialLookup& materials,
                               const GridSheet& parameterSnapshot);
// The same for a published design in the caller's engine state: copied in and, computed or not,
// copied back (its first side then holds the profiled parts, PointCount the profile's points).
void MainProgram_ElectricField(DesignState& design, PlotResultSink& sink, MaterialLookup& materials,
                               EngineState& engine, const GridSheet& parameterSnapshot);
void MainProgram_ElectricField(PlotResultSink& sink, EngineState& engine, const GridSheet& parameterSnapshot);

// The first side's layers of a parameter snapshot.
std::vector<FieldLayer> snapshotFieldLayers(const GridSheet& parameterSnapshot);
