#pragma once

#include "monitor/model/charts/ChartZoomRules.h"

#include <optional>
#include <string>

// The crystal chart's curve choice: the rate or the rate deviation on the left axis (one of the
// two is always in force), the source power or the thickness on the right axis (at most one; with
// neither the right axis is hidden).
struct CrystalCurveChoice
{
    bool rate = true; // "Rate" checked; otherwise "Rate Dev"
    bool power = false;
    bool thickness = true;

    // A press on a box as the operator makes it: "Rate" and "Rate Dev" act as a pair, "Power" and
    // "Thickness" exclude each other and a press on a checked one clears it.
    void pressRate() { rate = true; }
    void pressRateDeviation() { rate = false; }
    void pressPower()
    {
        power = !power;
        if (power)
            thickness = false;
    }
    void pressThickness()
    {
        thickness = !thickness;
        if (thickness)
            power = false;
    }
    bool rightAxisShown() const { return power || thickness; }
};

// What the left and right axes show, with their titles and label formats.
struct CrystalAxis
{
    AxisScale range;
    std::string title;
    std::string labelFormat; // "0.0", "0.000"
    int labelSize = 0;       // the labels' reserved width
};

// The left axis of the choice: at rest (no process running) fixed, while a process runs from the
// layer's rate (A/s) in ten steps.
CrystalAxis crystalLeftAxis(bool rate, bool processRunning, double layerRate);
// The right axis of the choice; empty when neither power nor thickness is chosen. While a process
// runs: power to 1.1 x the layer's maximum power (%), at most 110; thickness to the layer's crystal
// thickness (nm) / 100 in kA.
std::optional<CrystalAxis> crystalRightAxis(const CrystalCurveChoice& choice, bool processRunning,
                                            double layerMaxPower, double layerThicknessNm);

// The axes of the chart set up for one layer when the optical-monitor test resumes: six steps each;
// power up to 1.1 x the monitor material's maximum power, thickness up to the manual target (kA)
// when one is set (`manualTarget` is its caption, " " for none), else the layer's crystal
// thickness / 100; time 0 to 2.5 minutes in steps of 0.5.
struct CrystalLayerAxes
{
    CrystalAxis left;
    std::optional<CrystalAxis> right;
    AxisScale bottom;
};
CrystalLayerAxes crystalLayerAxes(const CrystalCurveChoice& choice, double layerRate, double materialMaxPower,
                                  const std::string& manualTarget, double layerThicknessNm);

// The crystal chart's zoom: left span at least 1 (10 steps), right at least 0.5 when it shows
// power else 0.01 (5 steps), bottom at least 0.05 minutes (5 steps).
AxisScale crystalZoomLeft(double minimum, double maximum);
AxisScale crystalZoomRight(double minimum, double maximum, bool power);
AxisScale crystalZoomBottom(double minimum, double maximum);

inline constexpr const char* kRateTitle = "Deposition Rate [\xC3\x85/sec]";
inline constexpr const char* kRateDeviationTitle = "Rate Deviation [\xC3\x85/sec]";
inline constexpr const char* kPowerTitle = "Power [%]";
inline constexpr const char* kThicknessTitle = "Thickness [k\xC3\x85]";
