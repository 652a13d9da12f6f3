// Row moves of the layer grids, without a window.
#include "design/LayerRows.h"

#include "design/LayerGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Gives each layer its own fingerprint: layer 3 gets material "M3" and thickness 103.123456789, so
// after a move the checks can tell which original row a cell came from. Rows beyond count stay
// untouched.
GridSheet layers(int count)
{
    GridSheet grid(1000, 8);
    for (int i = 1; i <= count; ++i) {
        grid.setNumber(i, LayerColumns::Layer, i);
        grid.setText(i, LayerColumns::Material, "M" + std::to_string(i));
        grid.setNumber(i, LayerColumns::N, 1.5);
        grid.setNumber(i, LayerColumns::K, 0);
        grid.setNumber(i, LayerColumns::Phase, 90);
        // The long fraction shows whether a move keeps the stored number. A value rebuilt from
        // two-decimal text, such as 103.12, would fail the comparison in expectLayer.
        grid.setNumber(i, LayerColumns::Physical, 100.0 + i + 0.123456789);
        grid.setNumber(i, LayerColumns::FWOT, 0.25);
        grid.setText(i, LayerColumns::Optim, "Yes");
    }
    return grid;
}

// The layer with material "M<original>" sits in row, numbered row, its thickness carried along.
void expectLayer(const GridSheet& grid, int row, int original)
{
    // The helpers run in loops, so without the trace a failure would not say which row it belongs
    // to.
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(grid.number(row, LayerColumns::Layer), row);
    EXPECT_EQ(grid.text(row, LayerColumns::Material), "M" + std::to_string(original));
    EXPECT_DOUBLE_EQ(grid.number(row, LayerColumns::Physical), 100.0 + original + 0.123456789);
}

void expectEmpty(const GridSheet& grid, int row)
{
    for (int col = 1; col <= 8; ++col)
        EXPECT_TRUE(grid.isEmpty(row, col)) << "row " << row << " col " << col;
}

// Pastes rows from..to of source at row, as the window does through its scratch grid.
void paste(GridSheet& grid, const GridSheet& source, int from, int to, int row, bool secondSide)
{
    // The source rows are decoded into scratch at the same row numbers they will have in grid,
    // because placePastedRows takes one row range for both. A failed ASSERT_TRUE only leaves this
    // helper; the case's check still runs afterwards.
    GridSheet scratch(1000, 8);
    ASSERT_TRUE(decodeLayerRows(encodeLayerRows(source, from, to, "t"), "t", scratch, row));
    placePastedRows(grid, scratch, row, row + (to - from), secondSide);
}

} // namespace

