#pragma once

// The zoom rules of the monitor's run charts: a zoomed axis keeps a least span so that a stray
// drag never shows noise as a cliff, and its grid follows the span. Values are axis units.
struct AxisScale
{
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
};

// A zoomed axis: when its span is not larger than minSpan the minimum moves down to
// maximum - minSpan; the increment is the span / divisions.
AxisScale zoomedAxis(double minimum, double maximum, double minSpan, int divisions);
// An axis after undoing the zoom: the range as it is, the increment span / divisions.
AxisScale unzoomedAxis(double minimum, double maximum, int divisions);

// The least spans of the charts' axes.
namespace ZoomSpan {
inline constexpr double kSignal = 1.0;      // signal or rate axes, left
inline constexpr double kTime = 0.05;       // time axes in minutes
inline constexpr double kGraphBottom = 0.5; // the Graph chart's bottom axis
inline constexpr double kPower = 0.5;       // the crystal chart's right axis showing power
inline constexpr double kThickness = 0.01;  // the crystal chart's right axis showing thickness
} // namespace ZoomSpan
