/*
 * Checks how computed points reach the chart: which series and colour they get, where a phase
 * curve is broken, and what a whole phase sweep leaves behind. The first two tests set the engine
 * state by hand and add points through ResultSeries. The last one runs MainProgram, so sheet,
 * recorded points and stored curves can be compared.
 */
#include "performance/ResultSeries.h"

#include "performance/SpectralSweepPlot.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ResultSeries, SeriesIndexAndColourBySideAndPolarization)
{
    // The index is 30 * side + 10 * polarization + slot - 1, with side and polarization counted
    // from 0: 30 + 20 + 9 = 59.
    EXPECT_EQ(curveSeriesIndex(0, 0, 1), 0);
    EXPECT_EQ(curveSeriesIndex(1, 2, 10), 59);
    EXPECT_EQ(curveSeriesIndex(2, 2, 10), 89);
    auto st = std::make_unique<EngineState>();
    RecordingSink sink;
    st->PlotOverSlot = 3;
    st->CalcSide = 2;
    st->PointX = 500.0;
    sink.plot.PlotDbP = 12.0;
    st->PointBothSidesP = 7.0;
    for (int i = 0; i < 9; ++i)
        sink.plot.TraceColor[i] = 100 + i;
    // On side 2 one call yields two points: the side value in series 30 + 10 + 2 = 42 and the
    // both-sides value in 60 + 10 + 2 = 72. The colour index is 3 * side + polarization, hence 4
    // and 7.
    ResultSeries(*st, sink).AddPointP(1);
    ASSERT_EQ(sink.points.size(), 2u);
    EXPECT_EQ(sink.points[0].series, 42);
    EXPECT_EQ(sink.points[0].y, 12.0);
    EXPECT_EQ(sink.points[0].colour, 104u);
    EXPECT_EQ(sink.points[1].series, 72);
    EXPECT_EQ(sink.points[1].y, 7.0);
    EXPECT_EQ(sink.points[1].colour, 107u);
}

TEST(ResultSeries, PhaseWrapIsABreakOnlyAcross180)
{
    struct Case
    {
        int xAxisMode;
        std::vector<double> phases; // in the order handed over
        int breaks;
        double breakX, leave;
    };
    // The crossing is interpolated on the unwrapped phase. From 178 at x = 12 to -178, taken as
    // 182, the limit lies halfway, at 12.5. From -175 at x = 11 to 179, taken as -181, it lies 5/6
    // of the way. From 180 to -180 the unwrapped step is zero, and the break must fall on the
    // first x.
    const Case cases[] = {
        {0, {150, 170, 178, -178, -170}, 1, 12.5, 180},         // rising through +180
        {0, {-150, -175, 179, 170}, 1, 11.0 + 5.0 / 6.0, -180}, // falling through -180
        {0, {100, 120, 110, 90, 100}, 0, 0, 0},                 // a smooth maximum is no wrap
        {1, {180, -180, -170}, 1, 10.0, 180},                   // frequency sweep, first point is N
    };
    for (const Case& c : cases) {
        auto st = std::make_unique<EngineState>();
        st->PlotQuantity = 3;
        st->XAxisMode = c.xAxisMode;
        st->PlotOverSlot = 1;
        st->PointCount = static_cast<int>(c.phases.size());
        RecordingSink sink;
        sink.plot.PointColorS = 255;
        ResultSeries series(*st, sink);
        for (std::size_t i = 0; i < c.phases.size(); ++i) {
            // A frequency sweep hands over its points from PointCount down to 1, so point number 1
            // does not mark the start of its curve.
            const int point =
                c.xAxisMode == 1 ? st->PointCount - static_cast<int>(i) : static_cast<int>(i) + 1;
            st->PointX = 10.0 + static_cast<double>(i);
            sink.plot.PlotDbS = c.phases[i];
            series.AddPointS(point);
        }
        ASSERT_EQ(static_cast<int>(sink.breaks.size()), c.breaks);
        EXPECT_EQ(sink.points.size(), c.phases.size()); // every value plotted as it is
        for (std::size_t i = 0; i < c.phases.size(); ++i)
            EXPECT_EQ(sink.points[i].y, c.phases[i]);
        if (c.breaks) {
            EXPECT_NEAR(sink.breaks[0].x, c.breakX, 1e-12);
            EXPECT_EQ(sink.breaks[0].yLeave, c.leave);
            EXPECT_EQ(sink.breaks[0].yEnter, -c.leave);
        }
    }
}

TEST(ResultSeries, PhaseSweepWritesTheFirstSideOnly)
{
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = "AIR";
    st->SubstrateName = "GLASS";
    st->ExitMediumName = "AIR";
    st->SideCount = 2;
    st->PolarizationText = "SP";
    st->PointCount = 21;
    st->LambdaMinUm = 0.4;
    st->LambdaMaxUm = 0.8;
    st->DesignWavelengthUm = 0.55;
    st->DesignAOI = 30.0;
    st->PlotQuantity = 3;
    st->YAxisMode = 2;
    st->PlotOverSlot = 1;
    st->ThicknessUnit = 1;
    st->LayerCount[1] = 1;
    st->LayerMaterial[1][1] = "H";
    // At 30 degrees this layer's phase thickness changes by about 2067 degrees between 800 and 400
    // nm.
    st->LayerPhysicalThickness[1][1] = 2000.0;
    FakeMaterials mats;
    mats.add("AIR", 1.0);
    mats.add("GLASS", 1.52);
    mats.add("H", 2.35);
    RecordingSink sink;
    MainProgram(*st, sink, mats);
    for (int row = 1; row <= 21; ++row) {
        EXPECT_FALSE(sink.sheet.isEmpty(row, 3));
        EXPECT_TRUE(sink.sheet.isEmpty(row, 4));
        // The range is half open: 180 is allowed, -180 is not.
        EXPECT_GT(sink.sheet.number(row, 2), -180.0);
        EXPECT_LE(sink.sheet.number(row, 2), 180.0);
    }
    EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(0, 0, 1)).size(), 21u);
    EXPECT_EQ(sink.seriesPoints(curveSeriesIndex(1, 0, 1)).size(), 0u);
    EXPECT_FALSE(sink.breaks.empty()); // a thick layer wraps its phase
    // The stored curve keeps the computed phases.
    EXPECT_EQ(sink.plot.PlotCurveData[1][5], sink.sheet.number(5, 2));
}
