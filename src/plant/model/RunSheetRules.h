#pragma once

#include "plant/model/LayerWatch.h"
#include "plant/model/RunSheetModel.h"

#include <optional>
#include <string>

class MaterialLookup;

// The editing rules of a run sheet as operations on its model: the monitor chip and monitor
// wavelength of a layer, the plot range marks, the crystal-change bookkeeping, the "Default
// Settings" and the checks of typed source and co-deposition values. Each returns the message
// to show (information or warning box, OK only); the window and the reader show it. No Qt.

struct RunSheetRuleResult
{
    bool refused = false; // the entry was refused: the previous value is back, or the entry removed
    std::string message;  // empty: nothing to show
};

// Empties a layer's simulated termination results (Layer Termination columns 3 to 8) and
// signal-analysis results (OM Signal Analysis columns 6 to 9).
void clearTerminationResults(RunSheetModel& model, int row);
void clearSignalAnalysisResults(RunSheetModel& model, int row);
// Empties a layer's predicted signal: QWOT, start and end signal (Basic Setup) and both results.
void clearSignalPrediction(RunSheetModel& model, int row);
// Writes a layer's figures: cycles, last minimum and maximum and Relative (bold, 9 points, in its
// colour) into Layer Termination columns 3, 6, 7 and 8, TSV and the three TSC into OM Signal
// Analysis columns 6 to 9; a figure not found empties its cell. Without turning points only the
// TSC cells change.
void writeLayerFigures(RunSheetModel& model, int row, const LayerWatch::Figures& figures);

// The quarter-wave physical thickness [nm] at a wavelength [nm] for the index n: wavelength / (4 n).
double quarterWaveThickness(double wavelengthNm, double n);
// The index n whose quarter wave at the wavelength [nm] is `thicknessNm` thick: wavelength / (4 d);
// quarterWaveThickness backwards.
double indexOfQuarterWave(double wavelengthNm, double thicknessNm);

// Names `newChip` (a chip of Basic Setup column 22, or "" / " " to remove it) as the monitor chip
// of layer `row`, whose chip cell held `oldChip`. A named chip covers the layer and the following
// chipless layers; when its substrate does not cover the monitor wavelength of one of them the
// change is refused and the old chip is back. Rebuilds the chip table rows involved and clears
// the covered layers' results; a removed chip hands its layers to the chip above, or leaves them
// on "Crystal" termination when there is none. The substrate comes from `materials`.
RunSheetRuleResult changeMonitorChip(RunSheetModel& model, int row, const std::string& newChip,
                                     const std::string& oldChip, MaterialLookup& materials);

// Completes a typed monitor wavelength `typed` of layer `row`, whose wavelength before the edit
// was `previousNm` (0 = none). Checks the medium, monochromator, material and chip substrate
// limits (bounds included); a refusal restores the previous wavelength, or removes the entry when
// there was none. An accepted wavelength gets its step marks and column 26 (n of the layer
// material at wavelength / 1000 um from `materials`). "0" removes the wavelength; another
// non-positive entry restores the previous one silently. A layer left without a monitor
// wavelength is terminated by "Crystal".
RunSheetRuleResult enterMonitorWavelength(RunSheetModel& model, int row, const std::string& typed,
                                          double previousNm, MaterialLookup& materials);

// True when a wavelength meets every limit of the layer (medium, monochromator, material and,
// when the layer has a chip, its substrate), bounds included.
bool wavelengthWithinLimits(const RunSheetModel& model, int row, double wavelengthNm);

// A click on the range column of layer `row`: moves the "*" marks (at most two) and sets
// rangeStart and rangeEnd. Rows beyond the layer count are ignored.
void movePlotRangeMark(RunSheetModel& model, int row);

// The crystal-change toggle of layer `row` ("No" <-> "Yes", mirrored on the co-deposition pages),
// with the per-crystal thickness sums of multi-crystal sensors. A layer without a crystal sensor
// is left alone.
void toggleCrystalChange(RunSheetModel& model, int row);
// "Default Settings": every crystal change "No" with the per-sensor totals in the last row; every
// pocket, sweep pattern or IAD power pattern 1 (the co-deposition pages where they have a value).
void setAllCrystalChangesNo(RunSheetModel& model);
void setAllPocketsToOne(RunSheetModel& model);
void setAllSweepPatternsToOne(RunSheetModel& model);
void setAllIADPowersToOne(RunSheetModel& model);

inline constexpr const char* kRunSheetInvalidEntry = "Invalid numeric entry. Try again.";
extern const char* const kSweepPatternMessage;
extern const char* const kIADPowerMessage;

// Checks what was typed into a Source Setup cell (pocket 6, sweep pattern 10, IAD power 11) of
// `row`; `recorded` is the cell's value before typing. A refusal writes the recorded value back
// and returns the message. After an accepted entry the three columns are emptied below the layers.
RunSheetRuleResult checkSourceEntry(RunSheetModel& model, int row, int col, const std::string& entry,
                                    double recorded);
// The same for a co-deposition page (2 or 3): pocket 7 and sweep pattern 10, tested only when the
// recorded value is not 0; rows without a co-deposited material lose their typed values.
RunSheetRuleResult checkCoDepositionEntry(RunSheetModel& model, int page, int row, int col,
                                          const std::string& entry, double recorded);

// Row banding of the page grids (grid 1 = Basic Setup, 3 .. 8 the other pages): the fill
// (0xRRGGBB) of a cell of a banded column in the row pairs up to maxRow, none elsewhere. Odd rows
// are white, even rows green-grey, the even rows of the typed columns light blue and those of the
// range-mark column light violet.
std::optional<unsigned> runSheetBandFill(int grid, int row, int col, int maxRow);
inline constexpr unsigned kRunSheetBandEvenFill = 0xA3D0C4;
// The fill of a cell whose layer is being recomputed or whose "<"/">" is held.
inline constexpr unsigned kRunSheetBusyCellFill = 0x00FF00;
