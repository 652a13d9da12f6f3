#pragma once

#include "common/RunSheetFile.h"
#include "plant/model/RunSheetBuilder.h"
#include "plant/model/RunSheetModel.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

struct DataFolders;
class MaterialLookup;

// Opening a saved run sheet: the file stores only the user's choices, so the run sheet is rebuilt
// from the current design, machine configuration, source/sensor and monitor material files as a
// new one is, and the stored choices are laid over it. Choices the current files no longer allow
// are corrected. Nothing is written to disk. No Qt: the window side shows the messages and the
// scaling-factor dialog.

// A run sheet longer than this many records is refused unread: a run sheet holds max(layers, 9)
// records and a design at most 1000 first-side layers.
inline constexpr std::size_t kRunSheetOpenMaxRecords = 1000;

// A refusal of the opening: its message and how it is shown; nothing opens.
struct RunSheetOpenRefusal
{
    RunSheetMessageKind kind = RunSheetMessageKind::Error;
    std::string message;
};

// What the file gives the opening.
struct StoredRunSheet
{
    std::vector<TRunSheetRecord> records;
    std::string designName;  // record 1
    std::string machineName; // record 2
    // Offset, Shift and P-Shift [%] from records 1 to 3 (an empty text reads as 0).
    std::array<double, 3> scalingFactors{0.0, 0.0, 0.0};
    // TSC windows [s] from records 7 to 9; a text that is not a whole number keeps the default.
    std::array<int, 3> tscSeconds{5, 10, 15};
};

// Messages of the opening. A damaged run sheet is named by its file name.
std::string runSheetIncompatibleMessage(const std::string& file);
std::string runSheetDesignMissingMessage(const std::string& design);
std::string runSheetMachineMissingMessage(const std::string& machine);

// Reads and checks a run sheet file: between 9 and kRunSheetOpenMaxRecords whole records (judged
// by the length before reading), matching tallies, scaling-factor texts that are numbers or empty
// and finite wavelengths and gains; otherwise the incompatible-file refusal naming the file. A file
// that cannot be read refuses with the reading error's text. The file's permissions are not changed.
std::optional<RunSheetOpenRefusal> readStoredRunSheet(const std::filesystem::path& path, StoredRunSheet& out);

// Checks what the rebuild needs before any window exists: the design (present, compatible, with
// first-side layers), the machine configuration (present, compatible) and every first-side
// material among the machine's sources.
std::optional<RunSheetOpenRefusal> checkRunSheetSources(const StoredRunSheet& stored,
                                                        const DataFolders& folders);

// (1 - offset/100) (1 - shift/100) (1 + pShift/100).
double runSheetScalingMultiplier(const std::array<double, 3>& factors);

// The number of leading layer records that carry stored layer data for a design of `layers`
// first-side layers: r - 1 for the first record r (1 to layers) with an empty crystal change, 0
// when records 1 to `layers` all have one (or record 1 has none). Rows beyond it take the new-row
// defaults when it is above 0.
int runSheetScanIndex(const std::vector<TRunSheetRecord>& records, int layers);

struct OpenedRunSheet
{
    std::optional<RunSheetOpenRefusal> refusal; // set when the rebuild itself refused
    RunSheetModel model;
    int RunSheetScanIndex = 0;
    std::array<int, 3> tscSeconds{5, 10, 15};
    // Messages of the chip and wavelength rules that refused a stored choice, in order.
    std::vector<std::string> ruleMessages;
};

// Rebuilds the run sheet with the tooling factors scaled by the factors' multiplier and lays the
// stored choices over it: gains, crystal changes, cut-offs, pockets, sweep and IAD patterns,
// co-deposition settings, monitor chips and wavelengths through the chip and wavelength rules,
// per-crystal thicknesses of multi-crystal heads, then the corrections of stored values the
// current files do not allow.
OpenedRunSheet openStoredRunSheet(const StoredRunSheet& stored, const std::array<double, 3>& factors,
                                  const DataFolders& folders, MaterialLookup& materials);

// The per-crystal thicknesses of the multi-crystal heads (Crystal Sensor Setup columns 7 to 10):
// each figure is the thickness grown on one crystal, shown on the row before the change to the
// next crystal and on the last row.
void fillPerCrystalThicknesses(RunSheetModel& model);
