#pragma once

#include "common/GridSheet.h"
#include "plant/model/RunSheetModel.h"

#include <array>
#include <optional>
#include <string>

// The run loaded into the deposition monitor: one row per process layer, row 1 next to the
// substrate, the same row number in every grid. No Qt; the monitor window shows the grids.
//
// The run sheet's values live in one place, `runSheet`: the run sheet's own model as the
// run-sheet reader rebuilds it from the run-sheet file, the design, the machine configuration,
// the source/sensor file and the monitor materials. Its grids are the monitor's process table and
// setup pages under their window names, and their columns keep the run sheet's namespaces
// (BasicCol, ParamRow, ChipCol, TermCol, SignalCol, CrystalCol, SourceCol, CoDepCol):
//
//   runSheet.F1Book1  process table "Basic Setup", parameter block in BasicCol::ParameterName and
//                     ParameterValue (rows ParamRow::*), machine source and chip rows, storage
//   runSheet.F1Book2  chip table (hidden)
//   runSheet.F1Book3  "Layer Termination"      runSheet.F1Book4  "OM Signal Analysis"
//   runSheet.F1Book5  "Crystal Sensor Setup"   runSheet.F1Book6  "Source Setup"
//   runSheet.F1Book7  "Co-Dep 2nd Material"    runSheet.F1Book8  "Co-Dep 3rd Material"
//
// The monitor adds only what the run sheet has no place for: the OM Error Analysis grid F1Book9
// and the run state the load writes. The run sheet's step marks ("<" and ">" beside the
// wavelength) and its working columns stay hidden in the monitor.

// OM Error Analysis columns (F1Book9) the load fills; the others belong to the error analysis.
namespace ErrorCol {
inline constexpr int Material = 1;
inline constexpr int CrystalThickness = 2;
inline constexpr int Check = 3; // the row's check box
inline constexpr int DeltaThickness = 5;
inline constexpr int SignalToNoise = 6;
inline constexpr int ScaledOMThickness = 7; // the simulated deposition's scaled thickness [nm]
inline constexpr int DepositedThickness = 8;
inline constexpr int CrystalTooling = 9;
inline constexpr int OpticalTooling = 10;
inline constexpr int Count = 12;
} // namespace ErrorCol

// Grids keep at least this many rows in the monitor; the error-analysis grid at least 22.
inline constexpr int kMonitorMinRows = 24;
inline constexpr int kErrorAnalysisMinRows = 22;

// The grids of the monitor by their window number: 1 to 8 are the run sheet's, 9 the monitor's.
enum class MonitorGrid
{
    F1Book1 = 1,
    F1Book2,
    F1Book3,
    F1Book4,
    F1Book5,
    F1Book6,
    F1Book7,
    F1Book8,
    F1Book9,
};

// A number format of a column range of one grid, applied to every row.
struct MonitorColumnFormat
{
    MonitorGrid grid;
    int firstCol;
    int lastCol;
    const char* pattern; // a pattern of formatNumber
};

// The number formats of the monitor's grids, one table for every grid.
extern const std::array<MonitorColumnFormat, 27> kMonitorColumnFormats;

struct MonitorProcessModel
{
    RunSheetModel runSheet;
    GridSheet F1Book9; // OM Error Analysis

    std::string runSheetName; // JvEdit26: the file name without its extension
    std::string designName;   // JvEdit27
    std::string machineName;  // JvEdit28

    // Run state written by the load.
    int RunLayerCount = 0;
    int RunSheetScanIndex = 0;
    // At least one layer has a monitor chip and the run-sheet test passed.
    bool RunSheetUsesOM = false;
    // Sum of the scaled optical-monitor thickness over all layers [nm]; optical run sheets only.
    double TotalScaledOMThickness = 0.0;
    // A run sheet is loaded (false for the empty model and after a refused load).
    bool loaded = false;

    GridSheet& grid(MonitorGrid which);
    const GridSheet& grid(MonitorGrid which) const;

    // "Optical Mon" of the parameter block is not "No".
    bool opticalMonitoring() const { return runSheet.opticalMonitoring(); }
    // Some layer names a monitor chip (a chip cell neither empty nor " ").
    bool anyMonitorChip() const;
};

// The monitor without a run sheet: every grid with its headings, hidden columns and number
// formats, kMonitorMinRows rows (kErrorAnalysisMinRows for the error analysis grid).
MonitorProcessModel newMonitorProcessModel();

// Sizes the grids for `layers` process layers (at least the minimum rows) and lays the monitor's
// headings, hidden columns and number formats over the run sheet's grids.
void applyMonitorLayout(MonitorProcessModel& model, int layers);

// Fills the OM Error Analysis grid from the process table: every row's material and, for an
// optical run sheet, its crystal thickness and its source's crystal and optical tooling factors.
void fillErrorAnalysisGrid(MonitorProcessModel& model);

// Row banding of the process table, the setup grids and the error analysis grid: the fill
// (0xRRGGBB) of a banded cell in the row pairs counted from the process table's row count
// `basicMaxRow`, none elsewhere. Odd rows white, even rows green-grey, the even rows of the
// operator's columns light blue and those of the range-mark column light red.
std::optional<unsigned> monitorBandFill(MonitorGrid grid, int row, int col, int basicMaxRow);
