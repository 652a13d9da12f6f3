/*
 * Checks the geometry and selection rules behind the monitor plot: label rectangles, zoom and
 * scroll windows, range marks, the order of the setup pages and the image frame. For the plot
 * tests, runOf builds a run sheet, monitorPlotLayers turns it into layer records and withCurves
 * fills in the curve extents that placement depends on. MonitorPlotLabels keeps results between
 * calls, such as the selected label's rectangle and a pending fit, so the tests that place labels
 * create their own object.
 */
#include "monitor/model/charts/MonitorPlotLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A run of `n` layers, 100 nm scaled thickness each, one chip starting on rows 1 and 4, start
// signals "R=10", "R=20", ...
MonitorProcessModel runOf(int n)
{
    MonitorProcessModel p = newMonitorProcessModel();
    applyMonitorLayout(p, n);
    RunSheetModel& m = p.runSheet;
    m.F1Book1.setText(ParamRow::LayerCount, BasicCol::ParameterValue, std::to_string(n));
    m.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "Yes");
    for (int r = 1; r <= n; ++r) {
        m.F1Book1.setText(r, BasicCol::ScaledOMThickness, "100");
        m.F1Book1.setText(r, BasicCol::MonitorWavelength, "550");
        // Row 5, for example, gets "R=50", which has to be read back as the number 50.
        m.F1Book1.setText(r, BasicCol::SignalStart, "R=" + std::to_string(10 * r));
        m.F1Book2.setText(r, ChipCol::LambdaMin, "400");
    }
    m.F1Book2.setText(1, ChipCol::Chip, "Chip 1");
    // Rows 1 to 3 belong to the first chip and rows from 4 on to the second. In a run of three
    // layers this row lies below the last layer.
    m.F1Book2.setText(4, ChipCol::Chip, "Chip 2");
    p.RunLayerCount = n;
    p.TotalScaledOMThickness = 100.0 * n;
    return p;
}

// The layers with curves over their whole thickness and signals from 10 to 60 %.
std::vector<LayerCurveInfo> withCurves(const MonitorProcessModel& p, std::initializer_list<int> rows)
{
    // Rows count from 1 but the vector from 0. Row 5 gets a curve from 400 to 500 nm; rows not
    // listed are left without curve data from here.
    std::vector<LayerCurveInfo> layers = monitorPlotLayers(p);
    for (int r : rows) {
        LayerCurveInfo& l = layers[static_cast<std::size_t>(r - 1)];
        l.hasPoints = true;
        l.firstX = l.startNm;
        l.lastX = l.startNm + l.thicknessNm;
        l.minY = 10.0;
        l.maxY = 60.0;
    }
    return layers;
}

// Writes the marker column as one character per layer, the same notation as the before and after
// strings of the click cases.
std::string marks(const RunSheetModel& m)
{
    std::string s;
    for (int r = 1; r <= m.layerCount(); ++r)
        s += m.F1Book1.text(r, BasicCol::RangeMarker) == "*" ? '*' : '.';
    return s;
}

} // namespace

TEST(MonitorPlotLayout, LabelSizeFollowsTheLabelledLayerCount)
{
    // A single label takes 1/15 of both spans, 150 / 15 = 10. With ten labels the divisors have
    // grown to about 33.95 for the width and 53.8 for the height, so labels shrink as more are
    // shown.
    const MarkerSize one = monitorLabelSize(150.0, 150.0, 1);
    EXPECT_DOUBLE_EQ(one.width, 10.0);
    EXPECT_DOUBLE_EQ(one.height, 10.0);
    const MarkerSize ten = monitorLabelSize(3395.0, 5380.0, 10);
    EXPECT_NEAR(ten.width, 100.0, 0.05);
    EXPECT_NEAR(ten.height, 100.0, 0.05);
}

TEST(MonitorPlotLayout, LayersCarryStartChipAndStartSignal)
{
    const std::vector<LayerCurveInfo> layers = monitorPlotLayers(runOf(5));
    ASSERT_EQ(layers.size(), 5u);
    // Two layers of 100 nm come before the third, so it starts at 200 nm. The fifth is past row 4
    // and therefore on the second chip.
    EXPECT_DOUBLE_EQ(layers[2].startNm, 200.0);
    EXPECT_EQ(layers[2].chipNumber, 1);
    EXPECT_EQ(layers[4].chipNumber, 2);
    EXPECT_DOUBLE_EQ(layers[4].startSignal, 50.0);
}

