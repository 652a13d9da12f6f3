#pragma once

#include "core/vurazo/DesignState.h"
#include "ui/ColorRef.h"

#include <array>

// What a plot window keeps of its curves besides the chart: the computed curves, the values of
// the current point as plotted, the phase traces' wrap windows and the trace colours.
struct PlotState
{
    // [0] x, [1..3] side 1 S, P, mean, [4..6] side 2, [7..9] both sides; points 1..1002.
    std::array<PointArray<double>, 10> PlotCurveData{};
    double PointDbS = 0.0, PointDbP = 0.0, PointDbMean = 0.0;
    double PlotDbS = 0.0, PlotDbP = 0.0, PlotDbMean = 0.0; // the current point's plotted values
    std::array<double, 3> PhaseWindowS{}, PhaseWindowP{}, PhaseWindowMean{};
    ColorRef PointColorS = 0, PointColorP = 0, PointColorMean = 0;
    std::array<ColorRef, 9> TraceColor{}; // by side block b and polarization q: [3 b + q]
};
