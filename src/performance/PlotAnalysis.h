#pragma once

#include "core/vurazo/MaterialLookup.h"

#include <string>

class GridSheet;
struct DesignState;

// Reloads of a plot window's design from its snapshot F1Book3 (column 1 rows 1 and 3..30, layers
// in columns 2..6 and 7..11) into a design state, with the layer thicknesses re-derived for an
// angle. Both write the re-derived thicknesses of the first side into columns 12..14 (phase,
// physical, full-wave optical) and of the second side into 15..17, and from there into the state's
// layer arrays. Material errors propagate.

// For an angle scan: the state's DesignAOI is the angle; each layer keeps its designed value in
// the design's thickness unit (row 16) and the other two forms follow at that angle.
void PLOT_Analysis_AOI_Scan(GridSheet& snapshot, DesignState& state, MaterialLookup& materials);

// For a thickness variation: DesignAOI from row 1; on the first side the working physical
// thickness in column 13 is the master, the second side is re-derived as in the scan.
void PLOT_Analysis_Thickness_Variation(GridSheet& snapshot, DesignState& state, MaterialLookup& materials);

// The thickness mode text of the analysis dialog for a thickness unit: "PHASE Thickness",
// "PHYSICAL Thickness", "OPTICAL Thickness" (empty for any other unit).
std::string thicknessModeText(int unit);
// The status prefix of an angle scan: "Phase Thickness - ", "Physical Thickness - ",
// "Optical Thickness - ".
std::string scanStatusPrefix(int unit);
