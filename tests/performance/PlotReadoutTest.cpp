/*
 * Checks the plot read-out and the table export on grids built in memory, with no window involved.
 * The read-out tests follow one chain: style, polarization and side count decide which menu
 * choices are offered, a click selects one, the selection gives a curve number, and interpolation
 * turns a position into a value. The field read-out adds the layer around that position. The
 * export tests fill a table from a curve grid and a snapshot grid, then compare headers and cells.
 */
#include "performance/PlotExports.h"
#include "performance/PlotReadout.h"
#include "performance/PlotSeries.h"

#include "common/GridSheet.h"
#include "common/GridText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

GridSheet styleSheet(const std::string& polarization, int sides)
{
    GridSheet style(60, 1);
    SHOW_SERIES_INITIALIZE(style, polarization, sides);
    return style;
}

// Turns the flags into the numbers of the visible choices. Items 0 and 1 come before the choices,
// and 5, 9 and 13 lie between the groups 2-4, 6-8, 10-12 and 14-16.
std::vector<int> visibleChoices(const PopupFlags& visible)
{
    std::vector<int> out;
    for (int i = 2; i < kPopupItems; ++i)
        if (visible[i] && i != 5 && i != 9 && i != 13)
            out.push_back(i);
    return out;
}

} // namespace

TEST(PlotReadoutTest, ChoicesFollowPolarizationSidesAndStyle)
{
    GridSheet hiddenP = styleSheet("SP", 1);
    // The second show row governs P here, so of the S and P choices, items 3 and 4, only 3 is
    // left.
    hiddenP.setText(StyleRows::FirstShow + 1, 1, "No");
    GridSheet allShown(60, 1);
    for (int row = StyleRows::FirstShow; row <= StyleRows::kLastRow; ++row)
        allShown.setText(row, 1, "Yes");
    struct Case
    {
        GridSheet style;
        std::string polarization;
        int sides;
        bool crosshair;
        std::vector<int> expected;
    };
    // Each group runs mean, S, P. One side uses 2-4; two sides use the three later groups, of
    // which the initial style shows just 14-16. With P alone and all rows shown, the third item of
    // each group remains: 8, 12 and 16.
    const Case cases[] = {
        {hiddenP, "SP", 1, true, {3}},
        {styleSheet("SPA", 1), "SPA", 1, true, {2, 3, 4}},
        {styleSheet("A", 1), "A", 1, true, {2}},
        {styleSheet("SP", 1), "SP", 1, false, {}},
        {styleSheet("SPA", 2), "SPA", 2, true, {14, 15, 16}},
        {allShown, "SPA", 2, true, {6, 7, 8, 10, 11, 12, 14, 15, 16}},
        {allShown, "P", 2, true, {8, 12, 16}},
    };
    for (const Case& c : cases) {
        const PopupFlags visible = readoutChoiceVisibility(c.style, c.polarization, c.sides, c.crosshair);
        EXPECT_EQ(visibleChoices(visible), c.expected) << c.polarization << " " << c.sides;
        EXPECT_TRUE(visible[0]);
        EXPECT_FALSE(visible[1]);
        EXPECT_FALSE(visible[5]);
    }
}

