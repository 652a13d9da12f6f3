/*
 * Sends the current sweep point to the chart, one call per point. The AddPoint methods choose
 * polarizations, addPolarization picks the series by side, and phase quantities go on to addPhase,
 * which also draws wraps. The point's values must already be in the engine state and the sink's
 * PlotState. Phase points must arrive in sweep order, because the phase windows and m_lastX carry
 * the previous point.
 */
#include "performance/ResultSeries.h"

#include <cmath>

// Block 2, polarization 1, slot 3 gives 60 + 10 + 2 = 72, the same index as traceSeriesIndex(7,
// 3).
int curveSeriesIndex(int sideBlock, int polarization, int overlaySlot)
{
    return 30 * sideBlock + 10 * polarization + overlaySlot - 1;
}

void ResultSeries::AddPointS(int point)
{
    addPolarization(0, point);
}

void ResultSeries::AddPointP(int point)
{
    addPolarization(1, point);
}

void ResultSeries::AddPointA(int point)
{
    addPolarization(2, point);
}

void ResultSeries::AddPointSP(int point)
{
    addPolarization(0, point);
    addPolarization(1, point);
}

void ResultSeries::AddPointSPA(int point)
{
    addPolarization(0, point);
    addPolarization(1, point);
    addPolarization(2, point);
}

void ResultSeries::addPolarization(int q, int point)
{
    const EngineState& st = m_state;
    const PlotState& plot = m_sink.plotState();
    const double plotted[3] = {plot.PlotDbS, plot.PlotDbP, plot.PlotDbMean};
    if (st.PlotQuantity == 3 || st.PlotQuantity == 4) {
        addPhase(q, point, plotted[q]);
        return;
    }
    const double both[3] = {st.PointBothSidesS, st.PointBothSidesP, st.PointBothSidesMean};
    const int slot = st.PlotOverSlot;
    // Side 2 feeds two curves per point, its own and the both-sides one; otherwise only block 0 is
    // drawn.
    if (st.CalcSide != 2) {
        m_sink.addPoint(curveSeriesIndex(0, q, slot), st.PointX, plotted[q], plot.TraceColor[q]);
        return;
    }
    m_sink.addPoint(curveSeriesIndex(1, q, slot), st.PointX, plotted[q], plot.TraceColor[3 + q]);
    m_sink.addPoint(curveSeriesIndex(2, q, slot), st.PointX, both[q], plot.TraceColor[6 + q]);
}

void ResultSeries::addPhase(int q, int point, double value)
{
    const EngineState& st = m_state;
    PlotState& plot = m_sink.plotState();
    std::array<double, 3>& w = q == 0 ? plot.PhaseWindowS : q == 1 ? plot.PhaseWindowP : plot.PhaseWindowMean;
    const ColorRef colour = q == 0 ? plot.PointColorS : q == 1 ? plot.PointColorP : plot.PointColorMean;
    const int series = curveSeriesIndex(0, q, st.PlotOverSlot);
    // On a frequency axis the sweep starts at the highest point number and runs down. The first
    // point refills the window, so no break is drawn against an earlier curve.
    const bool firstPoint = st.XAxisMode == 1 ? point >= st.PointCount : point <= 1;
    if (firstPoint)
        w = {value, value, value};
    else
        w = {w[1], w[2], value};
    const double previous = w[1];
    if (!firstPoint && std::fabs(value - previous) > 180.0) {
        // The curve runs on through +-180 and comes back from the other edge.
        const double edge = value > previous ? -180.0 : 180.0;
        // From 170 to -170, unwrapped is 190 and the edge 180, so f is 10 / 20 and the break lies
        // midway, leaving at 180 and entering at -180.
        const double unwrapped = value > previous ? value - 360.0 : value + 360.0;
        // Values exactly at both edges (180 then -180) break at the previous point.
        const double f = unwrapped == previous ? 0.0 : (edge - previous) / (unwrapped - previous);
        const double x = m_lastX[q] + f * (st.PointX - m_lastX[q]);
        m_sink.addPhaseBreak(series, x, edge, -edge, colour);
    }
    m_sink.addPoint(series, st.PointX, value, colour);
    m_lastX[q] = st.PointX;
}
