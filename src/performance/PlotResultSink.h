#pragma once

#include "performance/PlotState.h"

#include <string>

class GridSheet;

// What the sweep and field adapters need of the plot window: its chart (90 curve series, indices 0..89, and
// two boundary markers), its data sheet, its status bar and its points-per-layer panel. The plot window
// implements it; tests record what arrives.
class PlotResultSink
{
public:
    virtual ~PlotResultSink() = default;

    // The data sheet the sweep and the field profile fill (x in column 1, curves in 2..10, the
    // field's layer boundaries in 11..14).
    virtual GridSheet& dataSheet() = 0;
    // The window's curves, current point values and trace colours.
    virtual PlotState& plotState() = 0;

    // Appends (x, y) to a curve series in the given colour.
    virtual void addPoint(int series, double x, double y, ColorRef colour) = 0;
    // A phase wrap: the curve leaves the chart at yLeave and comes back at yEnter, both at x (the
    // wrap's position between the previous and the next point). Drawn as a break, not as a line.
    virtual void addPhaseBreak(int series, double x, double yLeave, double yEnter, ColorRef colour) = 0;

    virtual void refreshChart() {}
    virtual void setStatusText(const std::string& text) { (void)text; }

    struct AxisRequest
    {
        bool bottomAutomatic = false;
        bool leftAutomatic = false;
        double bottomIncrement = 0.0;    // desired increment of an automatic bottom axis
        double leftIncrement = 0.0;      // desired increment of an automatic left axis
        bool leftIncrementTenth = false; // instead: a tenth of the left axis range
    };
    virtual void setAxes(const AxisRequest& request) { (void)request; }

    // Field profile: the vertical marker (series 90 for the incident medium's boundary, 91 for the
    // substrate's) at x, spanning the left axis, in the given colour.
    virtual void showBoundaryMarker(int markerSeries, double x, ColorRef colour)
    {
        (void)markerSeries, (void)x, (void)colour;
    }
    // Field profile: the points-per-layer panel's text.
    virtual void setPointsPerLayerText(const std::string& text) { (void)text; }
};
