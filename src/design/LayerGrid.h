#pragma once

#include "common/GridSheet.h"

#include <string>

// Columns of the layer grids F1Book1 (first side) and F1Book2 (second side); row i is layer i.
struct LayerColumns
{
    enum : int
    {
        Layer = 1,
        Material = 2,
        N = 3,
        K = 4,
        Phase = 5,
        Physical = 6,
        FWOT = 7,
        Optim = 8
    };
    static constexpr int kLastColumn = 8;
};

// Layer rows 1..1000; rows 1001 and 1002 lie below them as scratch rows.
inline constexpr int kLayerGridRows = 1000;
inline constexpr int kLayerScratchRow1 = 1001;
inline constexpr int kLayerScratchRow2 = 1002;

// Thickness units (design data row TH): the column that is edited and that stays when a design
// file is read.
enum ThicknessUnitCode : int
{
    kPhaseUnit = 0,    // phase thickness [deg]
    kPhysicalUnit = 1, // physical thickness [nm]
    kFwotUnit = 2,     // full-wave optical thickness
};

// Number format of a thickness cell for the value it will hold: "0.000" for the phase, "0.00" for
// the physical thickness and "0.00000" for the full-wave optical thickness, scientific above
// 99999, 999999 and 999 respectively. Other columns: "" (General).
std::string thicknessNumberFormat(int column, double value);
inline constexpr const char* kScientificFormat = "0.00E+00";

// Gives the three thickness cells of a row the formats of the values they hold.
void formatThicknessCells(GridSheet& grid, int row);

struct LayerRecount
{
    int count = 0;                // rows whose Optim. cell holds text
    double totalPhysicalNm = 0.0; // sum of their physical thicknesses
};

// Counts the layers of a grid: the rows among 1..scanRows whose column 8 holds text, and the sum
// of column 6 over them.
LayerRecount RecountLayers(const GridSheet& grid, int scanRows = kLayerGridRows);
