#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

// The design report's content as plain data: the values of its report tables and of the two
// clipboard summaries, built from the texts of the design window's sheets and controls.

// One layer row of a layer grid: the texts of columns 1..8 (number, material, n, k, phase
// thickness, physical thickness, full-wave optical thickness, optimize flag).
using LayerRowTexts = std::array<QString, 8>;

struct DesignReportInput
{
    QString designName;
    std::optional<QString> created; // file date and time; none when the design file does not exist
    QString angleText;              // design sheet row 1
    QString wavelengthText;         // design sheet row 3 (its text)
    QString inputMedium;
    QString substrate;
    QString outputMedium;
    double firstSideThickness = 0;  // [nm]
    double secondSideThickness = 0; // [nm]
    int sides = 1;
    bool firstLayerNextToSubstrate = false; // "1st - SUB": the layer next to the substrate is layer 1
    std::vector<LayerRowTexts> firstSide;
    std::vector<LayerRowTexts> secondSide;
};

struct DesignReportTables
{
    ReportTableData param;                     // DesParam, one record
    ReportTableData firstSide;                 // DesData_1
    std::optional<ReportTableData> secondSide; // DesData_2, two sides only
};

inline constexpr const char* kFileDoesNotExist = "File doesn't exist.";

// The tables of a report; layers listed from the input medium or, reversed, from the substrate.
DesignReportTables designReportTables(const DesignReportInput& input);
// Drops, re-creates and fills the tables (DesData_2 only with two sides). Throws FileIoError.
void writeDesignReportTables(const DesignReportTables& tables, const std::string& alias = kPrintTablesAlias);
// The template's file name for the orientation and the number of sides.
QString designReportTemplateName(bool firstLayerNextToSubstrate, int sides);
// The table names of the merge, in order.
std::vector<std::string> designReportTableNames(int sides);

// The date and time of a file's last change in the system's short date and long time formats,
// "date   time"; none when the file does not exist.
std::optional<QString> fileChangedText(const QString& path);

// The lowest n from 1 up whose folder + "DERTF" + n + ".rtf" does not exist.
QString nextReportCopyName(const QString& folder);

// A clipboard summary of one side: rows 1..11+N of eight cells (empty cells as empty texts).
struct DesignSummaryInput
{
    QString designName;
    int side = 1;
    bool frequencyAxis = false;
    QString wavelengthText; // the design wavelength edit
    QString frequencyText;  // the design frequency edit
    QString angleText;      // the angle of incidence edit
    QString inputMedium;
    QString substrate;
    QString outputMedium;
    std::optional<QString> created;
    std::vector<LayerRowTexts> layers;
};
std::vector<LayerRowTexts> designSummaryRows(const DesignSummaryInput& input);
