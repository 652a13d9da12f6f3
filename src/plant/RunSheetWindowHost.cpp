/*
 * Fills three of the host's callbacks with functions that read the shared plot layout store when
 * called instead of capturing its values; windowSize, materials and minimumQuarterWaves stay as
 * the caller left them.
 */
#include "plant/RunSheetWindowHost.h"

#include "ui/ChartPicture.h"
#include "ui/PlotChartLook.h"
#include "ui/PlotLayoutSettings.h"

void usePlotLayoutStore(RunSheetWindowHost& host)
{
    host.chartLayout = [](bool wide) {
        // Each of the three callbacks makes sure the store is loaded first, so the window may call
        // them in whatever order it likes.
        ensurePlotLayoutLoaded();
        const PlotLayoutSettings& store = plotLayoutSettings();
        const LayoutContext context = wide ? LayoutContext::RunSheetWide : LayoutContext::RunSheet;
        RunSheetChartLayout layout;
        layout.leftMargin = store.valueWithinRange(LayoutValue::LeftMargin, context);
        layout.rightMargin = store.valueWithinRange(LayoutValue::RightMargin, context);
        layout.leftAxisDecimals = store.valueWithinRange(LayoutValue::LeftAxisFormat, context);
        layout.bottomAxisDecimals = store.valueWithinRange(LayoutValue::BottomAxisFormat, context);
        return layout;
    };
    host.chartLook = [](QChart* chart) {
        ensurePlotLayoutLoaded();
        applyChartLookTo(chart, plotLayoutSettings().current);
    };
    host.pictureSize = [](bool wide) {
        ensurePlotLayoutLoaded();
        return layoutPictureSize(
            static_cast<int>(wide ? LayoutContext::RunSheetWide : LayoutContext::RunSheet));
    };
}
