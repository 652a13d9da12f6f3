#pragma once

#include "core/vurazo/DesignState.h"
#include "performance/PlotResultSink.h"

// Chart series of a curve: side block b (0 side 1, 1 side 2, 2 both sides), polarization q
// (0 S, 1 P, 2 mean) and overlay slot 1..10.
int curveSeriesIndex(int sideBlock, int polarization, int overlaySlot);

// The result writers: hand the current point (the state's PointX and PointBothSidesS/P/Mean, the
// plot state's PlotDbS/P/Mean) of side CalcSide to the chart, one writer per polarization selection. For
// phases (PlotQuantity 3 or 4) a wrap, two consecutive values more than 180 degrees apart, is drawn as a
// break at the interpolated crossing; the stored values (PlotCurveData, data sheet) are never changed.
class ResultSeries
{
public:
    ResultSeries(const EngineState& state, PlotResultSink& sink) : m_state(state), m_sink(sink) {}

    // point: the grid index of the current point (descending in frequency sweeps; within the part
    // in the field profile). The first point of a sweep (1, or PointCount in frequency sweeps)
    // starts the phase traces afresh.
    void AddPointS(int point);
    void AddPointP(int point);
    void AddPointA(int point);
    void AddPointSP(int point);
    void AddPointSPA(int point);

private:
    void addPolarization(int q, int point);
    void addPhase(int q, int point, double value);

    const EngineState& m_state;
    PlotResultSink& m_sink;
    double m_lastX[3] = {0.0, 0.0, 0.0};
};
