/*
 * These tests cover two kinds of exported file: the binary error analysis file and the xlsx
 * workbook. The binary side builds files byte by byte, independently of the encoder, and checks
 * reading, writing and the refusal of inconsistent content. The workbook side fills sheets in
 * memory, writes them, and then looks at the XML members inside the resulting zip. Files go into
 * temporary folders, and failures are expected as typed exceptions whose text is checked too.
 */
#include "common/ErrorAnalysisFile.h"
#include "common/Workbook.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"

#include "support/TempFolder.h"
#include "support/ZipMemberText.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A .mea file laid out by hand from the format: delta, S/N, tally, four reserved bytes.
Bytes handMadeMea(const std::vector<std::pair<double, double>>& rows, const std::vector<std::int32_t>& tallies)
{
    // A record is 24 bytes: two doubles at 0 and 8, a 32-bit tally at 16 and four bytes at 20 that
    // stay zero from this fill. The tallies list needs at least one entry for each row.
    Bytes bytes(rows.size() * 24, 0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::memcpy(bytes.data() + 24 * k, &rows[k].first, 8);
        std::memcpy(bytes.data() + 24 * k + 8, &rows[k].second, 8);
        std::memcpy(bytes.data() + 24 * k + 16, &tallies[k], 4);
    }
    return bytes;
}

TEST(ErrorAnalysisFile, ReadsAHandMadeFileAndWritesTheSameBytes)
{
    TempFolder folder("mea");
    const fs::path path = folder.path() / "run.mea";
    // The last tally is the sum of those before it, 1 + 2 = 3. These are also the values the
    // writer produces for three records, which the byte comparison at the end depends on.
    const Bytes made = handMadeMea({{0.25, 80}, {-1.5, 73.98}, {0, 61.25}}, {1, 2, 3});
    writeFileAtomically(path, made);

    const std::vector<TErrorAnalysisRecord> records = readErrorAnalysisFile(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].DeltaThickness, -1.5);
    EXPECT_EQ(records[1].SignalToNoise, 73.98);

    const fs::path again = folder.path() / "again.mea";
    writeErrorAnalysisFile(again, records);
    // Comparing whole files also covers the tallies and the reserved bytes, which the record
    // fields checked above do not show.
    EXPECT_EQ(readFileBytes(again), made);
}

TEST(ErrorAnalysisFile, TalliesAsWritten)
{
    // One record holds 0 (the sum of no tallies); three hold 1, 2 and 1 + 2.
    const Bytes one = encodeErrorAnalysisRecords({TErrorAnalysisRecord{}});
    ASSERT_EQ(one.size(), 24u);
    std::int32_t tally = -1;
    std::memcpy(&tally, one.data() + 16, 4);
    EXPECT_EQ(tally, 0);

    const Bytes three = encodeErrorAnalysisRecords(std::vector<TErrorAnalysisRecord>(3));
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&tally, three.data() + 24 * k + 16, 4);
        // Records before the last hold their one-based position. The last holds the sum of the
        // others, here 3, rather than a position.
        EXPECT_EQ(tally, k < 2 ? k + 1 : 3);
    }
}

TEST(ErrorAnalysisFile, RefusesFilesThatDoNotAddUp)
{
    TempFolder folder("mea");
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The tallies add up here, so after losing one byte the file can only be refused for its
    // length, 47 bytes instead of 48.
    Bytes cut = handMadeMea({{1, 2}, {3, 4}}, {1, 1});
    cut.pop_back();
    // Each case breaks a single rule. The first has 1 + 2 = 3 against a last tally of 4, while the
    // NaN and infinity cases carry tallies that add up, so that only the value can cause the
    // refusal.
    const Case cases[] = {
        {"wrong last tally", handMadeMea({{1, 2}, {3, 4}, {5, 6}}, {1, 2, 4})},
        {"length not whole records", cut},
        {"NaN result", handMadeMea({{1, 2}, {std::nan(""), 4}}, {1, 1})},
        {"infinite result", handMadeMea({{1, HUGE_VAL}, {3, 4}}, {1, 1})},
        {"negative infinite result", handMadeMea({{-HUGE_VAL, 2}}, {0})},
    };
    for (const Case& c : cases) {
        const fs::path path = folder.path() / "bad.mea";
        writeFileAtomically(path, c.bytes);
        try {
            readErrorAnalysisFile(path);
            // Reached only if the read did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.what;
        } catch (const FileFormatError& e) {
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage) << c.what;
        }
    }
    // Any tallies that happen to add up are accepted, as are an empty file and a lone zero.
    const fs::path path = folder.path() / "odd.mea";
    // Only the sum counts: 7 + -2 = 5 matches the last tally, although 7 and -2 are not positions.
    writeFileAtomically(path, handMadeMea({{1, 2}, {3, 4}, {5, 6}}, {7, -2, 5}));
    EXPECT_EQ(readErrorAnalysisFile(path).size(), 3u);
    writeFileAtomically(path, {});
    EXPECT_TRUE(readErrorAnalysisFile(path).empty());
}

TEST(ErrorAnalysisFile, CountMismatchMessageNamesBothCounts)
{
    // Each count takes its own singular or plural, hence "5 layers" beside "1 layer".
    EXPECT_EQ(errorAnalysisCountMismatchMessage(5, 1),
              "The error analysis file holds results for 5 layers, but the run sheet loaded in the monitor has "
              "1 layer. Operation Canceled.");
}

