#pragma once

#include "common/DesignRecord.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/MaterialModel.h"
#include "plant/model/RunSheetModel.h"

#include <filesystem>
#include <string>
#include <vector>

struct DataFolders;

// Building a new run sheet from a design, a machine configuration, the machine's source/sensor
// file and the monitor material files. Nothing is written to disk. No Qt: the dialog and the main
// window show the messages returned here.

// Library entries looked up in the material and substrate folders of a data folder set, through a
// material model of its own (nothing program-wide changes).
class FolderMaterials final : public MaterialLookup
{
public:
    explicit FolderMaterials(const DataFolders& folders);

    void load(Library library, const std::string& entryName) override;
    void nkAt(double wavelengthUm, double& n, double& k) override;
    void validRangeNm(double& minNm, double& maxNm) override;

private:
    std::string m_materialFolder;
    std::string m_substrateFolder;
    MaterialModel m_model;
};

// The machine configurations offered: every file of the machine folder, sorted.
std::vector<std::string> runSheetMachineNames(const DataFolders& folders);

// Why the design file cannot give a run sheet (longer than a design can be, not readable, of the
// wrong layout or tallies, or naming more first-side layers than it holds): the refusal's message,
// empty when the file is sound; then records holds it. Permissions are not changed.
std::string designFileFault(const std::filesystem::path& path, const std::string& design, DesignRecords& records);

// A design the New Run Sheet dialog lists: its name (without ".svu") and, for a file that cannot
// give a run sheet, why (designFileFault): such a design is listed marked and cannot be chosen.
struct OfferedDesign
{
    std::string name;
    std::string fault;
    friend bool operator==(const OfferedDesign&, const OfferedDesign&) = default;
};

// The designs offered, sorted by name, damaged ones among them. Without a default machine: every
// design file. With one: only designs with at least one first-side layer whose every first-side
// material is one of the machine's source materials (exact comparison); nothing when the machine
// cannot be read. Each sound design file read for the machine is left read-only, as the design
// picker leaves it.
std::vector<OfferedDesign> newRunSheetDesigns(const DataFolders& folders, const std::string& defaultMachine);

enum class NewRunSheetOutcome
{
    Built,       // the model is complete
    Stop,        // a message, then nothing more
    DialogAgain, // a message, then the dialog opens again
};

enum class RunSheetMessageKind
{
    Information,
    Warning,
    Error,
};

struct NewRunSheetResult
{
    NewRunSheetOutcome outcome = NewRunSheetOutcome::Stop;
    RunSheetMessageKind kind = RunSheetMessageKind::Error;
    std::string message; // empty when built
    RunSheetModel model;
};

// The messages of the refusals.
std::string designIncompatibleMessage(const std::string& design);
std::string designEmptyMessage(const std::string& design);
std::string machineIncompatibleMessage(const std::string& machine);
std::string materialNotInMachineMessage(const std::string& material, const std::string& machine);

// Reads and checks the design (its records, tallies and first-side count) and the machine
// configuration, then fills every page: the layers in deposition order (row r = design layer
// N + 1 - r), the parameter list, source and chip rows, the row defaults, the monitor material
// rules with the co-deposition roles, sensor heads and pocket counts of the source/sensor file,
// crystal thicknesses and totals, and with optical monitoring the line colours, material ranges,
// optical-monitor thicknesses and the layer range marks. Library entries come from `materials`.
// A design or machine file that cannot be read at all stops with the reading error's text.
// `toolingMultiplier` scales the crystal and optical tooling factors of every source (an opened
// run sheet's scaling factors); the machine file itself is not changed.
NewRunSheetResult buildNewRunSheet(const std::string& design, const std::string& machine,
                                   const DataFolders& folders, MaterialLookup& materials,
                                   double toolingMultiplier = 1.0);

// Prints every grid of a run sheet, column by column, as "sheet (row,col) = text" lines
// (headings first), followed by the run sheet's flags. For the dump tool and tests.
std::string dumpRunSheet(const RunSheetModel& model);
