#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialLookup.h"
#include "performance/PlotResultSink.h"

// The plot window's spectral sweep of the published design: computes the spectrum (see
// computeSpectrum, whose workspace the state is and whose errors propagate) and hands every
// point to the data sheet, the plot state's curves and the chart through the result writers,
// in percent, in decibels capped at 139.9 (S), 140.1 (P) and 140.0 (mean), or as phases.
void MainProgram(DesignState& state, PlotResultSink& sink, MaterialLookup& materials);
void MainProgram(PlotResultSink& sink); // on designState() and the library
