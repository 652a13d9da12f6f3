/*
 * Checks how usePlotLayoutStore ties a RunSheetWindowHost to the process-wide layout store. The
 * test writes values into the store and reads them back through the host's chartLayout,
 * pictureSize and chartLook callbacks, where false asks for the Plot and true for the Wide Plot.
 * Other tests in the process share that store, so its state is copied first and put back at the
 * end.
 */
#include "plant/RunSheetWindowHost.h"

#include "ui/PlotLayoutSettings.h"

#include <QChart>

#include <gtest/gtest.h>

#include <array>

namespace {

// The store's run-sheet items: the Plot reads the RunSheet context, the Wide Plot RunSheetWide,
// each value kept within its edit's range; the chart look is the store's current one.
TEST(RunSheetWindowHostTest, PlotLayoutStoreFeedsBothChartsByTheirOwnContext)
{
    PlotLayoutSettings& store = plotLayoutSettings();
    const PlotLayoutSettings saved = store;
    store.loaded = true; // nothing read from a settings file
    // Assigns the edit value directly, so 99 and -1 sit in the store out of range and the clamping
    // has to happen on the way to the host.
    const auto set = [&store](LayoutValue kind, LayoutContext context, int value) {
        store.item(kind, context).editValue = value;
    };
    set(LayoutValue::LeftMargin, LayoutContext::RunSheet, 2);
    set(LayoutValue::RightMargin, LayoutContext::RunSheet, 99); // edit range 4..8
    set(LayoutValue::LeftAxisFormat, LayoutContext::RunSheet, 3);
    set(LayoutValue::BottomAxisFormat, LayoutContext::RunSheet, 0);
    set(LayoutValue::LeftMargin, LayoutContext::RunSheetWide, 3);
    set(LayoutValue::RightMargin, LayoutContext::RunSheetWide, 2);
    set(LayoutValue::LeftAxisFormat, LayoutContext::RunSheetWide, 4);
    set(LayoutValue::BottomAxisFormat, LayoutContext::RunSheetWide, -1); // edit range 0..3
    store.pictureSize[static_cast<int>(LayoutContext::RunSheet)].width.editValue = 480;
    store.pictureSize[static_cast<int>(LayoutContext::RunSheet)].height.editValue = 300;
    store.pictureSize[static_cast<int>(LayoutContext::RunSheetWide)].width.editValue = 610;
    // A height of 0 counts as unset: the host answers 330 for it below, while the width of 610
    // passes unchanged.
    store.pictureSize[static_cast<int>(LayoutContext::RunSheetWide)].height.editValue = 0; // unset
    store.current.gradientVisible = false;
    store.current.color = 0x00FFFF; // yellow as 0x00BBGGRR

    RunSheetWindowHost host;
    usePlotLayoutStore(host);
    const RunSheetChartLayout plot = host.chartLayout(false);
    const RunSheetChartLayout wide = host.chartLayout(true);
    EXPECT_EQ((std::array{plot.leftMargin, plot.rightMargin, plot.leftAxisDecimals, plot.bottomAxisDecimals}),
              (std::array{2, 8, 3, 0}));
    EXPECT_EQ((std::array{wide.leftMargin, wide.rightMargin, wide.leftAxisDecimals, wide.bottomAxisDecimals}),
              (std::array{3, 2, 4, 0}));
    EXPECT_EQ(host.pictureSize(false), QSize(480, 300));
    EXPECT_EQ(host.pictureSize(true), QSize(610, 330));
    QChart chart;
    host.chartLook(&chart);
    EXPECT_EQ(chart.backgroundBrush().color(), QColor(255, 255, 0));

    // The checks above use EXPECT, which lets the test go on after a failure, so this restore is
    // still reached.
    store = saved;
}

} // namespace
