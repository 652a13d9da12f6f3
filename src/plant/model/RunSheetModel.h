#pragma once

#include "common/GridSheet.h"

#include <array>
#include <string>

// A run sheet as data: the eight grids of the run sheet window and the values the run sheet keeps
// beside them. Row r of every grid is layer r in deposition order (row 1 next to the substrate).
// The builder, the reader and the window fill and edit these cells; no Qt.

// Basic Setup columns (F1Book1).
namespace BasicCol {
inline constexpr int Material = 1;
inline constexpr int LineColorSample = 2;
inline constexpr int CrystalThickness = 3;
inline constexpr int MonitorChip = 4;
inline constexpr int RangeMarker = 5;
inline constexpr int StepDown = 6;
inline constexpr int MonitorWavelength = 7;
inline constexpr int StepUp = 8;
inline constexpr int Qwot = 9;
inline constexpr int SignalStart = 10;
inline constexpr int SignalEnd = 11;
inline constexpr int ParameterName = 12;
inline constexpr int ParameterValue = 13;
inline constexpr int DesignThickness = 14;
inline constexpr int MaterialLambdaMin = 15;
inline constexpr int MaterialLambdaMax = 16;
inline constexpr int SourceName = 17;
inline constexpr int SourceMaterial = 18;
inline constexpr int SourceLineColor = 19;
inline constexpr int SourceCrystalTooling = 20;
inline constexpr int SourceOpticalTooling = 21;
inline constexpr int ChipName = 22;
inline constexpr int ChipSubstrate = 23;
inline constexpr int ChipFinish = 24;
inline constexpr int ChipMeasurement = 25;
inline constexpr int QuarterWaveThickness = 26;
inline constexpr int LayerOpticalTooling = 27;
inline constexpr int LayerLineColor = 28;
inline constexpr int ScaledOMThickness = 29;
inline constexpr int SavedChip = 31;
inline constexpr int SavedWavelength = 32;
inline constexpr int SavedCutoff = 33;
inline constexpr int SavedGain = 34;
inline constexpr int SavedXtalChange = 35;
inline constexpr int SavedCrucible = 36;
inline constexpr int SavedSweep = 37;
inline constexpr int SavedCrucible2 = 38;
inline constexpr int SavedXtalChange2 = 39;
inline constexpr int SavedSweep2 = 40;
inline constexpr int SavedCrucible3 = 41;
inline constexpr int SavedXtalChange3 = 42;
inline constexpr int SavedSweep3 = 43;
inline constexpr int SavedIADPower = 45;
inline constexpr int Count = 45;
} // namespace BasicCol

// Rows of the parameter list (Basic Setup column 12 names, column 13 values).
namespace ParamRow {
inline constexpr int ListParkingCell = 3;
inline constexpr int ActiveCell = 8;
inline constexpr int CrystalMon = 9;
inline constexpr int OpticalMon = 10;
inline constexpr int Medium = 11;
inline constexpr int Aoi = 12;
inline constexpr int SourceRows = 13;
inline constexpr int ChipRows = 14;
inline constexpr int LayerCount = 15;
inline constexpr int MediumLambdaMin = 16;
inline constexpr int MediumLambdaMax = 17;
inline constexpr int Polarization = 18;
inline constexpr int MonoMin = 19;
inline constexpr int MonoMax = 20;
inline constexpr int Count = 20;
} // namespace ParamRow

// Chip table columns (F1Book2, hidden).
namespace ChipCol {
inline constexpr int Layer = 1;
inline constexpr int Chip = 2;
inline constexpr int Substrate = 3;
inline constexpr int Faces = 4;
inline constexpr int LayersOnChip = 5;
inline constexpr int ReflOrTrans = 6;
inline constexpr int LambdaMin = 7;
inline constexpr int LambdaMax = 8;
inline constexpr int Count = 8;
} // namespace ChipCol

// Layer Termination (F1Book3) and OM Signal Analysis (F1Book4) columns used outside the window.
namespace TermCol {
inline constexpr int FirstResult = 3; // 3 to 8: the simulation's results
inline constexpr int LastResult = 8;
inline constexpr int Cutoff = 9;
inline constexpr int Count = 9;
} // namespace TermCol
namespace SignalCol {
inline constexpr int CrystalThickness = 3;
inline constexpr int Rate = 4;
inline constexpr int Gain = 5;
inline constexpr int FirstResult = 6; // 6 to 9: TSV and the three TSC windows
inline constexpr int LastResult = 9;
inline constexpr int Count = 9;
} // namespace SignalCol

// Crystal Sensor Setup columns (F1Book5).
namespace CrystalCol {
inline constexpr int Rate = 3;
inline constexpr int Sensors = 4;
inline constexpr int Cumulative = 5;
inline constexpr int XtalChange = 6;
inline constexpr int FirstXtalThickness = 7; // 7 to 10: sensors 1 to 4
inline constexpr int FirstSensorHead = 12;   // 12 to 15: sensors 1 to 4
inline constexpr int Count = 15;
} // namespace CrystalCol

