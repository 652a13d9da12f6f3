#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"
#include "monitor/model/config/IoAssignmentTables.h"

#include <array>
#include <optional>
#include <string>

struct MonitorProcessModel;

// The monitor's run summary as plain data: the report tables of the process summary (RSdata1 with
// the run's names, RSdata2 one record per layer, RSdata3 the co-deposited materials) and of the I/O
// summary (RSdata1 the machine, RSdata2 the 32 assignment items), and the template each one uses.

// What the window adds to the model: the TSC window lengths as their boxes show them and the
// captions of the three scaling-factor panels.
struct MonitorSummaryHeader
{
    std::array<std::string, 3> tscSeconds{"5", "10", "15"};
    std::array<std::string, 3> scalingCaptions; // Offset, Shift, P-Shift
};

struct MonitorSummaryTables
{
    ReportTableData rsData1;
    ReportTableData rsData2;
    ReportTableData rsData3; // no records without co-deposition
};

struct MonitorSummaryTemplate
{
    const char* fileName;
    const char* errorCode;
};
// The process templates in the order they are checked; all six must exist.
inline constexpr std::array<MonitorSummaryTemplate, 6> kMonitorSummaryTemplates = {{{"DMTEM023.rtf", "Err0027"},
                                                                                   {"DMTEM024.rtf", "Err0028"},
                                                                                   {"DMTEM025.rtf", "Err0029"},
                                                                                   {"DMTEM026.rtf", "Err0030"},
                                                                                   {"DMTEM027.rtf", "Err0031"},
                                                                                   {"DMTEM028.rtf", "Err0032"}}};
inline constexpr MonitorSummaryTemplate kIoSummaryTemplate = {"DMTEM030.rtf", "Err0033"};
inline constexpr const char* kMonitorSummaryOutput = "RSRTF0.rtf";
// Both summary commands refuse above this working set, in bytes.
inline constexpr long long kSummaryWorkingSetLimit = 250'000'000;

// "Optical Mon" of the parameter block as it reads.
std::string opticalMonText(const MonitorProcessModel& model);

// The process summary's tables. With "Optical Mon" neither "Yes" nor "No" RSdata2 and RSdata3 have
// no records.
MonitorSummaryTables monitorSummaryTables(const MonitorProcessModel& model, const MonitorSummaryHeader& header);

// The template of the process summary; nothing when "Optical Mon" is neither "Yes" nor "No".
std::optional<std::string> monitorSummaryTemplateName(const MonitorProcessModel& model);

// The error code of the first process template missing from the folder (which ends with a
// separator); nothing when all six exist.
std::optional<std::string> missingMonitorSummaryTemplate(const std::string& folder);

// The I/O summary's tables: the machine name, its source/sensor file's date or "File doesn't
// exist.", the current date text, and the 32 items of the three assignment tables.
MonitorSummaryTables ioSummaryTables(const std::string& machineName, const std::string& created,
                                     const std::string& date, const IoAssignmentTables& io);

// Drops, re-creates and fills the tables (RSdata3 only when `withData3`). Throws FileIoError.
void writeMonitorSummaryTables(const MonitorSummaryTables& tables, bool withData3,
                               const std::string& alias = kPrintTablesAlias);
