/*
 * Moves a machine configuration between its editing form and its record file, and keeps track of
 * the materials those files refer to. A successful save or read leaves the model and the snapshot
 * filled from the same data, and the change check later compares the two. A grid is its filled
 * rows plus one entry row, so the loops that check or save a grid stop one short of its size and a
 * read adds one row. Problems the user can act on come back as messages in the result. The source
 * materials named by the stored configurations decide which monitor materials are deleted and
 * which materials are offered.
 */
#include "plant/model/MachineConfigModel.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/RunSheetFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// The index is the model's polarization number and the text is what the file and the snapshot
// hold, so the order must not change: 1 is written as "S". Code that indexes the array with the
// model's number clamps that number first.
constexpr const char* kPolarizations[] = {"Ave", "S", "P"};
// Positions of the medium list a reader tries.
constexpr std::size_t kMediumSearchLimit = 251;

// Scales up, rounds to a whole number with halves going away from zero, and scales back. With 1
// decimal, 400.04 becomes 4000.4, then 4000, then 400, and so compares equal to 400.
double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// These two texts are the form in which the file and the snapshot keep a check box. A read takes
// anything other than "Yes" as unticked.
std::string yesNo(bool ticked)
{
    return ticked ? "Yes" : "No";
}

// Names that differ only in case compare as equal, so the stable sorts using this leave them in
// the order they came.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The regular files of a folder without a dot in their names (configurations and monitor
// materials carry no extension), sorted.
std::vector<std::string> recordFileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        const std::string name = entry.path().filename().string();
        // Files that isSaveTemporaryName recognises are passed over, so that a save's temporary
        // file is not taken for a record.
        if (entry.is_regular_file(typeError) && name.find('.') == std::string::npos && !isSaveTemporaryName(name))
            names.push_back(name);
    }
    // A directory iterator gives no defined order, so the sort is what makes the order of
    // processing the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The message names the grid, row and column of the first cell to fill in (or, on a partly
// typed entry row, to fill in or clear), so that the user finds it.
std::string missingDataMessage(const std::string& name, bool entryRow, const std::string& cell)
{
    return std::string("The Machine configuration ") + (entryRow ? " ' " : "' ") + name + " ' " +
           "cannot be saved. Some data is missing. Operation canceled.\n\nMissing: " + cell + ".";
}

// The order must match the flags in firstEmptySourceCell, because one index serves both arrays.
const char* const kSourceColumnNames[] = {"Source", "Material", "Line Color", "Crystal Tooling Factor",
                                          "Optical Tooling Factor"};
// Tied in the same way to the flags in firstEmptyChipCell.
const char* const kChipColumnNames[] = {"Chip", "Substrate", "Finish", "Measurement"};

// Row indexes count from 0 but the user counts from 1: index 0 with column "Material" gives
// "Sources grid, row 1, Material".
std::string cellName(const char* grid, std::size_t row, const char* column)
{
    return std::string(grid) + " grid, row " + std::to_string(row + 1) + ", " + column;
}

// The first empty cell of a row, by column.
std::string firstEmptySourceCell(const SourceRowCells& c, std::size_t row)
{
    // The flags stand in column order, so the first true one is the leftmost empty cell.
    const bool empty[] = {c.name.empty(), c.material.empty(), !c.lineColor, !c.crystalToolingFactor,
                          !c.opticalToolingFactor};
    for (std::size_t i = 0; i < std::size(empty); ++i)
        if (empty[i])
            return cellName("Sources", row, kSourceColumnNames[i]);
    return cellName("Sources", row, kSourceColumnNames[0]);
}

std::string firstEmptyChipCell(const ChipRowCells& c, std::size_t row)
{
    const bool empty[] = {c.name.empty(), c.substrate.empty(), c.finish.empty(), c.measurement.empty()};
    for (std::size_t i = 0; i < std::size(empty); ++i)
        if (empty[i])
            return cellName("Optical Monitor", row, kChipColumnNames[i]);
    return cellName("Optical Monitor", row, kChipColumnNames[0]);
}

void resetSnapshot(MachineConfigSnapshot& snapshot)
{
    // Assigning a fresh value also drops the source and chip rows, so nothing of an earlier
    // configuration survives in a field the caller does not set.
    snapshot = MachineConfigSnapshot{};
}

} // namespace

// The optional cells are tested for holding a value, not for the value itself, so a colour of 0 or
// a factor of 0.0 counts as filled.
bool SourceRowCells::complete() const
{
    return !name.empty() && !material.empty() && lineColor && crystalToolingFactor && opticalToolingFactor;
}

