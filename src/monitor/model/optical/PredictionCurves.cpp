/*
 * Keeps the signal values of each predicted layer by row while forwarding the sink calls to the
 * chart, if one is set. A redraw has to call clearLayer before its curvePoint calls, because
 * points are appended and would otherwise follow the old curve. layerSignals then returns a copy
 * of what has gathered.
 */
#include "monitor/model/optical/PredictionCurves.h"

std::vector<double> PredictionCurves::layerSignals(int row) const
{
    // Looks the row up without inserting it, so a row never drawn reads as empty, just like a
    // cleared one.
    const auto it = m_signals.find(row);
    return it == m_signals.end() ? std::vector<double>{} : it->second;
}

void PredictionCurves::predictionRunning(bool running)
{
    if (chart != nullptr)
        chart->predictionRunning(running);
}

void PredictionCurves::chartRange(double xMin, double xMax)
{
    if (chart != nullptr)
        chart->chartRange(xMin, xMax);
}

void PredictionCurves::clearLayer(int row)
{
    m_signals[row].clear();
    if (chart != nullptr)
        chart->clearLayer(row);
}

void PredictionCurves::hideLayer(int row)
{
    if (chart != nullptr)
        chart->hideLayer(row);
}

void PredictionCurves::curvePoint(int row, Point p, unsigned colour)
{
    // Rows below 1 are drawn but not kept. Only y is stored, so a value's index is its order of
    // drawing.
    if (row >= 1)
        m_signals[row].push_back(p.y);
    if (chart != nullptr)
        chart->curvePoint(row, p, colour);
}

void PredictionCurves::turningPoints(int row, const std::vector<Point>& points)
{
    if (chart != nullptr)
        chart->turningPoints(row, points);
}

void PredictionCurves::placeLabels(int first, int last)
{
    if (chart != nullptr)
        chart->placeLabels(first, last);
}

void PredictionCurves::sample(const PredictionSample& s)
{
    if (chart != nullptr)
        chart->sample(s);
}
