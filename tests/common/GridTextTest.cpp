/*
 * Checks that a range of cells is copied as shown, with tabs between columns and CR LF after each
 * row.
 */
#include "common/GridText.h"

#include <gtest/gtest.h>

TEST(GridTextTest, RangeAsTabSeparatedCellsAsShown)
{
    GridSheet sheet(10, 4);
    sheet.setNumber(1, 1, 1);
    sheet.setText(1, 2, "N15");
    sheet.setNumber(1, 3, 123.456789);
    sheet.setNumberFormat({1, 3, 2, 3}, "0.00");
    sheet.setText(2, 2, "x");
    EXPECT_EQ(gridRangeText(sheet, {1, 1, 2, 3}), "1\tN15\t123.46\r\n\tx\t\r\n");
}