// Source Setup columns (F1Book6).
namespace SourceCol {
inline constexpr int CrystalThickness = 3;
inline constexpr int Source = 4;
inline constexpr int Pockets = 5;
inline constexpr int Pocket = 6;
inline constexpr int Gas1Sccm = 7;
inline constexpr int Gas1Mbar = 8;
inline constexpr int Gas2Sccm = 9;
inline constexpr int Sweep = 10;
inline constexpr int IADPower = 11;
inline constexpr int SourceNumber = 12;
inline constexpr int Count = 12;
} // namespace SourceCol

// Co-Dep 2nd and 3rd Material columns (F1Book7, F1Book8).
namespace CoDepCol {
inline constexpr int Material = 3;
inline constexpr int Rate = 4;
inline constexpr int Source = 5;
inline constexpr int Pockets = 6;
inline constexpr int Pocket = 7;
inline constexpr int Sensor = 8;
inline constexpr int XtalChange = 9;
inline constexpr int Sweep = 10;
inline constexpr int SourceNumber = 11;
inline constexpr int FirstSensorHead = 12; // 12 to 15: sensors 1 to 4
inline constexpr int Count = 15;
} // namespace CoDepCol

// Grids keep at least this many rows, whatever the layer count.
inline constexpr int kRunSheetMinRows = 25;
inline constexpr int kRunSheetSources = 6;
inline constexpr int kRunSheetSensors = 4;

// The page names in the window's page order and the grid that shows each.
inline constexpr std::array<const char*, 7> kRunSheetPageNames = {
    "Basic Setup",  "Layer Termination",   "OM Signal Analysis", "Crystal Sensor Setup",
    "Source Setup", "Co-Dep 2nd Material", "Co-Dep 3rd Material"};

struct RunSheetModel
{
    // The grids under the window's names.
    GridSheet F1Book1; // Basic Setup, with the parameter list and working storage
    GridSheet F1Book2; // chip table (hidden)
    GridSheet F1Book3; // Layer Termination
    GridSheet F1Book4; // OM Signal Analysis
    GridSheet F1Book5; // Crystal Sensor Setup
    GridSheet F1Book6; // Source Setup
    GridSheet F1Book7; // Co-Dep 2nd Material
    GridSheet F1Book8; // Co-Dep 3rd Material

    std::string designName;  // JvEdit2
    std::string machineName; // Panel14

    // Head choice of crystal sensors 1 to 4 as the source/sensor file gives it (0 single, 1 dual,
    // 2 multi-crystal head), -1 when not set (hidden panels Panel24 to Panel27).
    std::array<int, kRunSheetSensors> sensorHeadChoice{-1, -1, -1, -1};

    bool CoDep2Used = false;
    bool CoDep3Used = false;
    // 2 to the power of the controller outputs assigned to source s's sweep pattern (entry s-1)
    // and to the IAD power pattern; 1 without a valid source/sensor file.
    std::array<int, kRunSheetSources> SweepPatternCount{1, 1, 1, 1, 1, 1};
    int IADPatternCount = 1;
    double ScalingFactor1 = 0.0, ScalingFactor2 = 0.0, ScalingFactor3 = 0.0;
    double RunSheetTotalOMThickness = 0.0;
    // The layer range to compute ("Start" and "End"); 0 when not set.
    int rangeStart = 0;
    int rangeEnd = 0;

    // The seven page grids in page order (F1Book1, F1Book3 .. F1Book8).
    std::array<GridSheet*, 7> pages();
    std::array<const GridSheet*, 7> pages() const;

    // "Counter[1]": the layer count (0 when not set).
    int layerCount() const;
    // "Optical Mon" is not "No".
    bool opticalMonitoring() const;
    // A parameter value of column 13.
    double parameter(int row) const { return F1Book1.number(row, BasicCol::ParameterValue); }
    // The number of source rows and chip rows of the parameter list (rounded, never below 0).
    int sourceRowCount() const;
    int chipRowCount() const;
};

// An empty run sheet: every grid with its headings and 25 rows, the parameter list's names.
RunSheetModel newRunSheetModel();

// Sets the rows of all eight grids to the layer count, at least 25.
void setRunSheetRows(RunSheetModel& model, int layerCount);

// A chip cell counts as empty when it is empty or " ".
bool chipCellEmpty(const std::string& text);

// A layer of this cutoff (Layer Termination column 9) is ended by its crystal: "Crystal", or "T&P"
// (time and power); "Auto" and "Manual" layers are ended on the optical monitor's signal.
bool crystalCutoff(const std::string& cutoff);

// The crystal count shown for a head choice: 0 -> "1", 1 -> "2", 2 -> "6"; "" for another value.
std::string crystalCountText(int headChoice);

// Cell styles the run sheet uses: the line colour sample "-" (size 48, bold, in a colour given as
// $00BBGGRR), bold red and bold black (size 9).
GridSheet::CellStyle lineSampleStyle(int lineColorBgr);
GridSheet::CellStyle boldRedStyle();
GridSheet::CellStyle boldBlackStyle();

// Copies a cell's value (number, text or empty) and style.
void copyCell(const GridSheet& from, int fromRow, int fromCol, GridSheet& to, int toRow, int toCol);
