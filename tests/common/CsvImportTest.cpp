/*
 * These tests pin how CSV text becomes numbers, data rows and design layers. Text is split into
 * lines, then into fields, and fields are converted with a strict number rule that the two line
 * parsers build on. The parsers treat a bad line differently: the data parser skips it and counts
 * it, while the design parser stops, reports its number and returns no layers. Parsed rows are
 * then followed into their two outputs, the handover text and the rounded grid rows. The tests
 * share no state and need no files.
 */
#include "common/CsvImport.h"

#include <gtest/gtest.h>

#include <set>

TEST(CsvImportTest, NumberSyntaxIsStrict)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks are accepted before a number but not after it, so "  450.5" converts and "1.5 " does
    // not. One side of the decimal point may be empty, but "." alone has no digit. "1e999" is
    // refused because it overflows a double.
    const Case cases[] = {
        {"1e3", true, 1000.0},   {"-.5", true, -0.5}, {"+2.", true, 2.0},  {"  450.5", true, 450.5},
        {"1.5E-2", true, 0.015}, {"7", true, 7.0},    {"1.5 ", false, 0},  {"", false, 0},
        {" ", false, 0},         {".", false, 0},     {"1,5", false, 0},   {"1e", false, 0},
        {"1e+", false, 0},       {"nan", false, 0},   {"inf", false, 0},   {"0x10", false, 0},
        {"1e999", false, 0},     {"--1", false, 0},   {"1.2.3", false, 0}, {"1 000", false, 0},
    };
    for (const Case& c : cases) {
        // The preset -99 shows whether a refused text leaves the caller's variable untouched.
        double value = -99.0;
        EXPECT_EQ(parseCsvNumber(c.text, value), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, -99.0) << c.text;
    }
}