TEST(MonitorPlotLayout, RangeLabelsArePlacedForEveryCurveAndShownInTheRange)
{
    const MonitorProcessModel p = runOf(6);
    // Rows 4 and 6 have no curve and get no label, which is why the fourth label belongs to row 5.
    const auto layers = withCurves(p, {1, 2, 3, 5});
    MonitorPlotLabels labels;
    const MonitorLabelUpdate u = labels.labelLayerCurves(layers, 2, 3, {0, 600}, {0, 100}, true);
    ASSERT_EQ(u.labels.size(), 4u);
    // The size follows the two layers in the range 2 to 3, although four labels are placed.
    const MarkerSize size = monitorLabelSize(600, 100, 2);
    EXPECT_EQ(u.labels[3].row, 5);
    EXPECT_EQ(u.labels[3].text, "C2 L5");
    // The rectangle starts where the curve does, at 400 nm and the start signal of 50.
    EXPECT_DOUBLE_EQ(u.labels[3].rect.x0, 400.0);
    EXPECT_DOUBLE_EQ(u.labels[3].rect.x1, 400.0 + size.width);
    EXPECT_DOUBLE_EQ(u.labels[3].rect.y0, 50.0);
    EXPECT_DOUBLE_EQ(u.labels[3].rect.y1, 50.0 + size.height);
    EXPECT_EQ(u.shown, (std::vector<int>{2, 3}));
    EXPECT_DOUBLE_EQ(u.leftIncrement, 10.0);
    EXPECT_TRUE(labels.fitPending);

    // Labelling off: placed, none shown.
    EXPECT_TRUE(labels.labelLayerCurves(layers, 2, 3, {0, 600}, {0, 100}, false).shown.empty());
}

TEST(MonitorPlotLayout, GridPlacementSizesFromTheSelectedLayer)
{
    const MonitorProcessModel p = runOf(4);
    auto layers = withCurves(p, {2, 3});
    layers[2].minY = 30.0; // the selected layer spans 30 .. 60
    MonitorPlotLabels labels;
    const MonitorLabelUpdate u = labels.placeLayerLabels(layers, true, 3, 3, 3, {0, 400}, {0, 100}, true);
    // A tenth of the selected layer's signal span, 60 - 30 = 30. Its label height is a fifteenth
    // of the same span, 2.0, and its width a fifteenth of the 100 nm thickness.
    EXPECT_DOUBLE_EQ(u.leftIncrement, 3.0);
    ASSERT_EQ(u.labels.size(), 2u);
    EXPECT_EQ(u.labels[0].row, 2); // placed, hidden, at all curves' span / 15
    EXPECT_DOUBLE_EQ(u.labels[0].rect.y1 - u.labels[0].rect.y0, 50.0 / 15.0);
    EXPECT_EQ(u.labels[1].row, 3);
    EXPECT_NEAR(u.labels[1].rect.x1 - u.labels[1].rect.x0, 100.0 / 15.0, 1e-9);
    EXPECT_DOUBLE_EQ(u.labels[1].rect.y1 - u.labels[1].rect.y0, 2.0);
    EXPECT_EQ(u.shown, (std::vector<int>{3}));
    EXPECT_DOUBLE_EQ(labels.selectedRect.x0, 200.0);
}

TEST(MonitorPlotLayout, FitShrinksToTheViewAndScalesByTheKeptSpan)
{
    const MonitorProcessModel p = runOf(3);
    const auto layers = withCurves(p, {1, 2, 3});
    MonitorPlotLabels labels;
    // Set by hand in place of an earlier labelling. The height allowed by the view, 10, is below
    // the kept 20 and is scaled by 50 / 200 to 2.5.
    labels.kept = {200.0, 50.0, 20.0};
    const MonitorLabelUpdate u = labels.fitLayerLabels(layers, 2, {0, 180}, {0, 150});
    ASSERT_EQ(u.labels.size(), 3u);
    EXPECT_DOUBLE_EQ(u.labels[0].rect.x1 - u.labels[0].rect.x0, 20.0);       // 180 / 9
    EXPECT_DOUBLE_EQ(u.labels[0].rect.y1 - u.labels[0].rect.y0, 50.0 * 10.0 / 200.0); // min(20, 10) scaled
    // The fit gives new rectangles but names no labels to show.
    EXPECT_TRUE(u.shown.empty());
    EXPECT_DOUBLE_EQ(labels.selectedRect.x0, 100.0);
}

