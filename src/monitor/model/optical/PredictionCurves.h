#pragma once

#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/optical/OpticalLayerSetup.h"

#include <map>
#include <vector>

// The predicted signal curves of the loaded run as the predictions drew them, kept for the optical
// layer's set-up; each call is passed on to the chart that shows them (none: only kept).
class PredictionCurves final : public MonitorPredictionSink, public PredictedLayerCurves
{
public:
    MonitorPredictionSink* chart = nullptr;

    std::vector<double> layerSignals(int row) const override;
    // A run sheet was loaded or closed: no curve is kept.
    void clear() { m_signals.clear(); }

    void predictionRunning(bool running) override;
    void chartRange(double xMin, double xMax) override;
    void clearLayer(int row) override;
    void hideLayer(int row) override;
    void curvePoint(int row, Point p, unsigned colour) override;
    void turningPoints(int row, const std::vector<Point>& points) override;
    void placeLabels(int first, int last) override;
    void sample(const PredictionSample& s) override;

private:
    std::map<int, std::vector<double>> m_signals;
};