TEST(CsvImportTest, LinesAndFields)
{
    // CR LF counts as one break, and a lone CR or a lone LF also ends a line.
    EXPECT_EQ(splitCsvLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, which keeps line numbers right, but the final newline
    // does not add another empty line.
    EXPECT_EQ(splitCsvLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(splitCsvLines("").empty());
    EXPECT_EQ(splitCsvFields("\"1\",\"2\",\"3\""), (std::vector<std::string>{"1", "2", "3"}));
    // Quotes are stripped and do not protect a comma, so "a,b" in quotes still gives two fields.
    EXPECT_EQ(splitCsvFields("\"a,b\",c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitCsvFields("1,"), (std::vector<std::string>{"1", ""}));
}

TEST(CsvImportTest, DataLineRule)
{
    // Each case: the file's lines, the rows kept and how many lines were skipped.
    struct Case
    {
        std::vector<std::string> lines;
        std::vector<CsvDataRow> rows;
        int skipped;
    };
    const Case cases[] = {
        {{"\"400\",\"1.5\",\"0.01\""}, {{400, 1.5, 0.01}}, 0},
        {{"400,90,"}, {}, 1},                                          // trailing comma
        {{"400 ,90"}, {}, 1},                                          // blank before a comma
        {{" 400, 90"}, {{400, 90}}, 0},                                // leading blanks
        {{"400,90", "Lambda,T", "500,80"}, {{400, 90}, {500, 80}}, 1}, // header in the middle
        {{"400,90,7,8"}, {{400, 90, 7}}, 0},                           // later fields only tested
        {{"400,90,x"}, {}, 1},                                         // ... but must convert
        {{"", "400"}, {{400}}, 1},                                     // empty line; short line is data
    };
    for (const Case& c : cases) {
        // The 3 limits how many fields are kept. A fourth field is dropped from the row, but it
        // must still convert or the whole line is skipped.
        const CsvDataLines parsed = parseCsvDataLines(c.lines, 3);
        EXPECT_EQ(parsed.rows, c.rows) << c.lines.front();
        EXPECT_EQ(parsed.headerLines, c.skipped) << c.lines.front();
    }
}

TEST(CsvImportTest, SkippedLineLeavesNothingForTheNextRow)
{
    // The first line fails only at its fourth field, after three good numbers. The next line has
    // two fields, so a stale 0.1 would show up as its third value instead of 0.
    const CsvDataLines parsed = parseCsvDataLines({"500,1.4,0.1,x", "600,1.5"}, 3);
    ASSERT_EQ(parsed.rows.size(), 1u);
    EXPECT_EQ(nkHandoverText(parsed.rows), "600 1.5 0\r\n");
    // The handover text carries 15 significant digits: 400.123456789012345 is cut to
    // 400.123456789012.
    EXPECT_EQ(nkHandoverText({{400.123456789012345, 1e-20, -0.25}}), "400.123456789012 1e-20 -0.25\r\n");
}

TEST(CsvImportTest, DesignLineRule)
{
    const std::set<std::string> valid = {"SiO2", "Ta2O5"};
    // The parser leaves the decision on a material name to this callback, here an exact,
    // case-sensitive lookup.
    const CsvMaterialCheck check = [&](const std::string& name) { return valid.count(name) > 0; };

    const CsvDesignList ok =
        parseCsvDesignLines({"SiO2,100", "\"Ta2O5\",\"62.5\",ignored", "SiO2, 1e2"}, check);
    // Line numbers count from 1, so 0 is free to mean that no line failed.
    EXPECT_EQ(ok.failedLine, 0u);
    ASSERT_EQ(ok.layers.size(), 3u);
    EXPECT_EQ(ok.layers[1].material, "Ta2O5");
    EXPECT_DOUBLE_EQ(ok.layers[1].physicalNm, 62.5);
    EXPECT_DOUBLE_EQ(ok.layers[2].physicalNm, 100.0);

    struct Case
    {
        std::vector<std::string> lines;
        std::size_t failedLine;
    };
    // A header line is an error here, unlike in the data lines. A leading blank belongs to the
    // material name, so " SiO2" is not found, and a trailing blank spoils the number in "100 ".
    const Case failing[] = {
        {{"Material,Thickness", "SiO2,100"}, 1},
        {{"SiO2,100", "sio2,100"}, 2},
        {{"SiO2,100", "SiO2"}, 2},
        {{"SiO2,100", ""}, 2},
        {{"SiO2,abc"}, 1},
        {{" SiO2,100"}, 1},
        {{"SiO2,100 "}, 1},
    };
    for (const Case& c : failing) {
        const CsvDesignList parsed = parseCsvDesignLines(c.lines, check);
        EXPECT_EQ(parsed.failedLine, c.failedLine) << c.lines.back();
        EXPECT_TRUE(parsed.layers.empty());
    }
    EXPECT_NE(csvDesignLineMessage(3).find("layer '3' is not defined"), std::string::npos);

    const CsvDesignList empty = parseCsvDesignLines({}, check);
    EXPECT_EQ(empty.failedLine, 0u);
    EXPECT_TRUE(empty.layers.empty());

    // The limit is 1000 lines: 1001 sets the flag and returns no layers, while exactly 1000 is
    // still accepted.
    const CsvDesignList tooLong = parseCsvDesignLines(std::vector<std::string>(1001, "SiO2,1"), check);
    EXPECT_TRUE(tooLong.tooManyLines);
    EXPECT_TRUE(tooLong.layers.empty());
    EXPECT_FALSE(parseCsvDesignLines(std::vector<std::string>(1000, "SiO2,1"), check).tooManyLines);
}

TEST(CsvImportTest, MeasuredCurveGridRounds)
{
    // Wavelengths are shown with two decimals and a thousands comma, transmittances with three
    // decimals, so 91.2346 becomes 91.235.
    const auto rows =
        measuredCurveGridRows(parseCsvDataLines({"Lambda,T", "450.5,91.234", "1200,91.2346"}, 2));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].wavelength, "450.50");
    EXPECT_EQ(rows[0].transmittance, "91.234");
    EXPECT_EQ(rows[1].wavelength, "1,200.00");
    EXPECT_EQ(rows[1].transmittance, "91.235");
    EXPECT_TRUE(measuredCurveGridRows(parseCsvDataLines({"Lambda,T"}, 2)).empty());
}