bool SourceRowCells::anyFilled() const
{
    return !name.empty() || !material.empty() || lineColor || crystalToolingFactor || opticalToolingFactor;
}

bool ChipRowCells::complete() const
{
    return !name.empty() && !substrate.empty() && !finish.empty() && !measurement.empty();
}

bool ChipRowCells::anyFilled() const
{
    return !name.empty() || !substrate.empty() || !finish.empty() || !measurement.empty();
}

// Sets the model and the snapshot side by side so that both start from the same defaults. The
// model's name and caption are left alone; readMachineConfig sets them itself after calling this.
void initializeMachineConfig(MachineConfigModel& model, MachineConfigSnapshot& snapshot,
                             const std::vector<std::string>& media)
{
    resetSnapshot(snapshot);
    snapshot.crystalMonitor = "Yes";
    snapshot.opticalMonitor = "Yes";
    // Without the medium AIR in SUBDAT the field stays empty.
    model.medium = std::find(media.begin(), media.end(), "AIR") != media.end() ? "AIR" : "";
    snapshot.medium = "AIR";
    model.angleOfIncidence = 0.0;
    model.polarization = 0;
    snapshot.polarization = "Ave";
    model.monochromatorMin = 400.0;
    snapshot.monochromatorMin = 400.0;
    model.monochromatorMax = 900.0;
    snapshot.monochromatorMax = 900.0;
    model.sources.assign(1, SourceRowCells{});
    model.chips.assign(1, ChipRowCells{});
    // A count of 1 stands for the entry row alone and matches the one-row grids assigned above.
    snapshot.sourceMaxRow = 1.0;
    snapshot.chipMaxRow = 1.0;
    // The preset colour makes anyFilled true for this row. The validity check still passes a new
    // configuration, because it returns before looking at a lone source row.
    model.sources[0].lineColor = kNewSourceLineColor;
}

// Takes the sources before the chips and returns at the first rule that fails. Rows above the
// entry row must be complete and the entry row below them must be blank: with three source rows,
// the first two are tested with complete() and the third must have no filled cell.
std::optional<MachineMessage> checkMachineDataValidity(const MachineConfigModel& model)
{
    const auto missing = [&](bool entryRow, const std::string& cell) {
        return MachineMessage{MachineMessageKind::Information, missingDataMessage(model.name, entryRow, cell)};
    };
    if (model.sourceMaxRow() <= 1)
        return std::nullopt;
    for (std::size_t r = 0; r + 1 < model.sources.size(); ++r)
        if (!model.sources[r].complete())
            return missing(false, firstEmptySourceCell(model.sources[r], r));
    if (model.sources.back().anyFilled())
        return missing(true, firstEmptySourceCell(model.sources.back(), model.sources.size() - 1));
    if (model.chipMaxRow() <= 1 && model.opticalMonitor)
        return std::nullopt;
    for (std::size_t r = 0; r + 1 < model.chips.size(); ++r)
        if (!model.chips[r].complete())
            return missing(true, firstEmptyChipCell(model.chips[r], r));
    // Calling back() relies on the model's rule that a grid keeps at least its entry row.
    if (model.chips.back().anyFilled())
        return missing(true, firstEmptyChipCell(model.chips.back(), model.chips.size() - 1));
    return std::nullopt;
}

