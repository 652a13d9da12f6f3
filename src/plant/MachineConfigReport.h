#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"
#include "plant/model/MachineConfigModel.h"

#include <optional>
#include <string>

// The machine configuration report as plain data: the report tables Mach1 (the configuration's
// settings), Mach2 (sources) and Mach3 (optical monitor chips), filled from what the manager's
// controls and grids hold, so unsaved edits are reported too.

// What the manager shows beside the model: the name caption, the optical monitor text of the
// last read or saved state, and the texts of the angle and monochromator fields.
struct MachineReportInput
{
    MachineConfigModel model;
    std::string caption;
    std::string opticalMonitorText; // "Yes" / "No"
    std::string angleText;          // one decimal
    std::string monochromatorMinText;
    std::string monochromatorMaxText;
};

struct MachineReportTables
{
    ReportTableData mach1;
    ReportTableData mach2;
    ReportTableData mach3; // no records without the optical monitor
};

inline constexpr const char* kMachineReportTemplateOm = "MATEM015.rtf";
inline constexpr const char* kMachineReportTemplateXtal = "MATEM016.rtf";
inline constexpr const char* kMachineReportOutput = "MARTF0.rtf";

MachineReportTables machineReportTables(const MachineReportInput& input);

// Drops, re-creates and fills Mach1, Mach2 and Mach3. Throws FileIoError.
void writeMachineReportTables(const MachineReportTables& tables,
                              const std::string& alias = kPrintTablesAlias);

// The polarization choice's caption: "Average", "S - Polarized" or "P - Polarized".
std::string polarizationCaption(int choice);

// The error code of the first missing template (Err0045, Err0046); both must exist.
std::optional<std::string> missingMachineTemplate(const std::string& folder);