TEST(Workbook, WritesTextsNumbersFormatsAndWidths)
{
    TempFolder folder("xlsx");
    const fs::path path = folder.path() / "export.xlsx";
    Workbook book;
    WorkbookSheet& sheet = book.addSheet("Errors");
    // Builds a cell style in one expression; without a format the number format stays empty.
    const auto style = [](bool bold, CellAlign align, std::string format = {}) {
        CellStyle s;
        s.bold = bold;
        s.align = align;
        s.numberFormat = std::move(format);
        return s;
    };
    sheet.setText(0, 0, "A rather long title of the export", style(true, CellAlign::General));
    sheet.setText(2, 1, "Delta Th", style(true, CellAlign::Center));
    // setText keeps "0.250" as text, so it lands among the shared strings, while the number set in
    // the next cell is stored as a value in the sheet XML.
    sheet.setText(3, 1, "0.250", style(false, CellAlign::Right));
    sheet.setNumber(3, 2, 73.98, "73.98", style(false, CellAlign::General, "0.00"));
    writeWorkbook(path, book);

    const std::string strings = zipMemberText(path, "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("A rather long title of the export"), std::string::npos);
    EXPECT_NE(strings.find("0.250"), std::string::npos);
    const std::string cells = zipMemberText(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(cells.find("<v>73.98</v>"), std::string::npos);
    EXPECT_NE(cells.find("<col "), std::string::npos);
    EXPECT_NE(zipMemberText(path, "xl/styles.xml").find("formatCode=\"0.00\""), std::string::npos);
    EXPECT_NE(zipMemberText(path, "xl/workbook.xml").find("name=\"Errors\""), std::string::npos);

    const auto widths = sheet.autoFitWidths();
    // The title has 33 characters, so its column must come out wider than that.
    EXPECT_GT(widths.at(0), 33.0);
    // Column 2 holds only the five characters of 73.98 and still gets a width of 8.
    EXPECT_EQ(widths.at(2), 8.0);
}

TEST(Workbook, ShownNumbersAreStoredAsNumbersWithTheFormatThatShowsThem)
{
    struct Case
    {
        const char* text;
        const char* format; // empty: kept as text
    };
    // The format copies the shown decimals and exponent digits, so "2.50E-6" gives "0.00E-0". Text
    // that a number cell could not show again unchanged stays text: "007" would lose its zeros and
    // "1." its point. A missing result is turned into the empty format for the comparison.
    for (const Case& c : {Case{"12", "0"}, Case{"-0.250", "0.000"}, Case{"2.50E-6", "0.00E-0"},
                          Case{"1.5E+03", "0.0E+00"}, Case{"0", "0"}, Case{"14:05:09", ""}, Case{"07.03.2009", ""},
                          Case{"RUN 1", ""}, Case{"007", ""}, Case{"1.", ""}, Case{"", ""}, Case{"1,5", ""},
                          Case{"nan", ""}})
        EXPECT_EQ(numberFormatOfShownText(c.text).value_or(""), c.format) << c.text;

    // Written: the number in the cell (no shared string), its format and the vertical centring.
    TempFolder folder("xlsx");
    const fs::path path = folder.path() / "shown.xlsx";
    Workbook book;
    CellStyle centred;
    centred.align = CellAlign::Center;
    centred.verticalCenter = true;
    WorkbookSheet& sheet = book.addSheet("Sheet1");
    // Rows and columns count from 0, so row 3, column 8 is cell I4 in the file.
    sheet.setShownText(3, 8, "2.50E-6", centred);
    sheet.setShownText(3, 1, "14:05:09", centred);
    {
        // Written under a comma-decimal locale too (the program runs under the user's).
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        // The old locale name was copied into a string because later setlocale calls may overwrite
        // the returned buffer. If this locale is not installed, the call returns null and changes
        // nothing, and the write runs under the previous one.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        writeWorkbook(path, book);
        // The locale belongs to the whole process, so it is put back before other tests format
        // numbers.
        std::setlocale(LC_NUMERIC, previous.c_str());
    }
    const std::string cells = zipMemberText(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(cells.find("<c r=\"I4\" s=\""), std::string::npos) << cells;
    // The attribute t="s" marks a cell that refers to a shared string; I4 must not have it, since
    // its text was stored as a number.
    EXPECT_EQ(cells.find("<c r=\"I4\" s=\"1\" t=\"s\""), std::string::npos) << cells;
    // The value is written with a decimal point even under a comma locale, because the XML format
    // demands it. Its spelling is independent of the shown "2.50E-6", which the cell format
    // restores.
    EXPECT_NE(cells.find("<v>2.5E-06</v>"), std::string::npos) << cells;
    EXPECT_NE(zipMemberText(path, "xl/sharedStrings.xml").find("14:05:09"), std::string::npos);
    const std::string styles = zipMemberText(path, "xl/styles.xml");
    EXPECT_NE(styles.find("formatCode=\"0.00E-0\""), std::string::npos) << styles;
    EXPECT_NE(styles.find("vertical=\"center\""), std::string::npos) << styles;
}

TEST(Workbook, AFailedWriteNamesTheFile)
{
    TempFolder folder("xlsx");
    Workbook book;
    book.addSheet("S").setText(0, 0, "x");
    try {
        // The folder "missing" is never created, so the file cannot be opened there. The message
        // must carry the file name so that a user can tell which export failed.
        writeWorkbook(folder.path() / "missing" / "export.xlsx", book);
        ADD_FAILURE() << "a write into a missing folder succeeded";
    } catch (const FileIoError& e) {
        EXPECT_NE(std::string(e.what()).find("export.xlsx"), std::string::npos) << e.what();
    }
}

} // namespace