// Runs through the fields and leaves at the first difference. A model without a ticked monitor or
// with missing data gives false, since saveMachineConfig would write no file for it either.
bool machineConfigChanged(const MachineConfigModel& model, const MachineConfigSnapshot& s)
{
    if (!model.crystalMonitor && !model.opticalMonitor)
        return false;
    if (checkMachineDataValidity(model))
        return false;
    if (yesNo(model.crystalMonitor) != s.crystalMonitor || yesNo(model.opticalMonitor) != s.opticalMonitor)
        return true;
    if (model.medium != s.medium)
        return true;
    // Angles are compared at one decimal: against 10.0, an angle of 10.04 is no change and 10.06
    // is one.
    if (roundTo(model.angleOfIncidence, 1) != roundTo(s.angleOfIncidence, 1))
        return true;
    if (static_cast<double>(model.sourceMaxRow()) != s.sourceMaxRow ||
        static_cast<double>(model.chipMaxRow()) != s.chipMaxRow)
        return true;
    const int p = std::clamp(model.polarization, 0, 2);
    if (kPolarizations[p] != s.polarization)
        return true;
    if (roundTo(model.monochromatorMin, 1) != roundTo(s.monochromatorMin, 1) ||
        roundTo(model.monochromatorMax, 1) != roundTo(s.monochromatorMax, 1))
        return true;
    // The size comparison has to come before the loops, which index the snapshot's rows with the
    // model's row numbers; a shorter snapshot would otherwise be read past its end. Subtracting 1
    // cannot wrap around because a grid is never empty.
    const std::size_t sourceRows = model.sources.size() - 1;
    if (s.sources.size() != sourceRows || s.chips.size() != model.chips.size() - 1)
        return true;
    for (std::size_t r = 0; r < sourceRows; ++r)
        if (model.sources[r].name != s.sources[r].name || model.sources[r].material != s.sources[r].material)
            return true;
    // The validity check has already required the cells of these rows, so the fallback values here
    // and below only matter if that rule is loosened. They are the same ones saveMachineConfig
    // writes, and the two places must stay in step.
    for (std::size_t r = 0; r < sourceRows; ++r)
        if (model.sources[r].lineColor.value_or(kEmptySourceLineColor) != s.sources[r].lineColor)
            return true;
    // Factors are compared at four decimals, so 100.00004 equals 100 and 100.0001 does not.
    for (std::size_t r = 0; r < sourceRows; ++r)
        if (roundTo(model.sources[r].crystalToolingFactor.value_or(0.0), 4) !=
                roundTo(s.sources[r].crystalToolingFactor, 4) ||
            roundTo(model.sources[r].opticalToolingFactor.value_or(0.0), 4) !=
                roundTo(s.sources[r].opticalToolingFactor, 4))
            return true;
    for (std::size_t r = 0; r + 1 < model.chips.size(); ++r) {
        const ChipRowCells& c = model.chips[r];
        const MachineChip& k = s.chips[r];
        if (c.name != k.name || c.substrate != k.substrate || c.finish != k.finish ||
            c.measurement != k.measurement)
            return true;
    }
    return false;
}

std::string machineSaveQuestion(const std::string& name)
{
    return "Do you want to save changes you made to the machine configuration ' " + name + " ' ?";
}

// Works in two passes: it first gathers the source materials of the stored configurations, then
// deletes the monitor materials not among them. The first pass must be finished before anything is
// deleted, because the last configuration read may still name a material.
MonitorMaterialCleanup cleanUpMonitorMaterials(const DataFolders& folders)
{
    MonitorMaterialCleanup result;
    std::set<std::string> used;
    for (const std::string& name : recordFileNames(folders.MC_FilesFolder)) {
        try {
            for (const std::string& m : machineConfigSourceMaterials(
                     readCheckedMachineConfigRecords(fs::path(folders.MC_FilesFolder) / name)))
                used.insert(m);
        } catch (const StratavueError&) {
            // A configuration that cannot be trusted could name any material: delete nothing.
            result.skipped = true;
            return result;
        }
    }
    for (const std::string& material : recordFileNames(folders.DM_MaterialFilesFolder)) {
        if (used.count(material) != 0)
            continue;
        const fs::path path = fs::path(folders.DM_MaterialFilesFolder) / material;
        // A failure to clear the read-only mark is ignored here, because the remove below decides
        // whether the material counts as deleted.
        try {
            setReadOnly(path, false);
        } catch (const StratavueError&) {
        }
        std::error_code ec;
        // The call returns false on an error and also when the file is already gone. Either way
        // the material is not listed and its notes are left in place.
        if (!fs::remove(path, ec))
            continue;
        result.deleted.push_back(material);
        // The notes file is named after the material with ".txt" added, so "Gold" has "Gold.txt".
        // Notes that are missing or cannot be removed do not take the material off the list.
        fs::remove(fs::path(folders.DMMC_FilesFolder) / (material + ".txt"), ec);
    }
    return result;
}

