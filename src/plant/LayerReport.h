#pragma once

#include "common/ReportTable.h"
#include "common/TableDatabase.h"

#include <array>
#include <string>

struct LayerPointInfo;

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

// The fields of a layer as the window shows it, C1 the caption of the window that filled it.
// Design thickness, chip thickness, n and k are shown but not reported.
LayerReportFields layerReportFields(const LayerPointInfo& info, const std::string& sourceCaption);

ReportTableData layerReportTable(const LayerReportFields& fields);

// Drops, re-creates and fills LyrInf. Throws FileIoError.
void writeLayerReportTable(const LayerReportFields& fields, const std::string& alias = kPrintTablesAlias);
