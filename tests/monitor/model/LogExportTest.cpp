// The spreadsheet export of the log views: layout, progress and early ends.
#include "monitor/model/logs/LogExport.h"

#include <gtest/gtest.h>

namespace {

const WorkbookCell* cell(const WorkbookSheet& sheet, int row, int col)
{
    const auto it = sheet.cells().find({row, col});
    return it == sheet.cells().end() ? nullptr : &it->second;
}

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
    const LogExportResult r = exportLogView(LogExportKind::DataLog, "AR2 D-3-7-09 T-14-05-09", 4, rows(24), progress);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.rowsWritten, 4u);
    const WorkbookSheet& s = r.workbook.sheets().at(0);
    EXPECT_EQ(cell(s, 0, 0)->text, "AR2 D-3-7-09 T-14-05-09");
    EXPECT_TRUE(cell(s, 0, 0)->style.bold);
    EXPECT_EQ(cell(s, 2, 8)->text, "Chamber Press [Torr]");
    EXPECT_EQ(cell(s, 2, 23)->text, "Run Number");
    EXPECT_TRUE(cell(s, 2, 23)->style.bold);
    EXPECT_EQ(cell(s, 2, 23)->style.align, CellAlign::Center);
    EXPECT_EQ(cell(s, 6, 23)->text, "3/23");
    EXPECT_EQ(cell(s, 6, 23)->style.align, CellAlign::Center);
    EXPECT_EQ(cell(s, 7, 0), nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"Conversion to Excel  =  0.0 [%]", "Conversion to Excel  =  33.3 [%]",
                                                 "Conversion to Excel  =  66.7 [%]",
                                                 "Conversion to Excel  =  100.0 [%]"}));
}

TEST(LogExport, EmptyAndOneRowViews)
{
    Progress progress;
    const LogExportResult empty = exportLogView(LogExportKind::EventLog, "T", 0, rows(8), progress);
    EXPECT_TRUE(empty.complete);
    EXPECT_EQ(empty.workbook.sheets()[0].cells().size(), 1u + 8u);
    EXPECT_EQ(cell(empty.workbook.sheets()[0], 2, 7)->text, "Process Time");

    const LogExportResult one = exportLogView(LogExportKind::EventLog, "T", 1, rows(8), progress);
    EXPECT_EQ(progress.value().text, "Conversion to Excel  =  100.0 [%]");
    EXPECT_EQ(cell(one.workbook.sheets()[0], 3, 7)->text, "0/7");
}

TEST(LogExport, AFailedRowOrCancelKeepsTheRowsBefore)
{
    Progress progress;
    const LogExportRow failsAtTwo = [](std::size_t row, std::vector<std::string>& texts) {
        texts.assign(8, "x");
        return row < 2;
    };
    const LogExportResult failed = exportLogView(LogExportKind::EventLog, "T", 5, failsAtTwo, progress);
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.rowsWritten, 2u);
    EXPECT_EQ(cell(failed.workbook.sheets()[0], 5, 0), nullptr);

    Progress cancelling([&](const Progress::Value& v) {
        if (v.step == 3)
            cancelling.requestCancel();
    });
    const LogExportResult cancelled = exportLogView(LogExportKind::EventLog, "T", 10, rows(8), cancelling);
    EXPECT_FALSE(cancelled.complete);
    EXPECT_EQ(cancelled.rowsWritten, 3u);
}

} // namespace
