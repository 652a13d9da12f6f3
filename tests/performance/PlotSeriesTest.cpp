/*
 * Checks the rules that turn a style grid and the plot settings into what a chart shows: active
 * curves, legend, trace styles, title and axes. The style tests fill a GridSheet, change single
 * cells and read the result back through the functions under test. Cells are addressed by literal
 * rows in column 1, so these numbers must follow the sheet layout. The last test goes from a
 * stored data sheet back to the curve arrays.
 */
#include "performance/PlotSeries.h"

#include "performance/PlotColours.h"
#include "ui/PlotLayoutSettings.h"
#include "performance/PlotSnapshot.h"

#include "common/GridSheet.h"
#include "core/vurazo/DesignState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

PlotLayoutSettings layoutWithDefaults()
{
    PlotLayoutSettings layout;
    layout.TitleFontSpec = layout.DefaultTitleFont;
    for (int f = 0; f < 9; ++f) {
        layout.PlotDefaultLegendTitle[f] = "Trace " + std::to_string(f + 1);
        layout.PlotDefaultShowLegend[f] = true;
        layout.PlotDefaultTraceColor[f] = "clRed";
        layout.PlotDefaultTraceStyle[f] = f % 3;
        layout.PlotDefaultTraceWidth[f] = 2;
    }
    return layout;
}

std::set<int> activeIndices(const SeriesFlags& active)
{
    std::set<int> out;
    for (int i = 0; i < kTraceSeries; ++i)
        if (active[i])
            out.insert(i);
    return out;
}

TEST(PlotSeries, ShownSeriesFollowPolarizationSidesAndSlot)
{
    GridSheet sheet;
    fillStyleSheet(sheet, "Design1", layoutWithDefaults());

    // A series number is ten times the family plus the slot counted from 0. Families 0 to 2 with
    // three slots in use give 0-2, 10-12 and 20-22, yet the legend holds one entry per family,
    // three in all.
    SHOW_SERIES_INITIALIZE(sheet, "SPA", 1);
    SeriesFlags active = activeSeries(shownFamilies(sheet, "SPA", 1), 3);
    EXPECT_EQ(activeIndices(active), (std::set<int>{0, 1, 2, 10, 11, 12, 20, 21, 22}));
    const FamilyFlags legend = legendEntries(sheet, active);
    EXPECT_EQ(std::count(legend.begin(), legend.end(), true), 3);

    // Initialising again on the same sheet resets row 52, which the SPA call had set to Yes;
    // otherwise series 0 would appear next to 60.
    SHOW_SERIES_INITIALIZE(sheet, "S", 2);
    active = activeSeries(shownFamilies(sheet, "S", 2), 1);
    EXPECT_EQ(activeIndices(active), (std::set<int>{60}));
    // Rows 52 to 60 stand for families 0 to 8, so rows 52 and 55 switch on families 0 and 3, which
    // in slot 1 are series 0 and 30.
    sheet.setText(52, 1, "Yes");
    sheet.setText(55, 1, "Yes");
    active = activeSeries(shownFamilies(sheet, "S", 2), 1);
    EXPECT_EQ(activeIndices(active), (std::set<int>{0, 30, 60}));

    sheet.setText(StyleRows::FirstShowLegend + 6, 1, "No");
    EXPECT_FALSE(legendEntries(sheet, active)[6]);
}

TEST(PlotSeries, InitializeMarksTheRowsOfEachPolarization)
{
    struct Case
    {
        const char* text;
        int sides;
        std::set<int> yesRows;
    };
    // With two sides the defaults move to the both-sides rows 58 to 60 and the single-side rows
    // stay at No: SP marks 52 and 53 for one side, 58 and 59 for two.
    const Case cases[] = {{"A", 1, {54}},      {"S", 1, {52}},           {"P", 1, {53}},
                          {"SP", 1, {52, 53}}, {"SPA", 1, {52, 53, 54}}, {"A", 2, {60}},
                          {"SP", 2, {58, 59}}, {"SPA", 2, {58, 59, 60}}};
    for (const Case& c : cases) {
        GridSheet sheet;
        SHOW_SERIES_INITIALIZE(sheet, c.text, c.sides);
        for (int row = 52; row <= 60; ++row)
            EXPECT_EQ(sheet.text(row, 1), c.yesRows.count(row) ? "Yes" : "No")
                << c.text << c.sides << " row " << row;
    }
}

TEST(PlotSeries, StyleSheetGivesTraceStyles)
{
    GridSheet sheet;
    fillStyleSheet(sheet, "Design1", layoutWithDefaults());
    EXPECT_EQ(sheet.text(1, 1), "Yes");
    EXPECT_EQ(sheet.text(3, 1), "Design1");
    EXPECT_EQ(sheet.text(4, 1), "Yes");
    EXPECT_EQ(sheet.rowHeading(7), "Legend Ser-1");
    EXPECT_EQ(sheet.rowHeading(60), "Show Ser-81");
    EXPECT_EQ(chartTitleText(sheet), "                 Design1"); // 17 blanks

    sheet.setText(StyleRows::FirstColor + 1, 1, "clNavy");
    sheet.setText(StyleRows::FirstStyle + 2, 1, "dashed"); // not a style: keep
    sheet.setText(StyleRows::FirstColor + 3, 1, "no colour");
    // A colour cell that cannot be read falls back to the colour passed in for that trace, so
    // index 3 gets a recognisable value.
    std::array<ColorRef, 9> previous{};
    previous[3] = 0x123456;
    const auto styles = traceStyles(sheet, previous);
    EXPECT_EQ(styles[0].title, "Trace 1");
    EXPECT_EQ(styles[0].colour, 0x0000FFu);
    EXPECT_EQ(styles[1].colour, 0x800000u);
    EXPECT_EQ(styles[1].line, TraceLineStyle::Dash);
    EXPECT_EQ(styles[2].line, TraceLineStyle::Keep);
    EXPECT_EQ(styles[3].colour, 0x123456u);
    EXPECT_EQ(styles[4].width, 2);

    sheet.setText(1, 1, "No");
    sheet.setText(3, 1, "My title");
    EXPECT_EQ(chartTitleText(sheet), "                 My title");
}