// Choices exclude each other: a click on 4 clears 3, and a second click on 4 leaves no selection,
// for which the curve number is 0.
TEST(PlotReadoutTest, ChoiceClicksSelectAndASecondClickEndsTheReadout)
{
    PopupFlags checked{};
    checked[0] = true;
    toggleReadoutChoice(checked, 3);
    ReadoutSelection s = readoutSelection(checked, 1);
    EXPECT_EQ(s.side, 1);
    EXPECT_EQ(s.polarization, 'S');
    EXPECT_EQ(readoutCurve(s), 1);
    toggleReadoutChoice(checked, 4);
    EXPECT_FALSE(checked[3]);
    EXPECT_EQ(readoutSelection(checked, 1).polarization, 'P');
    toggleReadoutChoice(checked, 4);
    EXPECT_FALSE(readoutSelection(checked, 1).active());
    EXPECT_EQ(readoutCurve(readoutSelection(checked, 1)), 0);
    EXPECT_TRUE(checked[0]); // the cross-hair item is not a choice

    struct Case
    {
        int item;
        int side;
        char polarization;
        int curve;
    };
    // The menu order is mean, S, P, but curves are numbered S, P, mean: 1-3 for side 1, 4-6 for
    // side 2 and 7-9 for side 12. Item 12 is P of side 2, so 3 + 2 = 5; item 14 is the mean of
    // side 12, so 6 + 3 = 9.
    const Case twoSided[] = {{6, 1, 'A', 3},  {7, 1, 'S', 1},   {11, 2, 'S', 4},
                             {12, 2, 'P', 5}, {14, 12, 'A', 9}, {16, 12, 'P', 8}};
    for (const Case& c : twoSided) {
        PopupFlags flags{};
        toggleReadoutChoice(flags, c.item);
        const ReadoutSelection sel = readoutSelection(flags, 2);
        EXPECT_EQ(sel.side, c.side) << c.item;
        EXPECT_EQ(sel.polarization, c.polarization) << c.item;
        EXPECT_EQ(readoutCurve(sel), c.curve) << c.item;
    }
}

TEST(PlotReadoutTest, SpectralInterpolation)
{
    PointArray<double> xs{}, ys{}, down{};
    for (int i = 1; i <= 5; ++i) {
        xs[i] = 400.0 + 50.0 * (i - 1); // 400..600
        down[i] = 600.0 - 50.0 * (i - 1);
        // The slope differs in each interval, so reading from the wrong one gives a wrong value.
        // The points are 10, 40, 90, 160 and 250.
        ys[i] = 10.0 * i * i;
    }
    ys[6] = 1e9; // past the last point: never read
    struct Case
    {
        const PointArray<double>* x;
        double at;
        std::optional<double> expected;
    };
    // Both ends are included, and beyond them there is no value. At 425 the result is (10 + 40) /
    // 2 = 25, at 575 it is (160 + 250) / 2 = 205. On the falling axis 575 lies between the first
    // two points and gives 25.
    const Case cases[] = {
        {&xs, 400.0, 10.0},           {&xs, 399.99, std::nullopt}, {&xs, 600.01, std::nullopt},
        {&xs, 600.0, 250.0},          {&xs, 425.0, 25.0},          {&xs, 575.0, 205.0},
        {&down, 600.0, 10.0},         {&down, 400.0, 250.0},       {&down, 575.0, 25.0},
        {&down, 650.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = interpolateCurve(*c.x, ys, 5, c.at);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.at;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.at;
        }
    }
}

namespace {

// A field profile over -20..0 (input medium), two layers 0..100 and 100..150, substrate 150..170:
// four segments of 4 intervals each, points 1..17 shared at the boundaries.
struct FieldFixture
{
    GridSheet data{1002, 20};
    GridSheet snapshot{40, 12};
    PointArray<double> xs{}, ys{};
    int points = 0;

    FieldFixture()
    {
        const double bounds[] = {-20.0, 0.0, 100.0, 150.0, 170.0};
        const int layers[] = {-1, 1, 2, 3};
        int p = 0;
        for (int s = 0; s < 4; ++s) {
            // Only the first segment writes its starting point; for the others it is the end of
            // the segment before. The last point numbers are therefore 5, 9, 13 and 17.
            for (int k = s == 0 ? 0 : 1; k <= 4; ++k) {
                ++p;
                xs[p] = bounds[s] + (bounds[s + 1] - bounds[s]) * k / 4.0;
                ys[p] = xs[p] / 10.0;
            }
            // A row of the segment table holds start, end, last point number and layer number.
            // Layer -1 is the input medium; 3, one past the two layers, is the substrate.
            data.setNumber(s + 1, 11, bounds[s]);
            data.setNumber(s + 1, 12, bounds[s + 1]);
            data.setNumber(s + 1, 13, p);
            data.setNumber(s + 1, 14, layers[s]);
        }
        points = p;
        // Row 14 holds the layer count, and rows 1 and 2 hold name, index and thickness of the
        // layers. The outer media have their names in rows 27 and 28 and their indices in rows 30
        // and 31.
        snapshot.setNumber(14, 1, 2);
        snapshot.setText(1, 2, "Nb2O5");
        snapshot.setNumber(1, 3, 2.3);
        snapshot.setNumber(1, 5, 100.0);
        snapshot.setText(2, 2, "SiO2");
        snapshot.setNumber(2, 3, 1.46);
        snapshot.setNumber(2, 5, 50.0);
        snapshot.setText(27, 1, "AIR");
        snapshot.setNumber(30, 1, 1.0);
        snapshot.setText(28, 1, "GLASS");
        snapshot.setNumber(31, 1, 1.52);
    }
};

} // namespace

