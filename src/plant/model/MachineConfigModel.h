#pragma once

#include "common/MachineConfigFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DataFolders;

// The machine configuration being edited, as the manager window's controls and grids hold it, and
// the operations that initialise, save, read, check and compare it. No window: the manager shows
// the messages these operations return and asks its own questions.

inline constexpr const char* kNewMachineName = "New_Machine_Data";

// One row of the Sources grid; an empty text or an unset value is an empty cell.
struct SourceRowCells
{
    std::string name;
    std::string material;
    std::optional<std::int32_t> lineColor; // the colour of the "--" marker, unset when the cell is empty
    std::optional<double> crystalToolingFactor;
    std::optional<double> opticalToolingFactor;

    bool complete() const;
    bool anyFilled() const;
};

// One row of the Optical Monitor grid.
struct ChipRowCells
{
    std::string name;
    std::string substrate;
    std::string finish;
    std::string measurement;

    bool complete() const;
    bool anyFilled() const;
};

struct MachineConfigModel
{
    std::string name = kNewMachineName; // the name field
    std::string caption;                // the toolbar caption: the name last read or saved
    bool crystalMonitor = true;
    bool opticalMonitor = true;
    std::string medium; // the I/O medium field
    double angleOfIncidence = 0.0;
    int polarization = 0; // 0 Average, 1 S, 2 P
    double monochromatorMin = 400.0;
    double monochromatorMax = 900.0;
    // Grid rows 1 to MaxRow; the last is the entry row. Never empty.
    std::vector<SourceRowCells> sources{1};
    std::vector<ChipRowCells> chips{1};

    std::size_t sourceMaxRow() const { return sources.size(); }
    std::size_t chipMaxRow() const { return chips.size(); }
};

// The configuration as last initialised, read or saved; texts as the grids held them.
struct MachineConfigSnapshot
{
    std::string crystalMonitor;
    std::string opticalMonitor;
    std::string medium;
    double angleOfIncidence = 0.0;
    double sourceMaxRow = 1.0;
    double chipMaxRow = 1.0;
    std::string polarization;
    double monochromatorMin = 0.0;
    double monochromatorMax = 0.0;
    std::vector<MachineSource> sources;
    std::vector<MachineChip> chips;
};

enum class MachineMessageKind
{
    Information,
    Warning,
    Error
};

struct MachineMessage
{
    MachineMessageKind kind = MachineMessageKind::Information;
    std::string text;
};

// Resets the model to a new configuration: medium "AIR" (empty when `media` lacks it), angle 0,
// polarization Average, monochromator 400 to 900 nm, both grids down to their entry row with the
// first source's line colour $008080. The check boxes keep their states.
void initializeMachineConfig(MachineConfigModel& model, MachineConfigSnapshot& snapshot,
                             const std::vector<std::string>& media);

// The completeness check of both grids: the message of the first failing rule, or nothing.
std::optional<MachineMessage> checkMachineDataValidity(const MachineConfigModel& model);

// True when the manager should ask whether to save: a monitor is ticked, the model is complete and
// it differs from the snapshot.
bool machineConfigChanged(const MachineConfigModel& model, const MachineConfigSnapshot& snapshot);
// The question asked then.
std::string machineSaveQuestion(const std::string& name);

struct MonitorMaterialCleanup
{
    // Some configuration could not be read or failed its tally: nothing was deleted.
    bool skipped = false;
    std::vector<std::string> deleted; // monitor materials deleted, with their notes
};

// Deletes every monitor material file (and its notes) whose material is no source material of any
// configuration in MACDAT. When any configuration cannot be read or fails its tally, deletes
// nothing.
MonitorMaterialCleanup cleanUpMonitorMaterials(const DataFolders& folders);

struct MachineSaveResult
{
    bool saved = false;
    std::optional<MachineMessage> message;
    MonitorMaterialCleanup cleanup;
    bool imageFolderCreated = false;
};

// Validates the model and writes MACDAT/<model.name>; then the monitor material clean-up and the
// configuration's image folder. Refills the snapshot. Nothing is written when no monitor is ticked,
// the model is incomplete (its message) or MACDAT is missing ("Cannot find directory"). Throws
// FileIoError when the file cannot be written, StratavueError when the grids exceed 260 records.
MachineSaveResult saveMachineConfig(MachineConfigModel& model, MachineConfigSnapshot& snapshot,
                                    const DataFolders& folders);

struct MachineReadResult
{
    bool read = false;
    std::optional<MachineMessage> message;
};

// Reads and checks MACDAT/<name> and loads it into the model (after initialising it) and the
// snapshot; creates the image folder when missing. A missing folder or file, or a file that fails
// its check, gives the Part's message and leaves model and snapshot as they were. Row counts
// beyond the records present are bounded. The caller refreshes the source material list.
MachineReadResult readMachineConfig(const std::string& name, MachineConfigModel& model,
                                    MachineConfigSnapshot& snapshot, const DataFolders& folders,
                                    const std::vector<std::string>& media);

struct SourceMaterialList
{
    std::vector<std::string> materials;    // offered materials
    std::optional<MachineMessage> message; // a configuration failed its check: keep the old list
};

// The materials the Sources grid may offer: the material files of MATDAT that no other
// configuration uses as a source material, sorted. `editingName` is the toolbar caption; that
// configuration's own file is skipped unless it is the new-configuration name.
SourceMaterialList offeredSourceMaterials(const DataFolders& folders, const std::string& editingName);

// The run sheets (names without ".rst") whose record 2 names the configuration, sorted.
std::vector<std::string> runSheetsUsingMachine(const DataFolders& folders, const std::string& name);
