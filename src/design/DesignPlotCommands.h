#pragma once

#include <string>

class DesignDataSheet;
class MaterialLookup;
class TFrmDES;
struct DesignState;

// The hand-over between a design's Plot, Plot Over and Calculate commands and the plot windows.
struct PlotHandover
{
    // The next plot window activation must compute (and then clears it).
    bool PlotRecalcRequest = false;
    // The plot window has taken its snapshot of the current request.
    bool PlotParamsLoaded = false;
};

// The program's one hand-over.
PlotHandover& plotHandover();

// The overlay slot a Plot computes into, from the design data rows 18 (polarization), 19 (slot
// of the previous plot) and 20 (requested slot). Writes PolarizationChoice, PolarizationText,
// PlotOver and PlotOverSlot into the state and rows 19 and 20; a plain Plot (row 20 equal to row
// 19) restarts at slot 1. Past slot 10 the overlay series is reset (slot 0, rows 19 and 20 := 0).
struct PlotSlotDecision
{
    int slot = 0;
    bool plotOverEnabled = false;
    bool overLimit = false; // the eleventh overlay: refused
};
PlotSlotDecision choosePlotSlot(DesignDataSheet& data, DesignState& state);

// The message of a refused eleventh overlay.
extern const char* const kPlotOverLimitMessage;

// Which medium failed the absorption test.
enum class AbsorbingMedium
{
    None,
    Input,
    Substrate,
};

struct AbsorptionTestResult
{
    AbsorbingMedium medium = AbsorbingMedium::None;
    std::string name; // the entry name (at most 12 characters)
};

// The sweep grid of the design (PointStep, GridWavelengthUm[1..PointCount] from LambdaMinUm to
// LambdaMaxUm) and the absorption test of Calculate: the input medium always, the substrate of a
// two-sided design unless SkipSubstrateAbsorptionTest; EntryMediumN/K take each tested medium's
// n and k point by point up to the first point whose k is not exactly 0, which fails the test.
// Errors of the material lookup propagate.
AbsorptionTestResult testMediaAbsorption(DesignState& state, const std::string& inputMedium,
                                         const std::string& substrate, int sideCount,
                                         MaterialLookup& materials);

// The warning shown for an absorbing medium; minText and maxText are the wavelength range edits.
std::string absorbingMediumMessage(const AbsorptionTestResult& result, const std::string& minText,
                                   const std::string& maxText);

// The design window's commands (the Plot and Plot Over buttons, Calculate, and bringing up the
// linked plot window).
void plotDesign(TFrmDES& window);
void plotOverDesign(TFrmDES& window);
void calculateDesign(TFrmDES& window);
void bringUpPlotWindow(TFrmDES& window);
