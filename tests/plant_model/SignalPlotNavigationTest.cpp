#include "plant/model/SignalPlotNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Three layers of 100 nm: T = 300, the last layer starts at 200 nm.
constexpr double kTotal = 300.0;
constexpr double kLastStart = 200.0;

TEST(SignalPlotNavigation, ScrollingMovesAWindowOfTheSameWidthAndStopsBeforeTheLastLayer)
{
    const AxisRange view{0.0, 100.0};
    struct Case
    {
        int position;
        bool moves;
        double min;
    };
    for (const Case& c :
         {Case{0, true, 0.0}, Case{50, true, 100.0}, Case{99, true, 198.0}, Case{100, false, 0.0}}) {
        const auto moved = scrolledWindow(view, kTotal, kLastStart, c.position);
        ASSERT_EQ(moved.has_value(), c.moves) << c.position;
        if (c.moves) {
            EXPECT_DOUBLE_EQ(moved->min, c.min) << c.position;
            EXPECT_DOUBLE_EQ(moved->span(), 100.0) << c.position;
        }
    }
    // A window that already shows every layer has nothing to scroll (no negative start).
    EXPECT_FALSE(scrolledWindow({0.0, 300.0}, kTotal, kLastStart, 30));
    EXPECT_FALSE(scrolledWindow({-50.0, 350.0}, kTotal, kLastStart, 30));
    // One layer: its start is 0, so every position is refused.
    EXPECT_FALSE(scrolledWindow({0.0, 50.0}, 100.0, 0.0, 40));
}

TEST(SignalPlotNavigation, EnteringTheScrollBarPullsTheWindowIntoTheTotalThickness)
{
    struct Case
    {
        AxisRange view;
        AxisRange pulled;
        int position;
    };
    for (const Case& c : {Case{{250.0, 350.0}, {200.0, 300.0}, 100}, Case{{0.0, 300.0}, {0.0, 300.0}, 0},
                          Case{{-30.0, 70.0}, {0.0, 100.0}, 0}, Case{{100.0, 200.0}, {100.0, 200.0}, 50},
                          Case{{50.0, 250.0}, {50.0, 250.0}, 50}, Case{{-10.0, 400.0}, {0.0, 410.0}, 0}}) {
        const ScrollEntry entry = windowPulledIntoTotal(c.view, kTotal);
        EXPECT_DOUBLE_EQ(entry.view.min, c.pulled.min) << c.view.min;
        EXPECT_DOUBLE_EQ(entry.view.max, c.pulled.max) << c.view.min;
        EXPECT_EQ(entry.position, c.position) << c.view.min;
    }
}

TEST(SignalPlotNavigation, LabelSizesFollowTheLayerCount)
{
    const MarkerSize one = wideMarkerSize(190.0, 26.0, 1);
    EXPECT_DOUBLE_EQ(one.width, 190.0 / 19.0);
    EXPECT_DOUBLE_EQ(one.height, 26.0 / 13.0);
    const MarkerSize plot = plotMarkerSize(100.0, 50.0, 4);
    EXPECT_NEAR(plot.width, 100.0 / (std::pow(4.0, 1.3) + 6.0), 1e-12);
    EXPECT_NEAR(plot.height, 50.0 / (std::pow(4.0, 1.6) + 16.0), 1e-12);

    // After an axis change: capped by a seventh / seventeenth of the axes, the height scaled by
    // the drawn span against the kept one; nothing kept leaves it unscaled (no division by 0).
    const KeptMarkerSize kept{40.0, 30.0, 4.0};
    const MarkerSize narrow = rescaledPlotMarkerSize(kept, {0.0, 70.0}, {0.0, 34.0}, 20.0);
    EXPECT_DOUBLE_EQ(narrow.width, 10.0);
    EXPECT_DOUBLE_EQ(narrow.height, 1.0);
    const MarkerSize wide = rescaledPlotMarkerSize(kept, {0.0, 700.0}, {0.0, 340.0}, 40.0);
    EXPECT_DOUBLE_EQ(wide.width, 30.0);
    EXPECT_DOUBLE_EQ(wide.height, 4.0);
    const MarkerSize unkept = rescaledPlotMarkerSize({}, {0.0, 70.0}, {0.0, 34.0}, 20.0);
    EXPECT_DOUBLE_EQ(unkept.height, 0.0);
    EXPECT_TRUE(std::isfinite(unkept.height));
}

// Layers of 100 nm from `start` on; the curve of row i runs from y = 10 i to 10 i + 20.
std::vector<LayerCurveInfo> curves(const std::vector<bool>& withPoints)
{
    std::vector<LayerCurveInfo> layers;
    double start = 0.0;
    for (std::size_t i = 0; i < withPoints.size(); ++i) {
        LayerCurveInfo layer;
        layer.startNm = start;
        layer.thicknessNm = 100.0;
        layer.hasPoints = withPoints[i];
        layer.firstX = start;
        layer.lastX = start + 100.0;
        layer.minY = 10.0 * static_cast<double>(i + 1);
        layer.maxY = layer.minY + 20.0;
        layer.startSignal = layer.minY + 5.0;
        layer.chipNumber = i < 2 ? 1 : 2;
        layers.push_back(layer);
        start += 100.0;
    }
    return layers;
}

