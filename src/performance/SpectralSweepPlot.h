#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/KernelWorkspace.h"
#include "core/vurazo/MaterialLookup.h"
#include "performance/PlotResultSink.h"

// The plot window's spectral sweep of the published design: computes the spectrum in the
// window's kernel workspace (see computeSpectrum, whose working copy of the design the state is
// and whose errors propagate) and hands every
// point to the data sheet, the plot state's curves and the chart through the result writers,
// in percent, in decibels capped at 139.9 (S), 140.1 (P) and 140.0 (mean), or as phases.
void MainProgram(DesignState& state, PlotResultSink& sink, MaterialLookup& materials,
                 KernelWorkspace& workspace);
void MainProgram(PlotResultSink& sink, KernelWorkspace& workspace); // on designState() and the library
