#pragma once

#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/PlotResultSink.h"

#include "common/GridSheet.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Library entries with n and k as functions of the wavelength [um].
class FakeMaterials : public MaterialLookup
{
public:
    using Nk = std::function<void(double um, double& n, double& k)>;
    void add(const std::string& name, double n, double k = 0.0)
    {
        m_entries[name] = [n, k](double, double& on, double& ok) { on = n, ok = k; };
    }
    void add(const std::string& name, Nk nk) { m_entries[name] = std::move(nk); }
    void load(Library, const std::string& entryName) override
    {
        ++loads;
        m_current = &m_entries.at(entryName);
    }
    void nkAt(double um, double& n, double& k) override { (*m_current)(um, n, k); }
    void validRangeNm(double& minNm, double& maxNm) override
    {
        minNm = rangeMinNm;
        maxNm = rangeMaxNm;
    }
    int loads = 0;
    double rangeMinNm = 200.0, rangeMaxNm = 2500.0;

private:
    std::map<std::string, Nk> m_entries;
    Nk* m_current = nullptr;
};

// Records what the engines hand to the chart.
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
    std::vector<Point> points;
    std::vector<Break> breaks;
    std::vector<std::string> statusTexts;
    std::vector<std::pair<int, double>> markers;
    std::string pointsPerLayer;
    int refreshes = 0;

    GridSheet& dataSheet() override { return sheet; }
    void addPoint(int series, double x, double y, ColorRef colour) override
    {
        points.push_back({series, x, y, colour});
    }
    void addPhaseBreak(int series, double x, double yLeave, double yEnter, ColorRef) override
    {
        breaks.push_back({series, x, yLeave, yEnter});
    }
    void refreshChart() override { ++refreshes; }
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void showBoundaryMarker(int series, double x, ColorRef) override { markers.emplace_back(series, x); }
    void setPointsPerLayerText(const std::string& text) override { pointsPerLayer = text; }

    std::vector<Point> seriesPoints(int series) const
    {
        std::vector<Point> out;
        for (const Point& p : points)
            if (p.series == series)
                out.push_back(p);
        return out;
    }
};
