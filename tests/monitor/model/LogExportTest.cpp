// The spreadsheet export of the log views: layout, progress and early ends.
#include "monitor/model/logs/LogExport.h"

#include "common/FileIo.h"
#include "support/TempFolder.h"
#include "support/ZipMemberText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Finds a cell by its zero-based row and column. Null means that no cell was stored there, which
// lets a test tell a place the export left alone from one holding a text. The pointer leads into
// the sheet's own map, so the sheet must outlive it.
const WorkbookCell* cell(const WorkbookSheet& sheet, int row, int col)
{
    const auto it = sheet.cells().find({row, col});
    return it == sheet.cells().end() ? nullptr : &it->second;
}

// Makes a row source whose texts name their own origin: record 3, column 23 gives "3/23", so a
// text in the wrong place shows where it came from. It appends to the list, so the expected cells
// come out only if the list arrives empty for each record.
LogExportRow rows(std::size_t columns)
{
    return [columns](std::size_t row, std::vector<std::string>& texts) {
        for (std::size_t c = 0; c < columns; ++c)
            texts.push_back(std::to_string(row) + "/" + std::to_string(c));
        return true;
    };
}

TEST(LogExport, TitleHeadingsAndRowsInTheirPlaces)
{
    std::vector<std::string> reports;
    Progress progress([&](const Progress::Value& v) { reports.push_back(v.text); });
    WorkbookSheet s("Sheet1");
    // The title takes row 0, the headings row 2 and the records follow from row 3. Record 3, the
    // last of four, therefore stands in row 6, and row 7 must have no cell.
    const LogExportResult r =
        exportLogView(LogExportKind::DataLog, "AR2 D-3-7-09 T-14-05-09", 4, rows(24), progress, s);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.rowsWritten, 4u);
    EXPECT_EQ(cell(s, 0, 0)->text, "AR2 D-3-7-09 T-14-05-09");
    EXPECT_TRUE(cell(s, 0, 0)->style.bold);
    EXPECT_EQ(cell(s, 2, 8)->text, "Chamber Press [Torr]");
    EXPECT_EQ(cell(s, 2, 23)->text, "Run Number");
    EXPECT_TRUE(cell(s, 2, 23)->style.bold);
    EXPECT_EQ(cell(s, 2, 23)->style.align, CellAlign::Center);
    EXPECT_EQ(cell(s, 6, 23)->text, "3/23");
    EXPECT_EQ(cell(s, 6, 23)->style.align, CellAlign::Center);
    EXPECT_EQ(cell(s, 7, 0), nullptr);
    // One report per record, counted from the first to the last: 0/3, 1/3, 2/3 and 3/3 of the way.
    // Dividing by the four records instead of the three steps between them would give 25.0 and
    // never match.
    EXPECT_EQ(reports, (std::vector<std::string>{"Conversion to Excel  =  0.0 [%]", "Conversion to Excel  =  33.3 [%]",
                                                 "Conversion to Excel  =  66.7 [%]",
                                                 "Conversion to Excel  =  100.0 [%]"}));
}

TEST(LogExport, EmptyAndOneRowViews)
{
    Progress progress;
    WorkbookSheet empty("Sheet1");
    EXPECT_TRUE(exportLogView(LogExportKind::EventLog, "T", 0, rows(8), progress, empty).complete);
    // The title and the eight headings are written even when there is no record to follow them.
    EXPECT_EQ(empty.cells().size(), 1u + 8u);
    EXPECT_EQ(cell(empty, 2, 7)->text, "Process Time");

    WorkbookSheet one("Sheet1");
    exportLogView(LogExportKind::EventLog, "T", 1, rows(8), progress, one);
    // A single record has no steps between first and last to divide by, yet the final report must
    // still read 100.0.
    EXPECT_EQ(progress.value().text, "Conversion to Excel  =  100.0 [%]");
    EXPECT_EQ(cell(one, 3, 7)->text, "0/7");
}

