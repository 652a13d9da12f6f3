#include "common/GridSheet.h"
#include "common/NumberFormat.h"

#include <gtest/gtest.h>

TEST(GridSheet, NumberCellsKeepTheirDoubleAndShowTheirFormat)
{
    GridSheet s;
    s.setNumber(2, 3, 0.1 + 0.2);
    EXPECT_EQ(s.number(2, 3), 0.1 + 0.2);
    EXPECT_EQ(s.text(2, 3), "0.3");
    s.setNumberFormat({1, 3, 10, 3}, "0.00000");
    EXPECT_EQ(s.text(2, 3), "0.30000");
    EXPECT_EQ(s.maxRow(), 2);
    EXPECT_EQ(s.maxCol(), 3);
    s.setEntry(4, 1, " 12.5 ");
    EXPECT_TRUE(s.isNumber(4, 1));
    s.setEntry(5, 1, "SiO2");
    EXPECT_FALSE(s.isNumber(5, 1));
    EXPECT_EQ(s.number(5, 1), 0.0);
    EXPECT_TRUE(s.isEmpty(9, 9));
}

TEST(GridSheet, InsertAndDeleteRowsShiftCells)
{
    GridSheet s;
    s.setText(1, 1, "a");
    s.setText(2, 1, "b");
    s.insertRows(2, 1);
    EXPECT_EQ(s.text(3, 1), "b");
    EXPECT_TRUE(s.isEmpty(2, 1));
    s.deleteRows(1, 2);
    EXPECT_EQ(s.text(1, 1), "b");
}

TEST(NumberFormat, Patterns)
{
    struct Case
    {
        double v;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {{1234567.891, "#,##0.00", "1,234,567.89"},
                          {-0.0001, "0.00", "0.00"},
                          {2.4, "0", "2"},
                          {2.5, "0", "3"},
                          {0.125, "0.00", "0.13"},
                          {-0.125, "0.00", "-0.13"},
                          {0.375, "0.00", "0.38"},
                          {0.000123, "0.00E+00", "1.23E-04"},
                          {550, "", "550"},
                          {-1234.5, "#,##0.0", "-1,234.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.v, c.pattern), c.text) << c.pattern;
    double v = 0;
    EXPECT_FALSE(parseNumber("1.2.3", v));
    EXPECT_FALSE(parseNumber("", v));
    EXPECT_TRUE(parseNumber("1e3", v));
    EXPECT_EQ(v, 1000.0);
}
