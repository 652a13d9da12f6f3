#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <array>
#include <string>

struct RunSheetModel;

// The layer report as plain data: the one record of the report table LyrInf, whose fields C1 to
// C24 are the texts the Layer Information window shows for one layer of a run sheet.

using LayerReportFields = std::array<std::string, 24>; // C1 .. C24

inline constexpr const char* kLayerReportTemplate = "RSTEM017.rtf";
inline constexpr const char* kLayerReportOutput = "RSRTF1.rtf";
// The layer report's missing-template code keeps its five digits.
inline constexpr const char* kLayerReportErrorCode = "Err00001";
// Size of the layer's signal picture in the report.
inline constexpr int kLayerPictureWidth = 400;
inline constexpr int kLayerPictureHeight = 250;

// The fields for layer k (1-based) of a run sheet, as the window's panels show them: thicknesses
// with two decimals, the wavelength with one, quarter waves with four (empty when 0), the last
// extremes and the relative level "0.00" (empty when the cell is), "T&P" as "Time & Power", and
// the chip the layer is deposited on (the nearest chip row at or above the layer).
LayerReportFields layerReportFields(const RunSheetModel& model, int layer, const std::string& sourceCaption);

// The termination method as the window shows it.
std::string terminationMethodText(const std::string& cutoff);

ReportTableData layerReportTable(const LayerReportFields& fields);

// Drops, re-creates and fills LyrInf. Throws FileIoError.
void writeLayerReportTable(const LayerReportFields& fields, const std::string& alias = kPrintTablesAlias);
