// The data chart's read-out and scaling rules.
#include "monitor/model/charts/DataChartRules.h"

#include <gtest/gtest.h>

namespace {

TEST(CursorIndex, InterpolatesTheIndexBetweenTheVisibleEnds)
{
    DataChartRecords records;
    // Ten records at x = 0, 10, 20, ... 90.
    for (int i = 0; i < 10; ++i)
        records.append(10.0 * i, {});
    const DataChartRecords::Range all = records.visibleRange(0, 90);
    // j = 9 - (90 - t) x 9 / 90, rounded: t = 44 gives 9 - 4.6 -> 4; t = 46 gives 9 - 4.4 -> 5.
    EXPECT_EQ(interpolateCursorIndex(records, all, 44.0).index, 4u);
    EXPECT_EQ(interpolateCursorIndex(records, all, 46.0).index, 5u);
    EXPECT_EQ(interpolateCursorIndex(records, all, 46.0).kind, CursorIndex::Inside);
    // Halves go to the even neighbour: t = 25 gives 9 - 6.5, and 6.5 rounds to 6.
    EXPECT_EQ(interpolateCursorIndex(records, all, 25.0).index, 3u);
    EXPECT_EQ(interpolateCursorIndex(records, all, 0.0).kind, CursorIndex::AtOrOutsideEnds);
    EXPECT_EQ(interpolateCursorIndex(records, all, 90.0).kind, CursorIndex::AtOrOutsideEnds);
    // Near an end the index lands on the visible end itself: not strictly inside.
    EXPECT_EQ(interpolateCursorIndex(records, all, 3.0).kind, CursorIndex::OutsideVisible);
    EXPECT_EQ(interpolateCursorIndex(records, records.visibleRange(40, 40), 41.0).kind,
              CursorIndex::Degenerate);
}

TEST(CursorText, ValueAndLayerRules)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},           {0.0005, "5.00E-4"},  {0.001, "1.00E-3"},      {-2.4, "-2"},
        {150000.4, "150000"}, {12.34567, "12.346"}, {100000.0, "100000.000"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(cursorValueText(v), text) << v;
    EXPECT_EQ(cursorLayerText(0.0), " ");
    EXPECT_EQ(cursorLayerText(12.0), "12");
}

TEST(YScale, EditsKeepMaxAboveMinAndChooseTheirNotation)
{
    YScaleEdits e{100.0, 90.0, false};
    // A maximum of 80 under a minimum of 90 returns to its entry value.
    e = changeYMax(e, 80.0, 100.0);
    EXPECT_EQ(e.max, 100.0);
    EXPECT_TRUE(e.scientific); // not above 100
    e = changeYMax(e, 150.0, 100.0);
    EXPECT_FALSE(e.scientific);
    e = YScaleEdits{100.0, 0.0, false};
    e = changeYMax(e, 50.0, 100.0);
    EXPECT_EQ(e.max, 50.0);
    EXPECT_TRUE(e.scientific);
    EXPECT_EQ(yScaleText(50.0, e.scientific), "5.00E+01");
    e = changeYMin(e, 60.0, 0.0);
    EXPECT_EQ(e.min, 0.0);
    EXPECT_FALSE(e.scientific); // maximum above 0.01
    e = changeYMin(YScaleEdits{0.005, 0.0, false}, 0.001, 0.0);
    EXPECT_EQ(e.min, 0.001);
    EXPECT_TRUE(e.scientific);
}

TEST(ScrollAxis, MovesByATenthOfTheSpan)
{
    EXPECT_EQ(scrollAxis({0.0, 100.0}, 1).min, 10.0);
    EXPECT_EQ(scrollAxis({0.0, 100.0}, -1).max, 90.0);
}

} // namespace