TEST(LayerRowsTest, RowMoves)
{
    // One row move: run changes a fresh grid holding the given number of layers, and check
    // inspects the result.
    struct Case
    {
        const char* name;
        int layers;
        std::function<void(GridSheet&)> run;
        std::function<void(const GridSheet&)> check;
    };
    const Case cases[] = {
        {"insert 3 at row 4", 10, [](GridSheet& g) { EXPECT_TRUE(insertLayerRows(g, 4, 3)); },
         [](const GridSheet& g) {
             for (int r = 1; r <= 3; ++r)
                 expectLayer(g, r, r);
             for (int r = 4; r <= 6; ++r)
                 expectEmpty(g, r);
             // The former layers 4..10 now sit at 7..13 and are renumbered, so row 7 holds M4 and
             // row 13 holds M10.
             for (int r = 7; r <= 13; ++r)
                 expectLayer(g, r, r - 3);
             EXPECT_EQ(lastLayerRow(g), 13);
             // Row 13 held no layer before the insert, so its number format has to be there after
             // the move as well as its value.
             EXPECT_EQ(g.numberFormat(13, LayerColumns::Physical), "0.00");
         }},
        {"insert below the last layer", 10, [](GridSheet& g) { EXPECT_FALSE(insertLayerRows(g, 11, 3)); },
         [](const GridSheet& g) {
             // Row 11 is just past the last of ten layers: the insert returns false and must leave
             // all rows as they were.
             for (int r = 1; r <= 10; ++r)
                 expectLayer(g, r, r);
             expectEmpty(g, 11);
         }},
        {"delete rows 3..5", 10, [](GridSheet& g) { deleteLayerRows(g, 3, 5); },
         [](const GridSheet& g) {
             expectLayer(g, 2, 2);
             // Three rows go, so the rest move up by three: row 3 holds M6 and row 7 holds M10.
             // The vacated rows 8..10 must be cleared, or the last layers would appear twice.
             for (int r = 3; r <= 7; ++r)
                 expectLayer(g, r, r + 3);
             for (int r = 8; r <= 10; ++r)
                 expectEmpty(g, r);
             EXPECT_EQ(RecountLayers(g).count, 7);
         }},
        {"copy 2..4, paste at 10", 12, [](GridSheet& g) { paste(g, GridSheet(g), 2, 4, 10, false); },
         [](const GridSheet& g) {
             // The paste overwrites instead of inserting: rows 10..12 become copies of M2..M4, and
             // the count below stays 12, not 15.
             for (int r = 10; r <= 12; ++r)
                 expectLayer(g, r, r - 8);
             EXPECT_EQ(g.text(10, LayerColumns::Optim), "Yes");
             EXPECT_EQ(RecountLayers(g).count, 12);
         }},
        {"span 2 at row 998", 4, [](GridSheet& g) { paste(g, GridSheet(g), 1, 3, 998, false); },
         [](const GridSheet& g) {
             // The last pasted row is 998 + 2 = 1000, the bottom row of the grid.
             for (int r = 998; r <= 1000; ++r)
                 expectLayer(g, r, r - 997);
         }},
        {"second side: layers flagged No, rows below the last layer stay empty", 3,
         [](GridSheet& g) {
             // The copy must be taken before g is replaced by an empty grid, as it is the source
             // of the paste.
             const GridSheet source(g);
             g = GridSheet(1000, 8);
             paste(g, source, 2, 5, 1, true);
         },
         [](const GridSheet& g) {
             // Of the copied rows 2..5 only 2 and 3 hold layers. They land in rows 1 and 2, and
             // rows 3 and 4 must not turn into layers.
             expectLayer(g, 1, 2);
             expectLayer(g, 2, 3);
             EXPECT_EQ(g.text(1, LayerColumns::Optim), "No");
             EXPECT_EQ(g.text(2, LayerColumns::Optim), "No");
             expectEmpty(g, 3);
             expectEmpty(g, 4);
             EXPECT_EQ(RecountLayers(g).count, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridSheet grid = layers(c.layers);
        c.run(grid);
        c.check(grid);
    }
    // The second argument is the last row minus the first, not a row count: 998 + 2 reaches row
    // 1000, while 999 + 2 would need row 1001.
    EXPECT_TRUE(pasteFits(998, 2));
    EXPECT_FALSE(pasteFits(999, 2));
}

TEST(LayerRowsTest, ClipboardRowsKeepFullPrecisionAndRefuseOtherData)
{
    GridSheet source = layers(2);
    source.setNumber(1, LayerColumns::Physical, 123.456789012345);
    const QByteArray data = encodeLayerRows(source, 1, 2, "a");
    GridSheet target(1000, 8);
    EXPECT_FALSE(decodeLayerRows(data, "b", target, 1)); // another copy's token
    EXPECT_FALSE(decodeLayerRows("plain text", "a", target, 1));
    EXPECT_FALSE(decodeLayerRows(data.left(data.size() - 3), "a", target, 1)); // cut short
    // None of the three refused decodes may have left anything in the row they were aimed at.
    expectEmpty(target, 1);
    int rows = 0;
    ASSERT_TRUE(decodeLayerRows(data, "a", target, 5, &rows));
    EXPECT_EQ(rows, 2);
    // Compared exactly, not within a tolerance: the number must survive the clipboard unrounded.
    EXPECT_EQ(target.number(5, LayerColumns::Physical), 123.456789012345);
    EXPECT_TRUE(target.isNumber(5, LayerColumns::N));
    EXPECT_EQ(target.text(6, LayerColumns::Material), "M2");
}
