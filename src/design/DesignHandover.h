#pragma once

#include "design/LayerGrid.h"

class GridSheet;
class DesignDataSheet;
struct DesignState;

// What PublishDesignParameters takes from the window's controls besides the design data sheet.
struct DesignWindowValues
{
    double aoiDeg = 0.0; // angle edit
    double aorDeg = 0.0; // off-axis angle edit
    double dwlNm = 0.0;  // design wavelength edit
    bool skipSubstrateAbsorptionTest = false;
    double substrateThicknessMm = 0.0;
    int xAxisAuto = 0; // 0 or 1, from the axis-auto lists
    int yAxisAuto = 0;
};

// Publishes the scalars of the design into the design state: the angles and the design
// wavelength from the window's edits, rows 4 to 12 (frequency, ranges), row 59, the field rows
// 85 to 91 (integers rounded), the substrate values, 10 axis divisions, the sweep ends from rows
// 5 and 6, and rows 64, 75, 76, 14 to 17 (strict integers; an empty or non-numeric cell throws
// DesignValueError before anything is published). The media lookups follow as separate calls.
void publishDesignParameters(const DesignDataSheet& data, const DesignWindowValues& window,
                             DesignState& state);

// The state values a design just read from a file gives (OpenFile_Read_Design_Data): angles,
// design wavelength and rows 4 to 12 from the sheet, and the media names from rows 61 to 63 (first
// 12 characters). The media lookups follow as separate calls.
void publishReadDesignParameters(const DesignDataSheet& data, DesignState& state);

struct OrganizedSide
{
    int layerCount = 0;
    double totalPhysicalNm = 0.0;
};

// Compacts one layer grid (OrganizingDataClick for one side): layer rows (column 1 not empty) among
// 1..scanRows move up over empty rows, cells of columns 3 to 7 become numbers with the thickness
// formats, layers are renumbered 1..count, rows count+1..scanRows are cleared; LayerMaterial,
// the three thicknesses, LayerOptimize and LayerN of the side are published for layers 1..count
// and LayerCount[side] is set. The grid's protection is restored afterwards.
OrganizedSide organizeLayerGrid(GridSheet& grid, int side, DesignState& state, int scanRows = kLayerGridRows);

struct OrganizedDesign
{
    OrganizedSide first;
    OrganizedSide second;
};

// Both sides, and rows 75 and 76 of the design data sheet := the layer counts.
OrganizedDesign organizeDesignLayers(GridSheet& firstSide, GridSheet& secondSide, DesignDataSheet& data,
                                     DesignState& state, int scanRows = kLayerGridRows);
