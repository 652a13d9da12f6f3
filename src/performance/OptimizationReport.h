#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <QString>

#include <array>
#include <vector>

class QTextEdit;
class QWidget;

// The optimization report: what one optimization window knows of its own last run, as plain data.
struct OptimizationReportInput
{
    QString caption;           // the window caption (the design's caption)
    QString methodText;        // the run's method; empty before the window's first run
    QString meritText;         // its last merit value
    QString iterationText;     // its last iteration
    QString indexHeading;      // result-sheet column 2 heading
    QString extinctionHeading; // result-sheet column 3 heading
    int layerCount = 0;
    int variableLayerCount = 0; // 0 before the window's first run
    int targetFunctionCount = 0;
    // Result-sheet rows 1..layerCount, columns 1..6: material, n, k, old thickness, new thickness,
    // change in percent.
    std::vector<std::array<QString, 6>> resultRows;
};

struct OptimizationReportTables
{
    ReportTableData summary; // Opt1, one record
    ReportTableData layers;  // Opt2, one record per first-side layer
};

OptimizationReportTables optimizationReportTables(const OptimizationReportInput& input);

// Fills the tables, merges <templateFolder>OPTEM018.rtf into <templateFolder>OPRTF0.rtf and loads
// that into the editor, merge and read off the window's thread. A missing template ("Err00001") or
// a database error shows its message, leaves the tables (for a missing template) and the editor as
// they were and gives false; a merge that leaves no output shows its message when it ends, with
// the editor as it was. True when the merge and read into the editor have started.
bool buildOptimizationReport(const OptimizationReportInput& input, const QString& templateFolder,
                             QTextEdit& editor, QWidget* parent = nullptr,
                             const std::string& alias = kPrintTablesAlias);