// The order of steps matters. A write that throws leaves the snapshot and caption untouched, so
// the model is still compared with the last state that was stored. The clean-up follows the write
// so that it reads the new file and keeps the monitor materials the file now names.
MachineSaveResult saveMachineConfig(MachineConfigModel& model, MachineConfigSnapshot& snapshot,
                                    const DataFolders& folders)
{
    MachineSaveResult result;
    if (!model.crystalMonitor && !model.opticalMonitor)
        return result;
    if (auto message = checkMachineDataValidity(model)) {
        result.message = std::move(message);
        return result;
    }

    MachineConfigData data;
    data.crystalMonitor = yesNo(model.crystalMonitor);
    data.opticalMonitor = yesNo(model.opticalMonitor);
    data.medium = model.medium;
    // A number outside the range is drawn to the nearest end, so 5 is written as "P".
    data.polarization = kPolarizations[std::clamp(model.polarization, 0, 2)];
    data.angleOfIncidence = model.angleOfIncidence;
    data.monochromatorMin = model.monochromatorMin;
    data.monochromatorMax = model.monochromatorMax;
    // The entry row is left out: a grid of three rows writes two sources, and a lone entry row
    // writes none, even with its preset colour.
    for (std::size_t r = 0; r + 1 < model.sources.size(); ++r) {
        const SourceRowCells& c = model.sources[r];
        data.sources.push_back({c.name, c.material, c.lineColor.value_or(kEmptySourceLineColor),
                                c.crystalToolingFactor.value_or(0.0), c.opticalToolingFactor.value_or(0.0)});
    }
    for (std::size_t r = 0; r + 1 < model.chips.size(); ++r) {
        const ChipRowCells& c = model.chips[r];
        data.chips.push_back({c.name, c.substrate, c.finish, c.measurement});
    }
    // Assembling comes before any file access, so an exception from it leaves the stored file and
    // the snapshot as they were.
    const std::vector<TMachineConfigRecord> records = assembleMachineConfigRecords(data);

    std::error_code ec;
    if (!fs::is_directory(folders.MC_FilesFolder, ec)) {
        result.message = MachineMessage{MachineMessageKind::Warning, "Cannot find directory"};
        return result;
    }
    writeMachineConfigRecords(fs::path(folders.MC_FilesFolder) / model.name, records);
    result.saved = true;

    // The snapshot holds the texts as the grids had them (the file cuts them to their fields).
    resetSnapshot(snapshot);
    snapshot.crystalMonitor = data.crystalMonitor;
    snapshot.opticalMonitor = data.opticalMonitor;
    snapshot.medium = model.medium;
    snapshot.angleOfIncidence = model.angleOfIncidence;
    snapshot.sourceMaxRow = static_cast<double>(model.sourceMaxRow());
    snapshot.chipMaxRow = static_cast<double>(model.chipMaxRow());
    snapshot.polarization = data.polarization;
    snapshot.monochromatorMin = model.monochromatorMin;
    snapshot.monochromatorMax = model.monochromatorMax;
    snapshot.sources = data.sources;
    snapshot.chips = data.chips;
    // The caption is what offeredSourceMaterials receives as its editing name, so after a save
    // under another name it is the newly written file that is skipped there.
    model.caption = model.name;

    result.cleanup = cleanUpMonitorMaterials(folders);
    const fs::path images = fs::path(folders.MachineImagesFolder) / model.name;
    // An existing folder leaves imageFolderCreated false. Errors go into ec, so a folder that
    // cannot be made does not turn a finished save into a failure.
    if (!fs::exists(images, ec))
        result.imageFolderCreated = fs::create_directories(images, ec);
    return result;
}

