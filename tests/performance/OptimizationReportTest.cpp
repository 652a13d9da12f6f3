// The optimization report: its tables from a window's own run, and the report loaded into an editor.
#include "performance/OptimizationReport.h"

#include "common/TableDatabase.h"
#include "ui/MessageHelper.h"
#include "support/EditorReading.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The format belongs to the column, so the field description and the cell are taken with the same
// index. A wrong index throws through at() instead of reading past the end.
std::string formatted(const ReportTableData& table, std::size_t record, std::size_t field)
{
    return formatReportValue(table.fields.at(field), table.records.at(record).at(field));
}

OptimizationReportInput threeLayerRun()
{
    OptimizationReportInput in;
    in.caption = "Mirror";
    in.methodText = "Simplex";
    in.meritText = "0.0123";
    in.iterationText = "57";
    in.indexHeading = "Refractive\r\nIndex @\r\n520nm";
    in.extinctionHeading = "Extinction\r\nCoeff. @\r\n520nm";
    in.layerCount = 3;
    in.variableLayerCount = 1;
    in.targetFunctionCount = 2;
    // Layer 2 was optimized: only its new thickness and change are filled.
    in.resultRows = {{"N20", "2", "0", "65", "", ""},
                     {"N15", "1.4999996", "0.000012", "86.666667", "90.126", "3.99038"},
                     {"N20", "2.05", "0", "65.004", "", ""}};
    return in;
}

TEST(OptimizationReportTables, OneRecordPerLayerInItsFormats)
{
    const OptimizationReportTables t = optimizationReportTables(threeLayerRun());
    ASSERT_EQ(t.summary.records.size(), 1u);
    const char* summary[] = {"Mirror",
                             "Simplex",
                             "0.0123",
                             "57",
                             "Refractive\r\nIndex @\r\n520nm",
                             "Extinction\r\nCoeff. @\r\n520nm",
                             "3",
                             "1",
                             "2"};
    for (std::size_t f = 0; f < 9; ++f)
        EXPECT_EQ(formatted(t.summary, 0, f), summary[f]) << "C" << f + 1;

    // The layer number is put in front of the six cells, which makes seven fields. Empty cells
    // must stay empty and not turn into 0.00.
    const char* expected[3][7] = {{"1", "N20", "2.00000", "0.00000", "65.00", "", ""},
                                  {"2", "N15", "1.50000", "0.00001", "86.67", "90.13", "4.0"},
                                  {"3", "N20", "2.05000", "0.00000", "65.00", "", ""}};
    ASSERT_EQ(t.layers.records.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t f = 0; f < 7; ++f)
            EXPECT_EQ(formatted(t.layers, r, f), expected[r][f]) << "record " << r + 1 << " C" << f + 1;
}

TEST(OptimizationReportTables, BeforeTheFirstRunTheRunTextsAreEmpty)
{
    OptimizationReportInput in = threeLayerRun();
    in.methodText.clear();
    in.meritText.clear();
    in.iterationText.clear();
    in.variableLayerCount = 0;
    const OptimizationReportTables t = optimizationReportTables(in);
    EXPECT_EQ(formatted(t.summary, 0, 1), "");
    EXPECT_EQ(formatted(t.summary, 0, 3), "");
    // A count is a number and prints as 0, whereas the run texts before it stay blank.
    EXPECT_EQ(formatted(t.summary, 0, 7), "0");
}

// Gives each test a temporary print folder with its own copy of the template and a table alias
// that points there. Tests can therefore delete or overwrite the template without touching the
// program folder.
class OptimizationReportBuild : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // File names are appended directly to this path, so the closing slash is needed.
        folder = m_dir.path() + "/PRTEM/";
        std::filesystem::create_directories(folder.toStdString());
        std::filesystem::copy_file(std::filesystem::path(SV_PROGRAM_DIR) / "PRTEM" / "OPTEM018.rtf",
                                   (folder + "OPTEM018.rtf").toStdString());
        // Aliases outlive a single test, so old ones are dropped before this folder is registered,
        // and TearDown clears them again before the folder disappears.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, folder.toStdString());
    }
    void TearDown() override { clearTableAliases(); }

    QTemporaryDir m_dir;
    QString folder;
};

TEST_F(OptimizationReportBuild, EachWindowShowsItsOwnRun)
{
    RecordingMessageResponder messages;
    QTextEdit first, second;
    OptimizationReportInput other = threeLayerRun();
    other.caption = "Filter";
    other.methodText = "BFGS";
    other.meritText = "0.5";
    other.iterationText = "3";
    ASSERT_TRUE(buildOptimizationReport(threeLayerRun(), folder, first));
    // The report is read into the editor after the build call returns. Both builds use the same
    // folder, so the first has to be finished before the second starts.
    ASSERT_TRUE(waitUntilReadIn(first));
    ASSERT_TRUE(buildOptimizationReport(other, folder, second));
    ASSERT_TRUE(waitUntilReadIn(second));
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_TRUE(first.toPlainText().contains("Method: Simplex"));
    EXPECT_TRUE(first.toPlainText().contains("Iteration: 57"));
    // 90.13 is the rounded new thickness of layer 2, which shows that the layer table was merged
    // as well as the summary.
    EXPECT_TRUE(first.toPlainText().contains("90.13"));
    EXPECT_TRUE(second.toPlainText().contains("Method: BFGS"));
    EXPECT_TRUE(second.toPlainText().contains("Merit Function: 0.5"));
}

TEST_F(OptimizationReportBuild, MissingTemplateOrOutputLeavesTheEditor)
{
    QTextEdit editor;
    editor.setPlainText("kept");
    ASSERT_TRUE(QFile::remove(folder + "OPTEM018.rtf"));
    {
        // The block ends this recorder before the next one is made, so the message counts of the
        // two failures stay apart.
        RecordingMessageResponder messages;
        EXPECT_FALSE(buildOptimizationReport(threeLayerRun(), folder, editor));
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0],
                  "Some of the Input files are not found!. ERROR CODE = Err00001. Please "
                  "contact the customer support at Ulmar Vurazo.");
        // The missing template is noticed before a table is written.
        EXPECT_FALSE(probeTable(kPrintTablesAlias, "Opt1"));
    }
    // A template the merge refuses: an older output is not shown as new.
    QFile broken(folder + "OPTEM018.rtf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The backslashes make the braces plain text in RTF, so the template asks for the field
    // {{Opt1.C99}}, which the tables do not have.
    broken.write("{\\rtf1 \\{\\{Opt1.C99\\}\\}\\par}");
    broken.close();
    // An output left by an earlier run. If the failed merge did not remove it, the editor could
    // load it as the new report.
    QFile old(folder + "OPRTF0.rtf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\\rtf1 old\\par}");
    old.close();
    RecordingMessageResponder messages;
    // True only says that the work was started, since the template exists; the merge error arrives
    // later as a message.
    EXPECT_TRUE(buildOptimizationReport(threeLayerRun(), folder, editor)); // the merge fails when it runs
    // The wait also ends with true after a failed merge, so it marks the end of the work and not
    // its success.
    ASSERT_TRUE(waitUntilReadIn(editor));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The report template holds the unknown field 'Opt1.C99'.");
    EXPECT_EQ(editor.toPlainText(), "kept");
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_FALSE(QFile::exists(folder + "OPRTF0.rtf"));
}

} // namespace