TEST(PlotSeries, FontDescriptionsAndColourNames)
{
    FontSpec f = parseFontDescription("[DejaVu Sans], 12, [Bold|Underline], [clNavy]");
    EXPECT_EQ(f.name, "DejaVu Sans");
    EXPECT_EQ(f.size, 12);
    EXPECT_TRUE(f.bold && f.underline);
    EXPECT_FALSE(f.italic || f.strikeout);
    EXPECT_EQ(f.colour, 0x800000u);
    f = parseFontDescription("[Arial], 9, [], [$00FF0000]");
    EXPECT_FALSE(f.bold);
    EXPECT_EQ(f.colour, 0xFF0000u);

    EXPECT_EQ(colourName(0x0000FF), "clRed");
    EXPECT_EQ(colourName(0x123456), "$00123456");
    ColorRef c = 7;
    EXPECT_FALSE(colourFromName("reddish", c));
    EXPECT_EQ(c, 7u);
}

TEST(PlotSeries, AxisFormatsAndTitles)
{
    EXPECT_EQ(leftAxisFormat(0, 3), "#,##0.000");
    EXPECT_EQ(leftAxisFormat(3, 3), "0.00");
    EXPECT_EQ(bottomAxisFormat(5, 2), "0.0");
    EXPECT_EQ(bottomAxisFormat(1, 0), "#,##0.");
    // The comma becomes printf's apostrophe flag, and the digits after the point become the
    // precision: three for #,##0.000, none for #,##0.
    EXPECT_EQ(printfAxisFormat("#,##0.000"), "%'.3f");
    EXPECT_EQ(printfAxisFormat("0.00"), "%.2f");
    EXPECT_EQ(printfAxisFormat("#,##0."), "%'.0f");
    EXPECT_EQ(leftAxisTitle(1, 1, "x"), "Transmittance [- dB]");
    EXPECT_EQ(leftAxisTitle(4, 2, "x"), "Transmittance Phase [deg]");
    EXPECT_EQ(leftAxisTitle(0, 2, "previous"), "previous");
}

TEST(PlotSeries, DistanceAxisStartsInsideTheInputMedium)
{
    auto state = std::make_unique<DesignState>();
    DesignState& st = *state;
    st.DesignWavelength = 500;
    st.IncidentIndexAtDWL = 1.0;
    st.SubstrateIndexAtDWL = 1.5;
    st.EFieldFirstLayer = 2;
    st.EFieldLastLayer = 3;
    GridSheet snapshot;
    for (int i = 1; i <= 3; ++i)
        snapshot.setNumber(i, 5, 100.0 * i);
    st.EFieldInputMedium = 1;
    AxisSetting axis = distanceAxis(st, snapshot);
    // The input medium adds half a design wavelength in its index to the left of zero, 500 / (2 *
    // 1.0) = 250. The maximum is column 5 summed over layers 2 and 3, 200 + 300.
    EXPECT_DOUBLE_EQ(axis.minimum, -250.0);
    EXPECT_DOUBLE_EQ(axis.maximum, 500.0);
    st.EFieldInputMedium = 0;
    st.EFieldSubstrate = 1;
    axis = distanceAxis(st, snapshot);
    // Without the input medium the axis starts at 100, the value of the layer before the first one
    // shown. The end is 100 + 200 + 300 plus half a wavelength in the substrate, 500 / (2 * 1.5).
    EXPECT_DOUBLE_EQ(axis.minimum, 100.0);
    EXPECT_NEAR(axis.maximum, 600.0 + 500.0 / 3.0, 1e-12);
}

TEST(PlotSeries, ReloadPutsEachColumnBackInItsCurve)
{
    GridSheet data;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 7; ++c)
            data.setNumber(r, c, 10 * c + r);
    auto state = std::make_unique<DesignState>();
    PlotState plot;
    ReloadWindowCurves(data, "SP", 2, 3, *state, plot);
    // The index is the curve and the value its data column, 0 for a curve that stays zero. SP has
    // no mean columns, so curves 3, 6 and 9 are skipped and the columns close up: column 6 goes to
    // curve 7, where row 2 must read 62.
    const int expectedColumn[10] = {1, 2, 3, 0, 4, 5, 0, 6, 7, 0};
    for (int curve = 0; curve <= 9; ++curve)
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(plot.PlotCurveData[curve][r],
                      expectedColumn[curve] ? 10 * expectedColumn[curve] + r : 0.0)
                << "curve " << curve << " row " << r;
    EXPECT_EQ(state->PolarizationText, "SP");
    EXPECT_EQ(state->SideCount, 2);
}

} // namespace
