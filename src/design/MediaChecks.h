#pragma once

#include "core/vurazo/LibraryEntries.h"

#include <string>
#include <vector>

struct DataFolders;
class MaterialModel;
struct DesignState;
class DesignDataSheet;

// The three media of a design.
enum class DesignMedium
{
    Input = 0,
    Substrate = 1,
    Output = 2,
};

// The design data row that names the medium (61, 62 or 63).
int mediumRow(DesignMedium medium);

struct OpticalConstants
{
    double n = 0.0;
    double k = 0.0;
};

// One medium lookup (LookupInputMedium, LookupSubstrate, LookupOutputMedium): checks the medium
// chosen in the medium's list (chosenName) against the design wavelengths of data rows 3, 5, 6
// and, when it covers them, makes it the design's medium: the name in the state and in its data
// row, n and k at the design wavelength, and for the input medium IncidentIndexAtDWL and row 58,
// for the substrate SubstrateIndexAtDWL and row 59. Sets DesignWavelengthEdit, LambdaMax and
// LambdaMin from rows 3, 5 and 6 first. A medium that does not cover the design throws
// DesignRangeRefused with the warning text and changes neither the rows nor the names; the list
// then goes back to the medium of the data row. A medium that is not in the substrate folder
// throws DesignRangeRefused with the missing-medium text.
OpticalConstants lookupMedium(DesignMedium medium, const std::string& chosenName, DesignDataSheet& data,
                              DesignState& state, MaterialModel& model, const DataFolders& folders);

// Constants of the three media at the design wavelength, in the order input, substrate, output.
struct MediaConstants
{
    OpticalConstants media[3];
};

// CheckDesignMaterialsInRange: judges proposed design wavelengths (the values the parameter edits
// put forward) against the three media of data rows 61 to 63 and every distinct layer material of
// each side (state.LayerMaterial, layers 1..LayerCount[side]; each material is loaded once per
// side). The proposed values are put into the state first (DesignWavelengthEdit, LambdaMin,
// LambdaMax). On the first failure throws DesignRangeRefused with the warning text; the caller
// restores its edits from the sheet. When all pass, evaluates the media at the proposed design
// wavelength: IncidentIndexAtDWL and row 58 from the input medium, SubstrateIndexAtDWL from the
// substrate, and returns the three media's n and k.
MediaConstants CheckDesignMaterialsInRange(const DesignWavelengths& proposed, DesignDataSheet& data,
                                           DesignState& state, MaterialModel& model,
                                           const DataFolders& folders);

// Position of a medium name in the medium list, or -1 when the list does not hold it (the list is
// searched once; a missing name never keeps the caller waiting).
int findMediumItem(const std::vector<std::string>& items, const std::string& name);
