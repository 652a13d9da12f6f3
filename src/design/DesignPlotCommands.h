#pragma once

#include <functional>
#include <string>

class DesignDataSheet;
class MdiChild;
class MaterialLookup;
class TFrmDES;
struct DesignState;
struct EngineState;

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
AbsorptionTestResult testMediaAbsorption(EngineState& state, const std::string& inputMedium,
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

// The polarization choice (MeanClick .. SP_MeanClick, code 0..4): another choice than the one
// shown resets the overlay series and the linked plot window's read-out choices; the field
// component choice is disabled for Mean and S, enabled for P and S && P.
void choosePolarization(TFrmDES& window, int choice);
// Opening the polarization menu: the S and P items only while the total angle is not 0.
void PopupMenu4Popup(TFrmDES& window);
// What the single/double toggle does besides switching the pages: the panels of the second side,
// the skip box and substrate thickness of a one-sided design, and the overlay reset.
void finishCoatedSidesToggle(TFrmDES& window, bool twoSided);
// Ends in-cell and edit typing before a design command (rows 57: 2 first side, 3 second side).
void endDesignEditing(TFrmDES& window);
// Overlay reset: PlotOverSlot := 0, Plot Over disabled, rows 19 and 20 := 0.
void resetOverlays(TFrmDES& window);
// FrmPLOT_Unchecked_Items_PopupMenu1: clears the read-out choices of the window's linked plot
// window.
void FrmPLOT_Unchecked_Items_PopupMenu1(TFrmDES& window);
