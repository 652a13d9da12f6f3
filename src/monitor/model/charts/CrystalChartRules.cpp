/*
 * Chooses the range, grid step, title and label format of the crystal chart's axes. The left and
 * right axes follow the layer's values while a process runs and fixed ranges otherwise;
 * crystalLayerAxes sets all axes for a layer at once, with 6 divisions. The zoom functions pass a
 * least span on to zoomedAxis.
 */
#include "monitor/model/charts/CrystalChartRules.h"

#include "common/NumberFormat.h"

#include <algorithm>

namespace {

CrystalAxis axis(double minimum, double maximum, double increment, const char* title, const char* format,
                 int labelSize)
{
    CrystalAxis a;
    a.range = {minimum, maximum, increment};
    a.title = title;
    a.labelFormat = format;
    a.labelSize = labelSize;
    return a;
}

// The divisions must not be zero, as the span is divided by them.
CrystalAxis steps(double minimum, double maximum, int divisions, const char* title, const char* format,
                  int labelSize)
{
    return axis(minimum, maximum, (maximum - minimum) / divisions, title, format, labelSize);
}

} // namespace

CrystalAxis crystalLeftAxis(bool rate, bool processRunning, double layerRate)
{
    // A layer rate of 2 gives 0 to 4 in steps of 0.4, with the wanted rate in the middle; the
    // deviation axis runs from -2 to 2.
    if (rate)
        return processRunning ? steps(0.0, 2.0 * layerRate, 10, kRateTitle, "0.0", 0)
                              : axis(0.0, 10.0, 1.0, kRateTitle, "0.0", 0);
    return processRunning ? steps(-layerRate, layerRate, 10, kRateDeviationTitle, "0.0", 0)
                          : axis(-5.0, 5.0, 1.0, kRateDeviationTitle, "0.0", 0);
}

std::optional<CrystalAxis> crystalRightAxis(const CrystalCurveChoice& choice, bool processRunning,
                                            double layerMaxPower, double layerThicknessNm)
{
    // Power wins when both choices are set. A maximum power of 80 gives a top of 88; above 100 the
    // top stays at 110.
    if (choice.power)
        return processRunning ? steps(0.0, std::min(1.1 * layerMaxPower, 110.0), 5, kPowerTitle, "0.0", 32)
                              : axis(0.0, 100.0, 20.0, kPowerTitle, "0.0", 32);
    if (choice.thickness)
        return processRunning ? steps(0.0, layerThicknessNm / 100.0, 5, kThicknessTitle, "0.000", 42)
                              : axis(0.0, 1.0, 0.2, kThicknessTitle, "0.000", 42);
    return std::nullopt;
}

CrystalLayerAxes crystalLayerAxes(const CrystalCurveChoice& choice, double layerRate, double materialMaxPower,
                                  const std::string& manualTarget, double layerThicknessNm)
{
    CrystalLayerAxes a;
    a.left = choice.rate ? steps(0.0, 2.0 * layerRate, 6, kRateTitle, "0.0", 0)
                         : steps(-layerRate, layerRate, 6, kRateDeviationTitle, "0.0", 0);
    if (choice.power) {
        a.right = steps(0.0, 1.1 * materialMaxPower, 6, kPowerTitle, "0.0", 32);
    } else if (choice.thickness) {
        double top = layerThicknessNm / 100.0;
        double typed = 0.0;
        // A single space means no target. A readable target replaces the layer's own top, and
        // unreadable text leaves it: 250 nm gives 2.5.
        if (manualTarget != " " && parseNumber(manualTarget, typed))
            top = typed;
        a.right = steps(0.0, top, 6, kThicknessTitle, "0.000", 42);
    }
    a.bottom = {0.0, 2.5, 0.5};
    return a;
}

AxisScale crystalZoomLeft(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kSignal, 10);
}

AxisScale crystalZoomRight(double minimum, double maximum, bool power)
{
    // Thickness from 0.2 to 0.205 is widened to start at 0.195, while power keeps a span of at
    // least 0.5.
    return zoomedAxis(minimum, maximum, power ? ZoomSpan::kPower : ZoomSpan::kThickness, 5);
}

AxisScale crystalZoomBottom(double minimum, double maximum)
{
    return zoomedAxis(minimum, maximum, ZoomSpan::kTime, 5);
}
