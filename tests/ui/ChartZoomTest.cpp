#include "ui/ChartZoom.h"

#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

TEST(ChartZoom, RoundStepsNoFinerThanTheDesiredIncrement)
{
    const struct
    {
        double range, desired, step;
    } cases[] = {
        {100.0, 0.0, 10.0},    // a tenth of the range, already round
        {73.0, 0.0, 10.0},     // 7.3 goes up to 10
        {27.0, 0.0, 5.0},      // 2.7 goes up to 5
        {13.0, 0.0, 2.0},      // 1.3 goes up to 2
        {0.004, 0.001, 0.001}, // the desired increment wins over a tenth of a narrow range
        {0.0, 0.0001, 0.0001}, // an empty range keeps the desired increment
        {3.0, 0.0001, 0.5},    // 0.3 goes up to 0.5
        {-50.0, 0.0, 5.0},     // a reversed range counts by its width
        {0.0, 0.0, 1.0},       // nothing to go by
    };
    for (const auto& c : cases)
        EXPECT_NEAR(roundTickStep(c.range, c.desired), c.step, c.step * 1e-9) << c.range << " " << c.desired;
}

TEST(ChartZoom, TicksStartAtTheFirstMultipleInsideTheRange)
{
    QValueAxis axis;
    axis.setRange(401.3, 437.9);
    applyRoundTicks(axis, 0.001);
    EXPECT_EQ(axis.tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(axis.tickInterval(), 5.0);
    EXPECT_DOUBLE_EQ(axis.tickAnchor(), 405.0);
}

TEST(ChartZoom, LabelsThatDoNotFitTheirRoomTakeACoarserRoundStep)
{
    EXPECT_DOUBLE_EQ(nextRoundStep(1.0), 2.0);
    EXPECT_DOUBLE_EQ(nextRoundStep(2.0), 5.0);
    EXPECT_DOUBLE_EQ(nextRoundStep(5.0), 10.0);
    EXPECT_DOUBLE_EQ(nextRoundStep(0.05), 0.1);

    // 400 to 700 nm, labels 40 pixels wide, 6 pixels of padding on either side.
    const auto forty = [](double) { return 40.0; };
    const struct
    {
        double length, step;
    } cases[] = {
        {700.0, 50.0},  // 7 labels of 100 pixels each
        {300.0, 100.0}, // 7 labels would have 43 - 12 pixels: 4 of them
        {100.0, 500.0}, // 2 labels (400, 600) would have 50 - 12 pixels: one label is left
        {0.0, 50.0},    // no plot area yet: the step stays
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(fittingTickStep(400.0, 700.0, 50.0, c.length, 6.0, forty), c.step) << c.length;
    // The widest label counts: a long last label needs more room than the first.
    EXPECT_DOUBLE_EQ(
        fittingTickStep(0.0, 1000.0, 100.0, 600.0, 6.0, [](double v) { return v >= 1000.0 ? 60.0 : 30.0; }), 200.0);
}
