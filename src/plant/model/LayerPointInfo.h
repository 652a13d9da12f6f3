#pragma once

#include "plant/model/RunSheetModel.h"

#include <string>

class MaterialLookup;

// What the Layer Information window shows of one run-sheet layer: the layer's data, the monitor
// chip it is deposited on and the chip substrate's n and k at the layer's monitor wavelength, as
// the panel texts. No Qt; the run-sheet window fills the window from it (and a report can read it).
struct LayerPointInfo
{
    int layer = 0;          // k, the run-sheet row
    int positionOnChip = 0; // p
    int chipNumber = 0;     // q
    int chipCount = 0;      // Q

    std::string caption;             // "Layer " + p + " on Chip " + q
    std::string design;              // JvEdit1
    std::string machine;             // Panel52
    std::string material;            // Panel13
    std::string positionInRun;       // Panel15: k + " of " + layer count
    std::string chipPositionLabel;   // Panel6: "Position on Monitor Chip " + q
    std::string positionOnChipText;  // Panel16: p + " of " + layers on the chip
    std::string source;              // Panel17
    std::string designThickness;     // Panel18, two decimals
    std::string crystalThickness;    // Panel19, two decimals
    std::string chipThickness;       // Panel20, two decimals
    std::string wavelength;          // Panel21, one decimal
    std::string quarterWaves;        // Panel22, four decimals, empty when 0
    std::string cycles;              // Panel48
    std::string signalStart;         // Panel23
    std::string signalEnd;           // Panel33
    std::string lastMinimum;         // Panel50, "0.00", empty when none
    std::string lastMaximum;         // Panel53
    std::string relative;            // Panel55
    std::string termination;         // Panel57; "T&P" reads "Time & Power"
    std::string chipName;            // Panel35
    std::string chipPositionInStack; // Panel37: q + " of " + Q
    std::string chipSubstrate;       // Panel38
    std::string fabrication;         // Panel39
    std::string measurement;         // Panel40
    std::string refractiveIndex;     // Panel41, five decimals
    std::string extinction;          // Panel42, five decimals
};

// Gathers layer k of the run sheet (1-based). The chip is the nearest chip-table row c <= k that
// names a chip; the substrate of row c is loaded through `materials` and evaluated at the layer's
// monitor wavelength. A substrate the lookup refuses leaves n and k empty (the lookup reports it).
LayerPointInfo layerPointInfo(const RunSheetModel& model, int k, MaterialLookup& materials);