TEST(PlotReadoutTest, FieldReadoutNamesTheLayerUnderTheMouse)
{
    const FieldFixture f;
    struct Case
    {
        double x;
        const char* layer;
        const char* material;
        const char* index;
        const char* thickness;
    };
    // For an outer medium the thickness is the extent drawn for it: 170 - 150 = 20 for the
    // substrate and -20 for the input medium, left of zero. The end positions -20 and 170 still
    // belong to their segments.
    const Case cases[] = {
        {-10.0, "InM", "AIR", "1.0000", "-20.0"},  {50.0, "1", "Nb2O5", "2.3000", "100.0"},
        {125.0, "2", "SiO2", "1.4600", "50.0"},    {160.0, "Sub", "GLASS", "1.5200", "20.0"},
        {170.0, "Sub", "GLASS", "1.5200", "20.0"}, {-20.0, "InM", "AIR", "1.0000", "-20.0"},
    };
    for (const Case& c : cases) {
        const auto r = fieldReadout(f.data, f.snapshot, f.xs, f.ys, f.points, 4, c.x);
        ASSERT_TRUE(r.has_value()) << c.x;
        EXPECT_NEAR(r->value, c.x / 10.0, 1e-9) << c.x;
        EXPECT_EQ(r->layer, c.layer);
        EXPECT_EQ(r->material, c.material);
        EXPECT_EQ(r->index, c.index);
        EXPECT_EQ(r->thickness, c.thickness);
    }
    EXPECT_FALSE(fieldReadout(f.data, f.snapshot, f.xs, f.ys, f.points, 4, 170.5));
    EXPECT_FALSE(fieldReadout(f.data, f.snapshot, f.xs, f.ys, f.points, 4, -21.0));
    // A segment table that misses x ends the search at its last row and reads nothing.
    GridSheet gap = f.data;
    // Layer 1 now ends at 40 and the next segment starts at 100, so 60 lies in no segment although
    // the curve has points around it.
    gap.setNumber(2, 12, 40.0);
    EXPECT_FALSE(fieldReadout(gap, f.snapshot, f.xs, f.ys, f.points, 4, 60.0));
}

namespace {

// A snapshot with sides, quantity, x mode and y unit; curves of n points, column c of point j
// holding c + j / 1000 (x 400 + j).
struct TableFixture
{
    GridSheet curves{1002, 20};
    GridSheet snapshot{40, 12};
    GridSheet table{0, 10};

    TableFixture(int sides, int quantity, int xMode, int yUnit, int points)
    {
        snapshot.setNumber(13, 1, sides);
        snapshot.setNumber(17, 1, quantity);
        snapshot.setNumber(18, 1, xMode);
        snapshot.setNumber(19, 1, yUnit);
        for (int j = 1; j <= points; ++j) {
            curves.setNumber(j, 1, 400 + j);
            // All nine curve columns are filled whatever the case plots. A cell names its source:
            // 3.002 comes from column 3, point 2.
            for (int c = 2; c <= 10; ++c)
                curves.setNumber(j, c, c + j / 1000.0);
        }
    }
};

} // namespace

