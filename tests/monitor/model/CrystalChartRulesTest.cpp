/*
 * Checks how the crystal chart chooses its axes: range, step, title and label format. The ranges
 * come from the layer's rate, power and thickness, from the curves picked in CrystalCurveChoice
 * and from whether a run is going on. The tests go from single axes to the full set for a layer
 * and then to zooming, and compare ranges through expectRange.
 */
#include "monitor/model/charts/CrystalChartRules.h"

#include <gtest/gtest.h>

namespace {

// The small tolerance is needed because steps such as 8.0 / 6 have no exact binary value; what
// names the failing case.
void expectRange(const AxisScale& r, double minimum, double maximum, double increment,
                 const std::string& what)
{
    EXPECT_NEAR(r.minimum, minimum, 1e-12) << what;
    EXPECT_NEAR(r.maximum, maximum, 1e-12) << what;
    EXPECT_NEAR(r.increment, increment, 1e-12) << what;
}

} // namespace

TEST(CrystalChartRules, TheLeftAxisIsFixedAtRestAndFollowsTheLayerRateDuringARun)
{
    struct Case
    {
        bool rate, running;
        double min, max, inc;
        const char* title;
    };
    // During a run a rate of 3.0 gives 0 to 2 x 3 = 6, or -3 to 3 for the deviation, both in ten
    // steps of 0.6. At rest the rate is ignored.
    for (const Case& c :
         {Case{true, false, 0, 10, 1, kRateTitle}, Case{false, false, -5, 5, 1, kRateDeviationTitle},
          Case{true, true, 0, 6, 0.6, kRateTitle}, Case{false, true, -3, 3, 0.6, kRateDeviationTitle}}) {
        const CrystalAxis a = crystalLeftAxis(c.rate, c.running, 3.0);
        expectRange(a.range, c.min, c.max, c.inc, c.title);
        EXPECT_EQ(a.title, c.title);
    }
}

TEST(CrystalChartRules, TheRightAxisShowsPowerOrThicknessOrNothing)
{
    CrystalCurveChoice power;
    power.pressPower();
    EXPECT_TRUE(power.power);
    EXPECT_FALSE(power.thickness);
    struct Case
    {
        bool running;
        double maxPower, min, max, inc;
    };
    // A running layer gets a tenth of headroom over its maximum power: 80 x 1.1 = 88, in five
    // steps of 17.6.
    for (const Case& c :
         {Case{false, 80, 0, 100, 20}, Case{true, 80, 0, 88, 17.6}, Case{true, 100, 0, 110, 22}}) {
        const auto a = crystalRightAxis(power, c.running, c.maxPower, 500.0);
        ASSERT_TRUE(a);
        expectRange(a->range, c.min, c.max, c.inc, std::to_string(c.maxPower));
        EXPECT_EQ(a->title, kPowerTitle);
        EXPECT_EQ(a->labelFormat, "0.0");
    }

    CrystalCurveChoice thickness; // the window's first choice
    // 250 / 100 = 2.5 is the top of the axis, in five steps of 0.5.
    auto t = crystalRightAxis(thickness, true, 80.0, 250.0);
    ASSERT_TRUE(t);
    expectRange(t->range, 0, 2.5, 0.5, "thickness");
    EXPECT_EQ(t->labelFormat, "0.000");
    expectRange(crystalRightAxis(thickness, false, 80.0, 250.0)->range, 0, 1, 0.2, "thickness at rest");

    // Power pressed while thickness is on takes its place; pressing the checked one clears both.
    thickness.pressPower();
    EXPECT_FALSE(thickness.thickness);
    thickness.pressPower();
    EXPECT_FALSE(thickness.rightAxisShown());
    EXPECT_FALSE(crystalRightAxis(thickness, true, 80.0, 250.0));
}

TEST(CrystalChartRules, TheLayerSetUpOfAResumedTestUsesSixStepsAndTheManualTarget)
{
    CrystalCurveChoice choice;
    // A blank target falls back on the layer's thickness: 300 / 100 = 3, in six steps of 0.5. The
    // time axis keeps five steps.
    CrystalLayerAxes a = crystalLayerAxes(choice, 4.0, 60.0, " ", 300.0);
    expectRange(a.left.range, 0, 8, 8.0 / 6, "rate");
    ASSERT_TRUE(a.right);
    expectRange(a.right->range, 0, 3, 0.5, "crystal thickness");
    expectRange(a.bottom, 0, 2.5, 0.5, "time");

    a = crystalLayerAxes(choice, 4.0, 60.0, "1.200", 300.0);
    expectRange(a.right->range, 0, 1.2, 0.2, "manual target");

    choice.pressRateDeviation();
    choice.pressPower();
    a = crystalLayerAxes(choice, 4.0, 60.0, "1.200", 300.0);
    expectRange(a.left.range, -4, 4, 8.0 / 6, "deviation");
    expectRange(a.right->range, 0, 66, 11, "power");
}

TEST(CrystalChartRules, ZoomKeepsALeastSpanPerAxis)
{
    // A rate span of 0.4 widens to 1 below its maximum.
    expectRange(crystalZoomLeft(2.0, 2.4), 1.4, 2.4, 0.1, "left");
    expectRange(crystalZoomLeft(1.0, 4.0), 1.0, 4.0, 0.3, "left wide");
    // The maximum stays and the minimum moves down to the least span: 0.5 for power, 0.01 for
    // thickness and 0.05 for time. Each is cut into five steps, while the left axis has ten.
    expectRange(crystalZoomRight(50.0, 50.2, true), 49.7, 50.2, 0.1, "power");
    expectRange(crystalZoomRight(0.5, 0.505, false), 0.495, 0.505, 0.002, "thickness");
    expectRange(crystalZoomBottom(1.0, 1.01), 0.96, 1.01, 0.01, "time");
    expectRange(unzoomedAxis(0.0, 2.5, 5), 0.0, 2.5, 0.5, "undo");
}
