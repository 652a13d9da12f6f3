#pragma once

#include "common/GridSheet.h"
#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// The report tables of the material manager's summary reports and of the library summary, built
// from the windows' sheets and controls as plain data. Each report writes its tables to the report
// database (dropping the tables of an earlier report) and merges them into its template.

// A report table under its name.
using NamedReportTable = std::pair<std::string, ReportTableData>;

// MS_name: the entry's name.
ReportTableData entryNameTable(const std::string& name);
// nk_data: wavelength [nm], n and k of rows 1..count of columns 1..3 of the table copy sheet.
ReportTableData nkDataTable(const GridSheet& tableCopy, int count);
// Coeff: (text of column 1, number of column 2) of a coefficient sheet, from row 1 while column 1
// is not empty.
ReportTableData coefficientTable(const GridSheet& coefficients);
// data_v of a model fit: (text of column 1, numbers of columns 2..5) of a data sheet, from row 1
// while column 1 is not empty.
ReportTableData fitDataTable(const GridSheet& data);

// Tdata of the extraction results: the measured-curve name and "Yes"/"No" for matched extrema.
ReportTableData extractionHeaderTable(const std::string& curveName, bool matchExtrema);
// One row of the extraction result grid: wavelength, T measured, T calculated, delta T, n, k.
using ExtractionRowTexts = std::array<std::string, 6>;
// data_v of the extraction results: (row number from 1, the six cells as text).
ReportTableData extractionDataTable(const std::vector<ExtractionRowTexts>& rows);
// Tdata of the measured-curve plot: curve name, substrate, angle [deg], polarization, thickness [nm].
ReportTableData curvePlotTable(const std::string& curveName, const std::string& substrate, double aoi,
                               const std::string& polarization, double thicknessNm);

// MSwave: the library summary's wavelength [nm].
ReportTableData libraryWavelengthTable(double wavelengthNm);
// MSList: rows 1..count of a library list sheet (name, n, k, defined, range, date); an empty n or k
// cell gives 0.
ReportTableData libraryListTable(const GridSheet& list, int count);

// Drops, re-creates and fills the tables in order. Throws FileIoError.
void writeReportTables(const std::vector<NamedReportTable>& tables,
                       const std::string& alias = kPrintTablesAlias);

// The table names in order (the merge's list).
std::vector<std::string> reportTableNames(const std::vector<NamedReportTable>& tables);
