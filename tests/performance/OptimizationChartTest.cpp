/*
 * Checks the chart that shows the progress of an optimization as a trail of up to ten curves.
 * nextTrailStep picks the slot and advances the caller's counters, and drawCurve fills that slot
 * and sets which curves are visible. Curves 1 to 10 are S, 11 to 20 are P and 21 to 30 are the
 * mean, so one slot uses the same place in each family. Markers for the targets have series 31 to
 * 33.
 */
#include "performance/OptimizationChart.h"

#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <gtest/gtest.h>

namespace {

OptimizationTarget target(int polar)
{
    OptimizationTarget t;
    t.lambdaNm = 500;
    t.polar = polar;
    return t;
}

// Series numbers (1..30) that are visible.
std::vector<int> visibleCurves(const OptimizationChartSeries& series)
{
    std::vector<int> visible;
    for (int i = 1; i <= kCurveSeries; ++i)
        if (series.curve(i)->isVisible())
            visible.push_back(i);
    return visible;
}

} // namespace

TEST(OptimizationChart, PolarizationTextFromTheTargets)
{
    struct Case
    {
        std::vector<int> polars;
        const char* text;
    };
    // Code 0 stands for the mean, 1 for S and 2 for P. A mean mixed with S or P asks for all
    // three, and an empty list keeps the text passed in.
    const Case cases[] = {
        {{0, 0}, "A"},      {{1}, "S"},      {{2, 2}, "P"},   {{1, 2}, "SP"},
        {{0, 1, 2}, "SPA"}, {{0, 1}, "SPA"}, {{2, 0}, "SPA"}, {{}, "previous"},
    };
    for (const Case& c : cases) {
        std::vector<OptimizationTarget> targets;
        for (int p : c.polars)
            targets.push_back(target(p));
        EXPECT_EQ(polarizationTextFor(targets, "previous"), c.text) << c.text;
    }
}

TEST(OptimizationChart, TrailOfTenSlotsRestartsAtOne)
{
    QChart chart;
    OptimizationChartSeries series(&chart);
    const std::vector<double> x = {400, 500, 600};
    const std::vector<double> y = {10, 20, 30};
    // Both counters live in the caller and carry over from step to step, so the order of the calls
    // below matters.
    int slot = 1, restart = 1;

    // Eleven curves with "S": the eleventh goes to Series1, which is then the only one visible.
    std::vector<int> usedSlots;
    for (int call = 1; call <= 11; ++call) {
        const TrailStep step = nextTrailStep(slot, restart, "S");
        usedSlots.push_back(step.slot);
        // The values equal the call number, which shows later whose curve a slot holds: 11 in
        // curve 1 means the first curve was replaced.
        std::vector<double> values(3, call);
        series.drawCurve(step, x, values, {}, {});
        if (call == 10) {
            EXPECT_EQ(visibleCurves(series), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        }
    }
    EXPECT_EQ(usedSlots, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
    EXPECT_EQ(visibleCurves(series), std::vector<int>{1});
    EXPECT_EQ(series.curve(1)->at(0).y(), 11);
    EXPECT_EQ(series.curve(1)->color(), QColor(255, 0, 0));
    EXPECT_EQ(series.curve(11)->color(), QColor(0, 0, 255));
    EXPECT_EQ(series.curve(21)->color(), QColor(0, 0, 0));

    // "SP" draws both families into the same slot and hides every mean curve.
    TrailStep step = nextTrailStep(slot, restart, "SP");
    EXPECT_EQ(step.slot, 2);
    series.drawCurve(step, x, y, y, y);
    // Visibility follows the slots used so far, 1 and 2, in both families. Curve 11 is shown
    // although slot 1 was last drawn without P values.
    EXPECT_EQ(visibleCurves(series), (std::vector<int>{1, 2, 11, 12}));
    EXPECT_EQ(series.curve(12)->count(), 3);
    // Mean values were passed in, but "SP" must not store them.
    EXPECT_EQ(series.curve(22)->count(), 0);

    // The restart slot equal to the next slot sends the curve to slot 1; "SPA" draws all three.
    restart = slot;
    step = nextTrailStep(slot, restart, polarizationTextFor({target(0), target(1)}, ""));
    EXPECT_EQ(step.slot, 1);
    series.drawCurve(step, x, y, y, y);
    EXPECT_EQ(visibleCurves(series), (std::vector<int>{1, 11, 21}));

    // A text that draws nothing leaves the chart as it was.
    step = nextTrailStep(slot, restart, "");
    series.drawCurve(step, x, y, y, y);
    EXPECT_EQ(visibleCurves(series), (std::vector<int>{1, 11, 21}));
    // Hiding a curve does not erase it: curve 2 still holds the 10 from the "SP" step.
    EXPECT_EQ(series.curve(2)->at(0).y(), 10);
}

TEST(OptimizationChart, MarkersGoToTheirSeries)
{
    QChart chart;
    OptimizationChartSeries series(&chart);
    TargetList list;
    list.setEntries({{400, 10, "R [%]", 0, "S", 1, 20, 0, 1},
                     {500, 10, "T [%]", 1, "P", 2, 30, 0, 1},
                     {600, 0, "R [%]", 0, "Ave", 0, 40, 0, 1}});
    series.drawMarkers(list.markers(true)); // transmittance mode
    ASSERT_EQ(series.marker(31)->count(), 1);
    // In transmittance mode a reflectance target is shown as 100 - R, so 20 becomes 80 and 40
    // becomes 60. The transmittance target of 30 stays.
    EXPECT_EQ(series.marker(31)->at(0), QPointF(400, 80));
    EXPECT_EQ(series.marker(32)->at(0), QPointF(500, 30));
    EXPECT_EQ(series.marker(33)->at(0), QPointF(600, 60));
    EXPECT_EQ(series.marker(31)->color(), QColor(255, 0, 0));
    EXPECT_EQ(series.marker(32)->color(), QColor(0, 0, 255));
    EXPECT_EQ(series.marker(33)->color(), QColor(0, 0, 0));
    series.clearMarkers();
    EXPECT_EQ(series.marker(33)->count(), 0);
}