TEST(LogExport, AFailedRowOrCancelKeepsTheRowsBefore)
{
    Progress progress;
    // The texts are filled in even for the record that fails, so the export has to go by the
    // return value. Record 2 would land in row 5, which must stay without a cell.
    const LogExportRow failsAtTwo = [](std::size_t row, std::vector<std::string>& texts) {
        texts.assign(8, "x");
        return row < 2;
    };
    WorkbookSheet sheet("Sheet1");
    const LogExportResult failed = exportLogView(LogExportKind::EventLog, "T", 5, failsAtTwo, progress, sheet);
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.rowsWritten, 2u);
    EXPECT_EQ(cell(sheet, 5, 0), nullptr);

    // The callback captures the object it is passed to, so it may run only once that object is
    // constructed, as it does here during the export.
    Progress cancelling([&](const Progress::Value& v) {
        if (v.step == 3)
            cancelling.requestCancel();
    });
    WorkbookSheet cancelledSheet("Sheet1");
    const LogExportResult cancelled =
        exportLogView(LogExportKind::EventLog, "T", 10, rows(8), cancelling, cancelledSheet);
    EXPECT_FALSE(cancelled.complete);
    EXPECT_TRUE(cancelled.cancelled);
    // The request made at step 3 leaves records 0 to 2 written.
    EXPECT_EQ(cancelled.rowsWritten, 3u);
}

// The workbook file: streamed row by row, it holds what the view showed, numbers as numbers; a
// cancelled export leaves an earlier workbook as it was, and a second name never meets a file.
TEST(LogExport, TheFileIsWrittenWholeOrNotAtAll)
{
    TempFolder folder("logexport");
    const fs::path target = folder.path() / "AR2 D-3-7-09 T-14-05-09 Data Log.xlsx";
    const LogExportRow shown = [](std::size_t row, std::vector<std::string>& texts) {
        texts = {std::to_string(row), "14:05:09", "07.03.2009", "2", "5900000", "0", "0", "0", "2.50E-6"};
        return true;
    };
    Progress progress;
    const LogExportResult r =
        exportLogViewToFile(target, LogExportKind::DataLog, "AR2 D-3-7-09 T-14-05-09", 3, shown, progress);
    ASSERT_TRUE(r.complete);
    const std::string sheet = zipMemberText(target.string(), "xl/worksheets/sheet1.xml");
    // The texts in <v> are numeric cells: "2.50E-6" from the row is stored as 2.5E-06, and the
    // number format checked below keeps the exponent look of the view.
    for (const char* text : {"AR2 D-3-7-09 T-14-05-09", "Chamber Press [Torr]", "14:05:09", "<v>2.5E-06</v>",
                             "<v>5900000</v>", "<cols>"})
        EXPECT_NE(sheet.find(text), std::string::npos) << text;
    EXPECT_NE(zipMemberText(target.string(), "xl/styles.xml").find("formatCode=\"0.00E-0\""), std::string::npos);

    const std::vector<std::uint8_t> before = readFileBytes(target);
    Progress cancelling([&](const Progress::Value& v) {
        if (v.step == 2)
            cancelling.requestCancel();
    });
    // The title differs from the first export's, so a replaced file could not have the same bytes.
    EXPECT_TRUE(exportLogViewToFile(target, LogExportKind::DataLog, "other", 3, shown, cancelling).cancelled);
    EXPECT_EQ(readFileBytes(target), before);

    // The target exists from the export above, so the first free name carries (2); once that file
    // exists too, the next is (3).
    EXPECT_EQ(freeExportPath(target), folder.path() / "AR2 D-3-7-09 T-14-05-09 Data Log (2).xlsx");
    writeFileAtomically(folder.path() / "AR2 D-3-7-09 T-14-05-09 Data Log (2).xlsx", before);
    EXPECT_EQ(freeExportPath(target), folder.path() / "AR2 D-3-7-09 T-14-05-09 Data Log (3).xlsx");
}

} // namespace
