#pragma once

#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/process/MonitorPlotPage.h"

// The predicted signal of each layer as the Plot page holds it from the run-sheet test: the
// signals of the layer's curve in order.
class PlotPageCurves final : public PredictedLayerCurves
{
public:
    explicit PlotPageCurves(const MonitorPlotPage& page) : m_page(page) {}

    std::vector<double> layerSignals(int row) const override
    {
        std::vector<double> values;
        for (const QPointF& p : m_page.curve(row))
            values.push_back(p.y());
        return values;
    }

private:
    const MonitorPlotPage& m_page;
};
