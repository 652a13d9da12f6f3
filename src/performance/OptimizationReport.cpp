/*
 * Turns the plain data of one optimization run into two typed tables, Opt1 and Opt2, and merges
 * them into a rich text template for display in an editor. optimizationReportTables only converts;
 * buildOptimizationReport checks the template, writes the tables and then starts the merge. That
 * order matters, because the merge is given the same alias the tables were just written under. Its
 * outcome arrives later, through a callback.
 */
#include "performance/OptimizationReport.h"

#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/TemplateReport.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextEdit>

namespace {

// A result cell in its format; an empty or non-numeric cell stays empty.
ReportValue formatted(const QString& text, const char* pattern)
{
    double value = 0;
    // Trimming comes before the empty check, so a cell of blanks counts as empty. The monostate
    // leaves the report field without a value instead of showing a misleading zero.
    const std::string s = text.trimmed().toStdString();
    if (s.empty() || !parseNumber(s, value))
        return std::monostate{};
    return formatNumber(value, pattern);
}

} // namespace

OptimizationReportTables optimizationReportTables(const OptimizationReportInput& input)
{
    OptimizationReportTables tables;
    tables.summary.fields = {
        ReportField::memo("C1", true), ReportField::memo("C2"),     ReportField::memo("C3"),
        ReportField::memo("C4"),       ReportField::memo("C5"),     ReportField::memo("C6"),
        ReportField::smallInt("C7"),   ReportField::smallInt("C8"), ReportField::smallInt("C9")};
    tables.summary.records.push_back({input.caption.toStdString(), input.methodText.toStdString(),
                                      input.meritText.toStdString(), input.iterationText.toStdString(),
                                      input.indexHeading.toStdString(), input.extinctionHeading.toStdString(),
                                      double(input.layerCount), double(input.variableLayerCount),
                                      double(input.targetFunctionCount)});
    tables.layers.fields = {ReportField::smallInt("C1", true), ReportField::string("C2", 20),
                            ReportField::string("C3", 20),     ReportField::string("C4", 20),
                            ReportField::string("C5", 20),     ReportField::string("C6", 20),
                            ReportField::string("C7", 20)};
    // layerCount, not the size of resultRows, decides the number of records: with 5 layers and 3
    // result rows, records 4 and 5 hold their layer number and blank cells. Result rows past
    // layerCount are ignored.
    for (int r = 1; r <= input.layerCount; ++r) {
        const std::array<QString, 6> row = r <= static_cast<int>(input.resultRows.size())
                                               ? input.resultRows[r - 1]
                                               : std::array<QString, 6>{};
        tables.layers.records.push_back({double(r), row[0].toStdString(), formatted(row[1], "0.00000"),
                                         formatted(row[2], "0.00000"), formatted(row[3], "0.00"),
                                         formatted(row[4], "0.00"), formatted(row[5], "0.0")});
    }
    return tables;
}

bool buildOptimizationReport(const OptimizationReportInput& input, const QString& templateFolder,
                             QTextEdit& editor, QWidget* parent, const std::string& alias)
{
    // Static, so the merge callback can still use it, without a capture, after this call has
    // returned.
    static const QString ending = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");
    // File names are appended directly, so templateFolder has to end with a path separator.
    const QString templatePath = templateFolder + "OPTEM018.rtf";
    const QString outputPath = templateFolder + "OPRTF0.rtf";
    if (!QFileInfo(templatePath).isFile()) {
        showMissingTemplate("Err00001", ending, parent);
        return false;
    }
    try {
        // Both tables are built in memory before the first write, so a failure while building them
        // leaves the database untouched.
        const OptimizationReportTables tables = optimizationReportTables(input);
        writeReportTable(alias, "Opt1", tables.summary.fields, tables.summary.records);
        writeReportTable(alias, "Opt2", tables.layers.fields, tables.layers.records);
    } catch (const std::exception& e) {
        // Returning here also keeps the merge from running on tables that were not completely
        // written.
        showError(QString::fromUtf8(e.what()), parent);
        return false;
    }
    // Merged and read off the window's thread; a failed merge leaves no output, so an earlier
    // report is never shown as this one.
    RichTextActions::OpenMergedReport(
        editor, TemplateReport(templatePath, outputPath, alias), "Err00001",
        [parent = QPointer<QWidget>(parent)](const TemplateMergeResult& merged) {
            // The guarded pointer turns null if the window is destroyed before the merge ends, so
            // the callback never holds a dangling parent.
            showMergeFailure(merged, ending, parent);
        });
    return true;
}
