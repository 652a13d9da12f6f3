#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/SpectralSweep.h"
#include "performance/PlotResultSink.h"

// The plot window's spectral sweep: computes the spectrum of the engine state's design (see
// computeSpectrum, whose errors propagate) and hands every point to the data sheet, the plot
// state's curves and the chart through the result writers, in percent, in decibels capped at
// 139.9 (S), 140.1 (P) and 140.0 (mean), or as phases.
void MainProgram(EngineState& engine, PlotResultSink& sink, MaterialLookup& materials);
// The same for a published design in the caller's engine state: the design is copied in and,
// computed or not, copied back, so it keeps what the sweep made of it (physical thicknesses, the
// second side reversed) as before the engine state was its own object.
void MainProgram(DesignState& design, PlotResultSink& sink, MaterialLookup& materials, EngineState& engine);
void MainProgram(PlotResultSink& sink, EngineState& engine); // on designState() and the library
// Hands the points of a computed spectrum to the data sheet, the curves and the chart as MainProgram
// does (grid order reversed on a frequency axis, so row 1 is the lowest frequency); uniformDbCap
// caps every polarization at 139.9 dB.
void writeSpectrumPoints(EngineState& engine, PlotResultSink& sink, const SpectrumResult& result,
                         bool uniformDbCap = false);
