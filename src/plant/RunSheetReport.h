#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct RunSheetModel;

// The run sheet summary report as plain data: the report tables RSdata1 (the run sheet's names),
// RSdata2 (one record per layer) and RSdata3 (co-deposited materials), filled from the run sheet's
// pages, and the choice of the template that shows them.

// What the window adds to the model: its caption, the TSC window lengths as their read-outs show
// them and the captions of the three scaling-factor panels.
struct RunSheetReportHeader
{
    std::string runSheetName;
    std::array<std::string, 3> tscSeconds;
    std::array<std::string, 3> scalingCaptions; // Offset, Shift, P-Shift
};

struct RunSheetReportTables
{
    ReportTableData rsData1;
    ReportTableData rsData2;
    ReportTableData rsData3; // no records unless a second material is used
};

// The templates in the order they are checked, with the error code of each one missing.
struct RunSheetTemplate
{
    const char* fileName;
    const char* errorCode;
};
inline constexpr std::array<RunSheetTemplate, 6> kRunSheetTemplates = {{{"RSTEM013.rtf", "Err0039"},
                                                                        {"RSTEM014.rtf", "Err0040"},
                                                                        {"RSTEM019.rtf", "Err0041"},
                                                                        {"RSTEM020.rtf", "Err0042"},
                                                                        {"RSTEM021.rtf", "Err0043"},
                                                                        {"RSTEM022.rtf", "Err0044"}}};
inline constexpr const char* kRunSheetReportOutput = "RSRTF0.rtf";

RunSheetReportTables runSheetReportTables(const RunSheetModel& model, const RunSheetReportHeader& header);

// Drops, re-creates and fills RSdata1, RSdata2 and RSdata3. Throws FileIoError.
void writeRunSheetReportTables(const RunSheetReportTables& tables,
                               const std::string& alias = kPrintTablesAlias);

// The template for the run sheet's optical monitoring and co-deposited materials.
std::string runSheetReportTemplateName(bool opticalMonitoring, bool secondMaterial, bool thirdMaterial);

// The error code of the first template missing from the folder (which ends with a separator), in
// the order of kRunSheetTemplates; nothing when all six exist, whichever one the report uses.
std::optional<std::string> missingRunSheetTemplate(const std::string& folder);
