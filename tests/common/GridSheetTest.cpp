/*
 * These tests cover a sheet of cells addressed by row and column, and the number formatting and
 * parsing used with it. A number cell keeps its full double, and its format only shapes the text
 * it shows. Typed entries are sorted into numbers and text, and styles are stored apart from
 * values, so they outlive a cleared value. The format and parse tables fix the rounding, sign and
 * grouping rules.
 */
#include "common/GridSheet.h"
#include "common/NumberFormat.h"

#include <gtest/gtest.h>

TEST(GridSheet, NumberCellsKeepTheirDoubleAndShowTheirFormat)
{
    GridSheet s;
    s.setNumber(2, 3, 0.1 + 0.2);
    // The exact comparison is intended: 0.1 + 0.2 is not exactly 0.3 in binary, and the sheet must
    // return the stored sum while showing "0.3".
    EXPECT_EQ(s.number(2, 3), 0.1 + 0.2);
    EXPECT_EQ(s.text(2, 3), "0.3");
    // The range is first row, first column, last row, last column. It reaches down to row 10, yet
    // maxRow stays 2 below, because a format does not make a cell count as used.
    s.setNumberFormat({1, 3, 10, 3}, "0.00000");
    EXPECT_EQ(s.text(2, 3), "0.30000");
    EXPECT_EQ(s.maxRow(), 2);
    EXPECT_EQ(s.maxCol(), 3);
    // An entry is treated like typed input: blanks around a number are ignored and the cell
    // becomes numeric.
    s.setEntry(4, 1, " 12.5 ");
    EXPECT_TRUE(s.isNumber(4, 1));
    s.setEntry(5, 1, "SiO2");
    EXPECT_FALSE(s.isNumber(5, 1));
    // Asking a text cell for its number gives 0, so isNumber is needed to tell it from a real
    // zero.
    EXPECT_EQ(s.number(5, 1), 0.0);
    EXPECT_TRUE(s.isEmpty(9, 9));
}

TEST(GridSheet, InsertAndDeleteRowsShiftCells)
{
    GridSheet s;
    s.setText(1, 1, "a");
    s.setText(2, 1, "b");
    // Inserts one row before row 2, which moves "b" from row 2 to row 3.
    s.insertRows(2, 1);
    EXPECT_EQ(s.text(3, 1), "b");
    EXPECT_TRUE(s.isEmpty(2, 1));
    // The arguments are first row and count: rows 1 and 2 go, and "b" moves from row 3 to row 1.
    s.deleteRows(1, 2);
    EXPECT_EQ(s.text(1, 1), "b");
}

TEST(GridSheet, CellStylesMoveWithRowsAndSurviveClearingTheValue)
{
    GridSheet s(10, 5);
    const GridSheet::CellStyle red{true, 0xFF0000, true, 48};
    s.setText(2, 3, "--");
    s.setCellStyle(2, 3, red);
    s.insertRows(1, 1);
    EXPECT_EQ(s.cellStyle(3, 3), red);
    EXPECT_EQ(s.cellStyle(2, 3), GridSheet::CellStyle{});
    // Clearing one cell removes its value and keeps its style, while clear() below drops the
    // styles as well.
    s.clearCell(3, 3);
    EXPECT_TRUE(s.isEmpty(3, 3));
    EXPECT_EQ(s.cellStyle(3, 3), red);
    s.clear();
    EXPECT_EQ(s.cellStyle(3, 3), GridSheet::CellStyle{});
    // Row 99 lies outside this 10 by 5 sheet; reading it gives the default style rather than an
    // error.
    EXPECT_EQ(s.cellStyle(99, 99), GridSheet::CellStyle{});
}

TEST(NumberFormat, Patterns)
{
    struct Case
    {
        double v;
        const char* pattern;
        const char* text;
    };
    // Halves round away from zero: 2.5 gives 3 and -0.125 gives -0.13. The values 0.125 and 0.375
    // are exact in binary, so they are true halves. A negative number that rounds to zero loses
    // its minus sign.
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
    EXPECT_EQ(formatNumber(-0.000001, "0.00000"), "0.00000");
    EXPECT_EQ(formatNumber(-0.0, "0.00E+00"), "0.00E+00");
}

TEST(NumberFormat, ParsesOnlyWholeFiniteNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Commas count only as thousands separators in complete groups of three, so "1,234.5" is read
    // but "1,5" is refused instead of being taken as 15 or 1.5. Unlike in the CSV import, blanks
    // after the number are accepted.
    const Case cases[] = {{"1e3", true, 1000.0},
                          {" 2.5 ", true, 2.5},
                          {"-.5", true, -0.5},
                          {"+7.", true, 7.0},
                          {"1,234.5", true, 1234.5},
                          {"-12,345,678", true, -12345678.0},
                          {"1.5E-2", true, 0.015},
                          {"1,5", false, 0},
                          {"1,2", false, 0},
                          {"12,34", false, 0},
                          {"1234,567", false, 0},
                          {",123", false, 0},
                          {"1.234,5", false, 0},
                          {"1.2.3", false, 0},
                          {"", false, 0},
                          {"   ", false, 0},
                          {"nan", false, 0},
                          {"inf", false, 0},
                          {"-Infinity", false, 0},
                          {"0x1A", false, 0},
                          {"1e400", false, 0},
                          {"1e", false, 0},
                          {".", false, 0},
                          {"--1", false, 0},
                          {"abc", false, 0},
                          {"x", false, 0}};
    for (const auto& c : cases) {
        double v = -99.0;
        EXPECT_EQ(parseNumber(c.text, v), c.ok) << c.text;
        // A refused text must leave the variable at its preset -99.
        EXPECT_EQ(v, c.ok ? c.value : -99.0) << c.text;
    }
}

TEST(NumberFormat, WholeNumbersAreDigitsOnly)
{
    // Blanks, a plus sign, a decimal point and an exponent are refused even where the value would
    // be whole. The last text is refused because twenty nines exceed the range of long long.
    const char* refused[] = {
        "0x3", "0,3", "0.3e1", " 3 ", "3 ", "1,2", "", "-", "3.0", "+3", "99999999999999999999"};
    for (const char* text : refused) {
        long long v = -1;
        EXPECT_FALSE(parseWholeNumber(text, v)) << text;
        EXPECT_EQ(v, -1) << text;
    }
    long long v = 0;
    EXPECT_TRUE(parseWholeNumber("-42", v));
    EXPECT_EQ(v, -42);
    // Leading zeros do not switch to octal, which would give 12 for this text.
    EXPECT_TRUE(parseWholeNumber("0014", v));
    EXPECT_EQ(v, 14);
}
