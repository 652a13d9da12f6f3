#pragma once

#include "core/vurazo/OptimizerModel.h"
#include "performance/TargetList.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class QChart;
class QLineSeries;
class QScatterSeries;

// The optimization chart: 30 curve series in three families of ten overlay slots (S: series 1-10,
// P: 11-20, mean: 21-30) and the three target marker series (31 S, 32 P, 33 mean). A run leaves a
// trail of up to ten successive curves; after the tenth the next goes to slot 1 and the older ones
// are hidden until their slots are drawn again.

inline constexpr int kTrailSlots = 10;
inline constexpr int kCurveSeries = 3 * kTrailSlots;

struct TrailFamilies
{
    bool s = false, p = false, mean = false;
    friend bool operator==(const TrailFamilies&, const TrailFamilies&) = default;
};

// The families a polarization text draws: "S", "P", "A" (mean), "SP", "SPA"; any other none.
TrailFamilies trailFamilies(const std::string& polarizationText);

// The polarization text of a run from its targets: "A", "S", "P", "SP" or "SPA" for all three,
// and "SPA" also when the average is mixed with only one of S or P (all fitted curves are shown).
// No targets keep `previous`.
std::string polarizationTextFor(const std::vector<OptimizationTarget>& targets, const std::string& previous);

// One curve of the trail: the slot it goes to, the families drawn, and the visibility of series
// 1..30 afterwards (std::nullopt: a polarization text that draws nothing leaves it).
struct TrailStep
{
    int slot = 1;
    TrailFamilies drawn;
    std::optional<std::array<bool, kCurveSeries>> visible;
};

// Takes the next slot from the program-wide counters (slot of the next curve, slot at which the
// sequence last restarted) and advances them: the slot restarts at 1 when it equals the restart
// slot, and after slot 10.
TrailStep nextTrailStep(int& plotOverSlot, int& plotOver, const std::string& polarizationText);

// The series of a chart, created and added on construction.
//
//   OptimizationChartSeries series(chart);
//   TrailStep step = nextTrailStep(state.PlotOverSlot, state.PlotOver, polarizationText);
//   series.drawCurve(step, lambdaNm, sPercent, pPercent, meanPercent);
//   series.drawMarkers(targetList().markers(transmittance));
class OptimizationChartSeries
{
public:
    explicit OptimizationChartSeries(QChart* chart);

    QLineSeries* curve(int series) const;     // 1..30
    QScatterSeries* marker(int series) const; // 31..33

    // Clears the step's slot in every drawn family and draws its points there (values in percent;
    // a family not drawn may pass an empty vector), then applies the step's visibility.
    void drawCurve(const TrailStep& step, const std::vector<double>& x, const std::vector<double>& s,
                   const std::vector<double>& p, const std::vector<double>& mean);
    // The pen width of every curve (the run's final curve is drawn thicker).
    void setPenWidth(double width);
    // Redraws the three marker series.
    void drawMarkers(const std::vector<TargetMarker>& markers);
    void clearMarkers();
    // Empties every curve series.
    void clearCurves();

private:
    std::array<QLineSeries*, kCurveSeries> m_curves{};
    std::array<QScatterSeries*, 3> m_markers{};
};
