#pragma once

#include "common/DataFolders.h"
#include "common/DesignRecord.h"

#include <filesystem>
#include <string>

class GridSheet;
class DesignDataSheet;
class SavedStateSheet;
struct DesignState;

// Design files (".svu"): typed files of 520-byte records (TDesignRecord). Record i carries design
// parameter i, layer i of each side and target i; a design of FS and SS layers and T targets is
// stored as N = max(25, FS, SS, T) records.

inline constexpr int kMinDesignRecords = 25;
inline constexpr int kMaxDesignTargets = 1002;

// Record count of a design: the largest of 25 and the three counts.
int designRecordCount(int firstSideLayers, int secondSideLayers, int targets);

struct DesignRecordBuild
{
    DesignRecords records;
    // The design computed a phase: it was stored as a reflectance design (RTA 0, IA 0, Y ranges
    // 100/0 % and 0/80 dB). The window then shows "Reflectance" (storePhaseDesignAsReflectance
    // and the window's own quantity change).
    bool phaseStoredAsReflectance = false;
};

// Builds records 1..N from the design data sheet and the layer grids (WriteDES_Variable), after the
// window organized its data. firstSideTotalText and secondSideTotalText are the captions of the
// total thickness panels. Throws DesignValueError when a count, an integer row or a layer number is
// not a whole number.
DesignRecordBuild buildDesignRecords(const DesignDataSheet& data, const GridSheet& firstSide,
                                     const GridSheet& secondSide, const std::string& firstSideTotalText,
                                     const std::string& secondSideTotalText);

// The sheet side of storing a phase design as a reflectance design: row RTA := 0 in the design
// data sheet and in the saved-state sheet, rows MagnMAX and MagnMIN := 100 and 0.
void storePhaseDesignAsReflectance(DesignDataSheet& data, GridSheet& savedState);

// Dump_Optimization_Data_To_F1Book3: the target count of record 9 into row NoOfOP and targets
// 1..count into columns 4 to 10.
void dumpTargetsToDataSheet(const DesignRecords& records, DesignDataSheet& data);

// ConvertReadThicknessesFS / ConvertReadThicknessesSS for one layer group: recomputes the two forms
// other than the design's unit (record 1) from the unit's form, with the layer's n and k, the
// angle of record 1, the wavelength of record 3 and the input medium index n0. Another unit
// changes nothing.
void convertReadThicknesses(DesignLayerFields& layer, int unit, double aoiDeg, double dwlNm, double n0);

// A design file read, checked and brought up to date with the current library.
struct OpenedDesign
{
    DesignRecords records;  // n, k and thicknesses of every layer recomputed
    std::string designName; // the file name without folder and its last four characters
    double incidentIndexAtDWL = 0.0;
    int firstSideLayerCount = 0;
    int secondSideLayerCount = 0;
    // Coated sides the design opens with: as saved, or for an older file that does not store
    // them, 2 when it holds second-side layers (designCoatedSides).
    int coatedSides = 1;
    // Captions of the total thickness panels (records 3 and 4).
    std::string firstSideTotalText;
    std::string secondSideTotalText;
};

// Open_Stratavue_Design without the window: clears the read-only attribute, reads the file,
// refuses it when the tallies do not match, the records are fewer than its counts and media
// need (or more than 10000), a parameter, a layer thickness or a target value is not a finite
// number, a choice (thickness unit, quantity, axes, polarisation, coated sides) is outside its
// list, a text's length byte exceeds its field or a medium or layer material name holds a NUL;
// checks the three media and every layer material against the design's wavelengths,
// re-evaluates n and k of every layer at the design wavelength and recomputes its thicknesses.
// Uses a material model of its own and changes no program-wide state. Throws DesignFileRefused
// with the exact message, MaterialFileRejected when a library file fails its record check,
// FileIoError when the design file cannot be read or is not a regular file.
OpenedDesign readDesignForOpening(const std::filesystem::path& path,
                                  const DataFolders& folders = dataFolders());

// Publishes what a successful reading sets in the design state: LayerCount of both sides,
// DesignAOI, DesignAOIRad, DesignWavelength and IncidentIndexAtDWL.
void publishOpenedDesign(const OpenedDesign& design, DesignState& state);

// Fills a new design window's sheets from a reading: the saved-state sheet
// (Dump_ReadDES_To_F1Book4), the targets, data rows 1-12, 14-18, 23-48, 50, 61-63, 75, 76 and layer
// rows 1..count of both grids (numbers as numbers, material and flag as text). The window sets
// its selectors, panels and coated sides (OpenedDesign::coatedSides) itself.
void fillDesignSheets(const OpenedDesign& design, DesignDataSheet& data, GridSheet& firstSide,
                      GridSheet& secondSide, SavedStateSheet& savedState);