// The records are read and checked into a local variable first, because initializeMachineConfig
// wipes the rows and most fields of the model. An empty name returns with read false and no
// message.
MachineReadResult readMachineConfig(const std::string& name, MachineConfigModel& model,
                                    MachineConfigSnapshot& snapshot, const DataFolders& folders,
                                    const std::vector<std::string>& media)
{
    MachineReadResult result;
    if (name.empty())
        return result;
    std::error_code ec;
    if (!fs::is_directory(folders.MC_FilesFolder, ec)) {
        result.message = MachineMessage{MachineMessageKind::Warning, "Cannot find the ' MACDAT ' directory"};
        return result;
    }
    const fs::path path = fs::path(folders.MC_FilesFolder) / name;
    if (!fs::exists(path, ec)) {
        result.message = MachineMessage{MachineMessageKind::Information,
                                        "The Machine configuration file ' " + name + " ' " +
                                            "does not exist. Operation canceled."};
        return result;
    }
    std::vector<TMachineConfigRecord> records;
    try {
        records = readCheckedMachineConfigRecords(path);
    } catch (const StratavueError&) {
        result.message = MachineMessage{MachineMessageKind::Error, machineConfigIncompatibleMessage(name)};
        return result;
    }

    initializeMachineConfig(model, snapshot, media);
    model.name = name;
    model.caption = name;
    const MachineConfigData data = machineConfigFromRecords(records);
    snapshot.crystalMonitor = data.crystalMonitor;
    model.crystalMonitor = data.crystalMonitor == "Yes";
    snapshot.opticalMonitor = data.opticalMonitor;
    model.opticalMonitor = data.opticalMonitor == "Yes";
    snapshot.medium = data.medium;
    // The search stops after the first 251 media. If the file's medium is not among them, the
    // field becomes empty while the snapshot keeps the file's text, so the medium then counts as
    // changed.
    const std::size_t searched = std::min(media.size(), kMediumSearchLimit);
    model.medium = std::find(media.begin(), media.begin() + static_cast<long>(searched), data.medium) !=
                           media.begin() + static_cast<long>(searched)
                       ? data.medium
                       : std::string();
    snapshot.angleOfIncidence = data.angleOfIncidence;
    model.angleOfIncidence = data.angleOfIncidence;
    // These counts come straight from the records and not from the rows loaded. If they disagree
    // with the grids built below, machineConfigChanged reports a difference.
    snapshot.sourceMaxRow = records[1].ItemValue;
    snapshot.chipMaxRow = records[2].ItemValue;
    snapshot.monochromatorMin = data.monochromatorMin;
    snapshot.monochromatorMax = data.monochromatorMax;
    model.monochromatorMin = data.monochromatorMin;
    model.monochromatorMax = data.monochromatorMax;
    model.polarization = 0;
    // A text that matches none of the three leaves the model at 0 and the snapshot at the "Ave"
    // set by the initialisation, so the two still agree.
    for (int p = 0; p < 3; ++p)
        if (data.polarization == kPolarizations[p]) {
            model.polarization = p;
            snapshot.polarization = data.polarization;
        }

    // The extra row is the entry row: two stored sources make three rows. It replaces the row with
    // the preset colour and stays wholly blank, as checkMachineDataValidity demands once there are
    // rows above it.
    model.sources.assign(data.sources.size() + 1, SourceRowCells{});
    for (std::size_t r = 0; r < data.sources.size(); ++r) {
        const MachineSource& s = data.sources[r];
        model.sources[r] = {s.name, s.material, s.lineColor, s.crystalToolingFactor, s.opticalToolingFactor};
    }
    model.chips.assign(data.chips.size() + 1, ChipRowCells{});
    for (std::size_t r = 0; r < data.chips.size(); ++r) {
        const MachineChip& c = data.chips[r];
        model.chips[r] = {c.name, c.substrate, c.finish, c.measurement};
    }
    snapshot.sources = data.sources;
    snapshot.chips = data.chips;

    const fs::path images = fs::path(folders.MachineImagesFolder) / name;
    if (!fs::exists(images, ec))
        fs::create_directories(images, ec);
    result.read = true;
    return result;
}

// Lists the material files, gathers the materials used by configurations, and offers the
// difference. One configuration that fails its check ends the search with a message and no
// materials, since what it uses cannot be known.
SourceMaterialList offeredSourceMaterials(const DataFolders& folders, const std::string& editingName)
{
    SourceMaterialList result;
    std::vector<std::string> materials;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folders.MaterialFilesFolder, ec)) {
        std::error_code typeError;
        // Unlike recordFileNames, this keeps names that contain a dot.
        if (entry.is_regular_file(typeError) && !isSaveTemporaryName(entry.path().filename().string()))
            materials.push_back(entry.path().filename().string());
    }
    std::set<std::string> used;
    for (const std::string& name : recordFileNames(folders.MC_FilesFolder)) {
        std::vector<TMachineConfigRecord> records;
        try {
            records = readCheckedMachineConfigRecords(fs::path(folders.MC_FilesFolder) / name);
        } catch (const StratavueError&) {
            result.message =
                MachineMessage{MachineMessageKind::Error, machineConfigIncompatibleMessage(name)};
            return result;
        }
        // The skip comes after the read, so the edited configuration's own file must pass its
        // check too. Its materials remain on offer because they are not added to the used set. A
        // file stored under the new-configuration name is counted like any other.
        if (name == editingName && editingName != kNewMachineName)
            continue;
        for (const std::string& m : machineConfigSourceMaterials(records))
            used.insert(m);
    }
    for (const std::string& m : materials)
        if (used.count(m) == 0)
            result.materials.push_back(m);
    std::stable_sort(result.materials.begin(), result.materials.end(), lessIgnoringCase);
    return result;
}

std::vector<std::string> runSheetsUsingMachine(const DataFolders& folders, const std::string& name)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folders.AppFilesFolder, ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.path().extension() != ".rst" ||
            isSaveTemporaryName(entry.path().filename().string()))
            continue;
        try {
            const std::vector<TRunSheetRecord> records = readRunSheetRecords(entry.path());
            // The size is tested first because the name sits in the second record; a shorter run
            // sheet is passed over.
            if (records.size() >= 2 && records[1].HeaderText == name)
                names.push_back(entry.path().stem().string());
        } catch (const StratavueError&) {
            // A run sheet that cannot be read names no configuration.
        }
    }
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}