TEST(MonitorPlotLayout, ZoomShowsExactlyTheRangesCurves)
{
    const MonitorProcessModel p = runOf(10);
    const auto layers = withCurves(p, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::optional<AxisRange> zoom = layerZoomRange(layers, 3, 7);
    ASSERT_TRUE(zoom);
    // From the start of layer 3 to the end of layer 7, 200 to 700 nm. A reversed range gives no
    // zoom.
    EXPECT_DOUBLE_EQ(zoom->min, 200.0);
    EXPECT_DOUBLE_EQ(zoom->max, 700.0);
    EXPECT_FALSE(layerZoomRange(layers, 7, 3));
    EXPECT_FALSE(layerZoomRange(withCurves(p, {1}), 3, 7)); // nothing computed in the range
    // Scrolling keeps the zoomed span.
    const std::optional<AxisRange> scrolled = scrolledWindow(*zoom, 1000.0, 900.0, 50);
    ASSERT_TRUE(scrolled);
    // The window may move along the run but must stay 500 nm wide.
    EXPECT_DOUBLE_EQ(scrolled->span(), zoom->span());
    EXPECT_FALSE(scrolledWindow({0, 1000}, 1000.0, 900.0, 50)); // the whole run shown
}

TEST(MonitorPlotLayout, RangeMarkClicks)
{
    struct Case
    {
        const char* before;
        int row;
        const char* after;
        std::optional<LayerRange> range;
    };
    // With two marks, a click elsewhere keeps the nearer one and drops the other: marks 1 and 8
    // with a click on 3 leave 1 and 3. A click on one of two marks leaves that one alone as a
    // range of a single layer. With one mark, a click on another row adds the second end, in
    // either direction, and a click on the mark itself changes nothing.
    const Case cases[] = {
        {"*......*..", 3, "*.*.......", LayerRange{1, 3}},
        {"*.*.......", 10, "..*......*", LayerRange{3, 10}},
        {"..*....*..", 1, "*.*.......", LayerRange{1, 3}},
        {"..*....*..", 3, "..*.......", LayerRange{3, 3}},
        {"..*....*..", 8, ".......*..", LayerRange{8, 8}},
        {"....*.....", 2, ".*..*.....", LayerRange{2, 5}},
        {"....*.....", 5, "....*.....", std::nullopt},
        {"..........", 4, "...*......", LayerRange{4, 4}},
        {"*......*..", 11, "*......*..", std::nullopt}, // below the layer count
    };
    for (const Case& c : cases) {
        // The click edits the sheet, so the cases must not share a run.
        MonitorProcessModel p = runOf(10);
        for (int r = 1; r <= 10; ++r)
            if (c.before[r - 1] == '*')
                p.runSheet.F1Book1.setText(r, BasicCol::RangeMarker, "*");
        EXPECT_EQ(clickRangeMark(p.runSheet, c.row), c.range) << c.before << " row " << c.row;
        EXPECT_EQ(marks(p.runSheet), c.after) << c.before << " row " << c.row;
    }
}

TEST(MonitorPlotLayout, LayerPlottableNeedsWavelengthChipAndThickness)
{
    // The three rows lack one requirement each: wavelength, chip range and thickness. A thickness
    // of 0 counts as none.
    MonitorProcessModel p = runOf(3);
    p.runSheet.F1Book1.clearCell(1, BasicCol::MonitorWavelength);
    p.runSheet.F1Book2.clearCell(2, ChipCol::LambdaMin);
    p.runSheet.F1Book1.setText(3, BasicCol::ScaledOMThickness, "0");
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(layerPlottable(p.runSheet, r)) << r;
    EXPECT_TRUE(layerPlottable(runOf(3).runSheet, 2));
}

TEST(MonitorPlotLayout, SetupPagesFollowOpticalMonitoringAndCoDeposition)
{
    RunSheetModel m = runOf(3).runSheet;
    EXPECT_EQ(setupPagesInUse(m), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(adjacentSetupPage(m, 4, true), std::nullopt); // no co-deposition
    EXPECT_EQ(adjacentSetupPage(m, 0, false), std::nullopt);
    m.CoDep2Used = true;
    EXPECT_EQ(adjacentSetupPage(m, 4, true), 5);
    EXPECT_EQ(adjacentSetupPage(m, 5, true), std::nullopt);
    m.CoDep3Used = true;
    EXPECT_EQ(adjacentSetupPage(m, 5, true), 6);
    m.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "No");
    // Without optical monitoring pages 0 to 2 drop out, so 3 becomes the first page and has none
    // before it. An empty setting, checked last, is neither "Yes" nor "No" and leaves no pages at
    // all.
    EXPECT_EQ(setupPagesInUse(m), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(adjacentSetupPage(m, 4, false), 3);
    EXPECT_EQ(adjacentSetupPage(m, 3, false), std::nullopt);
    m.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, "");
    EXPECT_TRUE(setupPagesInUse(m).empty());
}

TEST(MonitorPlotLayout, ImageFrameKeepsCentreAndHeight)
{
    // The height stays 566 and the width follows the image's proportions, 283 for 1000 x 2000, but
    // stops at 849: 3000 x 1000 would need 1698. The left edge moves to hold the centre, as in 285
    // + 283 / 2 = 426.5. A zero side gives the empty frame.
    EXPECT_EQ(fitImageFrame(3000, 1000), (ImageFrame{2, 14, 849, 566}));
    EXPECT_EQ(fitImageFrame(1000, 1000), (ImageFrame{144, 14, 566, 566}));
    EXPECT_EQ(fitImageFrame(1000, 2000), (ImageFrame{285, 14, 283, 566}));
    EXPECT_EQ(fitImageFrame(0, 10), kEmptyImageFrame);
}

TEST(MonitorPlotLayout, ImageNamesArePlainFileNames)
{
    // Blanks at the ends are trimmed and inner ones kept. Path separators, "..", a colon, a
    // wildcard and blank names are refused, with a reason written to the error text.
    EXPECT_EQ(imageFileName("Chamber 2"), "Chamber 2.jpeg");
    EXPECT_EQ(imageFileName(" 12 "), "12.jpeg");
    for (const char* bad : {"", "  ", "../x", "a/b", "a\\b", "..", "c:x", "a*"}) {
        std::string error;
        EXPECT_FALSE(imageFileName(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}