TEST(PlotExportsTest, TableLayoutsAndHeaders)
{
    {
        TableFixture f(1, 1, 0, 0, 3);
        const auto range = fillTabularData(f.curves, f.snapshot, "SP", 3, f.table);
        ASSERT_TRUE(range);
        EXPECT_EQ(gridRangeText(f.table, *range),
                  "Wavelength [nm]\tTransmittance S-Pol [%]\tTransmittance P-Pol [%]\r\n"
                  "401\t2.001\t3.001\r\n"
                  "402\t2.002\t3.002\r\n"
                  "403\t2.003\t3.003\r\n");
    }
    {
        // Nine curves and the x column make 10 columns; four points and the header make 5 rows. In
        // dB the sign is turned, so 2.001 becomes -2.001.
        TableFixture f(2, 0, 1, 1, 4);
        const auto range = fillTabularData(f.curves, f.snapshot, "SPA", 4, f.table);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->col2, 10);
        EXPECT_EQ(range->row2, 5);
        EXPECT_EQ(f.table.text(1, 1), "Frequency [THz]");
        const char* headers[] = {"FS S-Pol",  "FS P-Pol", "FS AV-Pol", "SS S-Pol", "SS P-Pol",
                                 "SS AV-Pol", "BS S-Pol", "BS P-Pol",  "BS AV-Pol"};
        for (int c = 2; c <= 10; ++c)
            EXPECT_EQ(f.table.text(1, c), std::string("Reflectance ") + headers[c - 2] + " [dB]");
        for (int j = 2; j <= 5; ++j)
            for (int c = 2; c <= 10; ++c)
                EXPECT_LE(f.table.number(j, c), 0.0);
        EXPECT_EQ(f.table.text(2, 2), "-2.001");
    }
    {
        // One polarization on two sides gives three curves, taken from the consecutive columns 2
        // to 4 and not from places reserved for the mean.
        TableFixture f(2, 2, 0, 0, 1);
        const auto range = fillTabularData(f.curves, f.snapshot, "A", 1, f.table);
        ASSERT_TRUE(range);
        EXPECT_EQ(gridRangeText(f.table, *range),
                  "Wavelength [nm]\tAbsorptance FS AV-Pol [%]\tAbsorptance SS AV-Pol [%]\t"
                  "Absorptance BS AV-Pol [%]\r\n401\t2.001\t3.001\t4.001\r\n");
    }
    {
        // Phase: no data headers, no unit, data all the same.
        TableFixture f(1, 3, 0, 2, 2);
        // The data column's header is empty but its tab stays, so the header row has as many
        // columns as the data.
        const auto range = fillTabularData(f.curves, f.snapshot, "S", 2, f.table);
        ASSERT_TRUE(range);
        EXPECT_EQ(gridRangeText(f.table, *range), "Wavelength [nm]\t\r\n401\t2.001\r\n402\t2.002\r\n");
    }
    {
        // Field profile: headed by distance and field, as its axes.
        TableFixture f(1, 5, 2, 3, 2);
        const auto range = fillTabularData(f.curves, f.snapshot, "SPA", 2, f.table);
        ASSERT_TRUE(range);
        EXPECT_EQ(gridRangeText(f.table, *range),
                  "Distance from Input Medium [nm]\tElectric Field S-Pol [V/m]\tElectric Field P-Pol [V/m]\t"
                  "Electric Field AV-Pol [V/m]\r\n401\t2.001\t3.001\t4.001\r\n402\t2.002\t3.002\t4.002\r\n");
    }
}

TEST(PlotExportsTest, RefusalsAndTheWindowsOwnPointCount)
{
    TableFixture f(1, 0, 0, 0, 501);
    EXPECT_FALSE(fillTabularData(f.curves, f.snapshot, "X", 501, f.table));
    f.snapshot.setNumber(13, 1, 3);
    EXPECT_FALSE(fillTabularData(f.curves, f.snapshot, "S", 501, f.table));
    f.snapshot.setNumber(13, 1, 1);
    // A longer earlier table is cleared: a 251-point copy has 252 rows and nothing below.
    ASSERT_TRUE(fillTabularData(f.curves, f.snapshot, "SPA", 501, f.table));
    const auto range = fillTabularData(f.curves, f.snapshot, "S", 251, f.table);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->row2, 252);
    EXPECT_EQ(range->col2, 2);
    EXPECT_TRUE(f.table.isEmpty(253, 1));
    // The longer table also had columns for P and the mean, so clearing has to reach sideways as
    // well as down.
    EXPECT_TRUE(f.table.isEmpty(2, 3));
    EXPECT_EQ(missingReportMessage("Design1"), "The Report ' Design1 ' does not exist. Operation skipped.");
}
