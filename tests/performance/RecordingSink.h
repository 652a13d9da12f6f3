/*
 * Takes the place of the plot window in tests: the engine adapters write into its sheet and plot
 * state, and the points, breaks and markers they draw are kept in the order they came. Tests
 * preset values in plot, run the code, then inspect the public fields.
 */
#pragma once

#include "performance/PlotResultSink.h"

#include "common/GridSheet.h"
#include "vurazo/EngineTestSupport.h"

#include <string>
#include <utility>
#include <vector>

// Records what the sweep and field adapters hand to the plot window.
class RecordingSink : public PlotResultSink
{
public:
    struct Point
    {
        int series;
        double x, y;
        ColorRef colour;
    };
    struct Break
    {
        int series;
        double x, yLeave, yEnter;
    };
    GridSheet sheet;
    PlotState plot;
    std::vector<Point> points;
    std::vector<Break> breaks;
    std::vector<std::string> statusTexts;
    std::vector<std::pair<int, double>> markers;
    std::string pointsPerLayer;
    int refreshes = 0;

    GridSheet& dataSheet() override { return sheet; }
    PlotState& plotState() override { return plot; }
    void addPoint(int series, double x, double y, ColorRef colour) override
    {
        points.push_back({series, x, y, colour});
    }
    // The colour is dropped, so tests can check where a break lies but not how it is drawn.
    void addPhaseBreak(int series, double x, double yLeave, double yEnter, ColorRef) override
    {
        breaks.push_back({series, x, yLeave, yEnter});
    }
    void refreshChart() override { ++refreshes; }
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void showBoundaryMarker(int series, double x, ColorRef) override { markers.emplace_back(series, x); }
    void setPointsPerLayerText(const std::string& text) override { pointsPerLayer = text; }

    // Keeps the order in which the points were handed over; a series without points gives an empty
    // vector.
    std::vector<Point> seriesPoints(int series) const
    {
        std::vector<Point> out;
        for (const Point& p : points)
            if (p.series == series)
                out.push_back(p);
        return out;
    }
};