TEST(SignalPlotNavigation, ShowAllPointsSpansTheLayersWithPointsAndLabelsEachAtItsStart)
{
    // One labelled layer: the label is (s1 - s0)/19 wide and (ymax - ymin)/13 high.
    const WidePlotLayout single = showAllPointsLayout(curves({false, true, false}), true);
    ASSERT_TRUE(single.any);
    ASSERT_TRUE(single.bottom);
    EXPECT_DOUBLE_EQ(single.bottom->min, 100.0);
    EXPECT_DOUBLE_EQ(single.bottom->max, 200.0);
    EXPECT_DOUBLE_EQ(single.bottomIncrement, 10.0);
    EXPECT_DOUBLE_EQ(single.leftIncrement, 2.0);
    ASSERT_EQ(single.labels.size(), 1u);
    const PlacedLabel& label = single.labels.front();
    EXPECT_EQ(label.row, 2);
    EXPECT_EQ(label.text, "C1 L2");
    EXPECT_DOUBLE_EQ(label.rect.x0, 100.0);
    EXPECT_NEAR(label.rect.x1 - label.rect.x0, 100.0 / 19.0, 1e-12);
    EXPECT_DOUBLE_EQ(label.rect.y0, 25.0);
    EXPECT_NEAR(label.rect.y1 - label.rect.y0, 20.0 / 13.0, 1e-12);

    // Layers 1 and 4 with points: the axis covers 1..4, a label for each of the two only.
    const WidePlotLayout spread = showAllPointsLayout(curves({true, false, false, true}), true);
    EXPECT_DOUBLE_EQ(spread.bottom->min, 0.0);
    EXPECT_DOUBLE_EQ(spread.bottom->max, 400.0);
    ASSERT_EQ(spread.labels.size(), 2u);
    EXPECT_EQ(spread.labels[1].text, "C2 L4");
    EXPECT_DOUBLE_EQ(spread.labels[1].rect.x0, 300.0);
    EXPECT_NEAR(spread.labels[1].rect.x1 - spread.labels[1].rect.x0, 400.0 / (std::pow(4.0, 1.2) + 18.0),
                1e-12);

    // Labels off: the same axis, no labels; no layer with points: nothing at all.
    EXPECT_TRUE(showAllPointsLayout(curves({true, false, false, true}), false).labels.empty());
    EXPECT_FALSE(showAllPointsLayout(curves({false, false}), true).any);
}

TEST(SignalPlotNavigation, WidePlotLabelsFollowAZoomedAxisAndStayOnTheirLayers)
{
    // Zoomed to [50, 320]: layer 1 starts before the axis, layer 4 ends after it.
    const WidePlotLayout zoomed = rescaledWideLayout(curves({true, true, true, true}), {50.0, 320.0});
    EXPECT_EQ(zoomed.first, 2);
    EXPECT_EQ(zoomed.last, 3);
    EXPECT_DOUBLE_EQ(zoomed.bottomIncrement, 27.0);
    ASSERT_EQ(zoomed.labels.size(), 2u);
    EXPECT_DOUBLE_EQ(zoomed.labels[0].rect.x0, 100.0);
    EXPECT_DOUBLE_EQ(zoomed.labels[1].rect.x0, 200.0);
    EXPECT_NEAR(zoomed.labels[0].rect.x1 - 100.0, 270.0 / (std::pow(2.0, 1.2) + 18.0), 1e-12);
    // Signals of layers 2 and 3: 20 .. 50.
    EXPECT_DOUBLE_EQ(zoomed.leftIncrement, 3.0);
    EXPECT_NEAR(zoomed.labels[0].rect.y1 - zoomed.labels[0].rect.y0, 30.0 / (std::pow(2.0, 1.1) + 12.0),
                1e-12);

    // An axis inside one layer: F falls back to the last layer with points, no L fits: no labels.
    const WidePlotLayout inside = rescaledWideLayout(curves({true, true}), {120.0, 180.0});
    EXPECT_TRUE(inside.any);
    EXPECT_TRUE(inside.labels.empty());
}

} // namespace

namespace {

RunSheetModel tenLayers(const std::vector<int>& marks)
{
    RunSheetModel model = newRunSheetModel();
    model.F1Book1.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, 10);
    for (int row : marks)
        model.F1Book1.setText(row, BasicCol::RangeMarker, "*");
    return model;
}

std::vector<int> marksOf(const RunSheetModel& model)
{
    std::vector<int> rows;
    for (int r = 1; r <= model.F1Book1.maxRow(); ++r)
        if (model.F1Book1.text(r, BasicCol::RangeMarker) == "*")
            rows.push_back(r);
    return rows;
}

TEST(SignalPlotNavigation, StartAndEndStayInOrderAndMoveTheirMarks)
{
    EXPECT_EQ(correctedRangeStart(5, 3), 3);
    EXPECT_EQ(correctedRangeStart(2, 3), 2);
    EXPECT_EQ(correctedRangeEnd(5, 3), 5);
    EXPECT_EQ(correctedRangeEnd(5, 9), 9);

    struct Case
    {
        std::vector<int> marks;
        int row;
        bool start;
        std::vector<int> after;
    };
    for (const Case& c :
         {Case{{2, 8}, 6, false, {2, 6}}, Case{{2, 8}, 4, true, {4, 8}}, Case{{2, 8}, 9, true, {8, 9}},
          Case{{3}, 7, false, {3, 7}}, Case{{}, 5, true, {}}, Case{{2, 8}, 11, false, {2, 8}}}) {
        RunSheetModel model = tenLayers(c.marks);
        followRangeMarks(model, c.row, c.start);
        EXPECT_EQ(marksOf(model), c.after) << c.row << (c.start ? " start" : " end");
    }
}

} // namespace
