/*
 * Turns the material editor's values into records and carries out the library commands that read,
 * write and delete material, notes and source/sensor files on disk. Opening a material also works
 * out its co-deposition rows from the roles stored in the other checked materials. Saving gathers
 * the answers into a pending save, which is written at once or kept until the busy flag clears and
 * a retry writes it. The source check flag and the loaded source number link these calls: opening
 * sets them, a source change reads the flag, and saving compares against the number.
 */
#include "monitor/model/config/MaterialLibrary.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/SourceSensorFile.h"
#include "common/Errors.h"
#include "monitor/model/config/CoDepositionChecks.h"
#include "monitor/model/logs/FileBusyGuard.h"
#include "monitor/model/MonitorState.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Text at or below the limit comes back unchanged, so the stored times and texts are never padded
// here.
std::string cut(const std::string& text, std::size_t length)
{
    return text.size() > length ? text.substr(0, length) : text;
}

// The extension is appended as plain text, so a machine name that itself contains a dot keeps all
// its parts.
fs::path sourceSensorPath(const DataFolders& folders, const std::string& machine)
{
    return fs::path(folders.DMMC_FilesFolder) / (machine + ".ssf");
}

} // namespace

// The vector index is the record number minus one. One record can carry unrelated items side by
// side: record 1 holds a value, a time text and the role of sensor 1.
std::vector<TDMMaterialRecord> buildMaterialRecords(const MaterialEditorValues& editor)
{
    std::vector<TDMMaterialRecord> records(kMonitorMaterialRecordCount);
    // Values are narrowed to float and tallies count from 1, so values[2], the Source, lands in
    // records[2] with tally 3. Index 36 is left out because it gets its own tally below.
    for (std::size_t i = 0; i < 36; ++i) {
        records[i].Value = static_cast<float>(editor.values[i]);
        records[i].RecordTally = static_cast<std::int32_t>(i + 1);
    }
    for (std::size_t i = 0; i < 7; ++i)
        records[i].ShortText = cut(editor.times[i], 7);
    for (std::size_t k = 0; k < 4; ++k) {
        // Roles go to records 1 to 4 and toolings to records 5 to 8; `open` reads the toolings
        // back with the same k + 4 offset, so the two must change together.
        records[k].LongText = editor.coDeposition ? cut(editor.roles[k], 20) : "";
        records[k + 4].LongText = editor.coDeposition ? cut(editor.toolings[k], 20) : "100.0";
    }
    records[36].RecordTally = kMonitorMaterialLastTally;
    return records;
}

// The panel takes precedence over the list choice. For material "Silver" with panels Thickness,
// OwnRate, Hidden, Hidden and "Gold" chosen in the third row, the result is "Th Xtal", "Silver",
// "Gold" and an empty text.
std::array<std::string, 4> coDepositionRolesOf(const CoDepositionRows& rows, const std::string& material)
{
    std::array<std::string, 4> roles;
    for (int k = 0; k < 4; ++k) {
        if (rows.panel[k] == RolePanel::Thickness)
            roles[k] = kThicknessRole;
        else if (rows.panel[k] == RolePanel::OwnRate)
            roles[k] = material;
        else
            roles[k] = rows.choice[k];
    }
    return roles;
}

// Only references are kept, so the folders, the state and the question handler must outlive the
// library.
MaterialLibrary::MaterialLibrary(const DataFolders& folders, MonitorState& state,
                                 MaterialLibraryQuestions& questions)
    : m_folders(folders), m_state(state), m_questions(questions)
{
}

std::vector<TDMMaterialRecord> MaterialLibrary::newMaterial(std::vector<std::string>& notes)
{
    notes = {kNewMaterialNotes};
    // Armed at once, so the first source change on a new material already looks for dependents.
    sourceChangeCheckArmed = true;
    return newMonitorMaterialRecords();
}

SourceSensorReload MaterialLibrary::reloadSourceSensorFile(const std::string& machine,
                                                           std::vector<TSourceSensorRecord>& records)
{
    // The check stays off if the file is refused; the next `sourceChanged` call then only arms it
    // again and gives no notice.
    sourceChangeCheckArmed = false;
    records.clear();
    const fs::path ssf = sourceSensorPath(m_folders, machine);
    if (!fs::exists(ssf)) {
        sourceChangeCheckArmed = true;
        return SourceSensorReload::Missing;
    }
    try {
        records = readSourceSensorFile(ssf);
    } catch (const FileFormatError&) {
        m_questions.tell(LibraryMessage::Error,
                         "The Deposition Monitor Source/Sensor file ' " + ssf.filename().string() + " ' " +
                             "that the Stratavue program attempts to open " +
                             "is not compatible with required format. Operation canceled.");
        return SourceSensorReload::Refused;
    }
    sourceChangeCheckArmed = true;
    return SourceSensorReload::Accepted;
}

std::optional<OpenedMaterial> MaterialLibrary::open(const std::string& name, const std::string& machine,
                                                    const std::vector<std::string>& checkedMaterials)
{
    // The guard lives until the function returns, so it also spans the reads of the other
    // materials and of the source/sensor file.
    FileBusyGuard busy(m_state);
    OpenedMaterial opened;
    try {
        // A refusal returns before any member is touched, so the check flag and the loaded source
        // number still belong to the previous material.
        opened.records = readCheckedMonitorMaterial(monitorMaterialPath(m_folders, name));
    } catch (const FileFormatError&) {
        m_questions.tell(LibraryMessage::Error,
                         "The Deposition Monitor Material file ' " + name + " ' " +
                             "that the Stratavue program attempts to open is not compatible" +
                             " with required format. Operation canceled.");
        return std::nullopt;
    }
    // Off while the page is filled: the next `sourceChanged` would otherwise treat the loaded
    // value as a user's change. Only an accepted source/sensor file switches it on again below.
    sourceChangeCheckArmed = false;
    const auto roles = sensorRoles(opened.records);
    const double source = opened.records[2].Value;
    opened.rows.reset();

    // One other material naming this one in its roles is enough, so the scan stops there. The rows
    // then stay as `reset` left them, without candidates.
    for (const std::string& other : checkedMaterials) {
        if (other == name)
            continue;
        const auto otherRoles =
            sensorRoles(readMonitorMaterialRecords(monitorMaterialPath(m_folders, other)));
        if (std::find(otherRoles.begin(), otherRoles.end(), name) != otherRoles.end()) {
            opened.coDepositedByOther = true;
            break;
        }
    }
    if (!opened.coDepositedByOther) {
        std::vector<std::string> candidates;
        std::vector<double> sources;
        for (const std::string& other : checkedMaterials) {
            const auto records = readMonitorMaterialRecords(monitorMaterialPath(m_folders, other));
            // A file with fewer than three records counts as source 0 instead of being read out of
            // range.
            const double otherSource = records.size() > 2 ? records[2].Value : 0.0;
            // A candidate needs a different source and no co-deposition of its own. With source 2
            // open, a plain material on source 3 qualifies, while one on source 2 does not. The
            // opened material needs no name test, because its own source equals `source`.
            if (otherSource != source && !rolesDefineCoDeposition(sensorRoles(records))) {
                candidates.push_back(other);
                sources.push_back(otherSource);
            }
        }
        // The four rows get the same candidates even when the material defines no co-deposition,
        // so the lists are filled either way.
        for (auto& list : opened.rows.list)
            list = candidates;
        opened.definesCoDeposition = rolesDefineCoDeposition(roles);
        if (opened.definesCoDeposition) {
            const std::string sourceText = shortestNumberText(std::round(source));
            // The stored roles are replayed as button presses and choices: thickness rows first,
            // then rows with the material's own name, then the rest. With "Silver" open and roles
            // "Th Xtal", "Silver", "Gold" and empty, row 0 is pressed, then row 1, then "Gold" is
            // chosen in row 2 if it is a candidate, and row 3 is skipped.
            for (int k = 0; k < 4; ++k)
                if (roles[k] == kThicknessRole)
                    opened.rows.sensorButton(k, sourceText);
            for (int k = 0; k < 4; ++k)
                if (roles[k] == name)
                    opened.rows.sensorButton(k, sourceText);
            for (int k = 0; k < 4; ++k) {
                // This pass depends on the panels left by the two before it, so it has to come
                // last.
                if (opened.rows.panel[k] != RolePanel::Hidden || roles[k].empty())
                    continue;
                // A role that is no longer a candidate, for instance because its material is not
                // checked any more, leaves the row without a choice. `sources` runs parallel to
                // `candidates`, so the position found serves both.
                auto it = std::find(candidates.begin(), candidates.end(), roles[k]);
                if (it != candidates.end())
                    opened.rows.choose(k, *it, sources[it - candidates.begin()]);
            }
            // The stored toolings replace the 100.0 from `reset`; without a co-deposition that
            // default stays.
            for (int k = 0; k < 4; ++k)
                opened.rows.tooling[k] = opened.records[k + 4].LongText;
        }
    }

    // A material without a notes file shows the empty notes, never the previous material's.
    const fs::path notes = monitorMaterialNotesPath(m_folders, name);
    opened.notes =
        fs::exists(notes) ? readMonitorMaterialNotes(notes) : std::vector<std::string>{kNewMaterialNotes};

    const fs::path ssf = sourceSensorPath(m_folders, machine);
    // A missing file does not stop the open: the material is still returned, with
    // sourceSensorFileAccepted false.
    if (!fs::exists(ssf)) {
        m_questions.tell(LibraryMessage::Information,
                         "The Source/Sensor Configuration file ' " + ssf.filename().string() +
                             " ' that was created when the Material file ' " + name +
                             " ' was originally saved does not exist. You will" +
                             " need to re-define the Source/Sensor configuration. ");
        return opened;
    }
    try {
        opened.sourceSensorRecords = readSourceSensorFile(ssf);
    } catch (const FileFormatError&) {
        m_questions.tell(LibraryMessage::Error,
                         "The Deposition Monitor Source/Sensor file ' " + ssf.filename().string() + " ' " +
                             "that the Stratavue program attempts to open " +
                             "is not compatible with required format. Operation canceled.");
        return opened;
    }
    opened.sourceSensorFileAccepted = true;
    sourceChangeCheckArmed = true;
    // The baseline `save` compares the edited Source with, and the value it puts back when the
    // reset of dependents is declined.
    loadedSourceNumber = source;
    return opened;
}

void MaterialLibrary::sourceChanged(const std::string& material,
                                    const std::vector<std::string>& checkedMaterials)
{
    // A disarmed check swallows exactly one change and arms itself, so the following change is
    // examined.
    if (!sourceChangeCheckArmed) {
        sourceChangeCheckArmed = true;
        return;
    }
    // This only informs. Resetting the dependents is asked about and recorded in `save`.
    const auto dependents = coDepositionDependents(m_folders, checkedMaterials, material);
    if (!dependents.empty())
        m_questions.noticeDependents(material, dependents);
}

SaveResult MaterialLibrary::save(const SaveRequest& request)
{
    // Request and records are copied now, so edits made while a deferred save waits do not alter
    // what gets written.
    PendingSave pending{request, buildMaterialRecords(request.editor), {}, false};
    const bool exists = fs::exists(monitorMaterialPath(m_folders, request.name));
    if (exists) {
        // No and Cancel both end here with the default result, whose outcome is Cancelled.
        if (m_questions.ask("The Deposition Monitor Material file ' " + request.name +
                            " ' already exists. Do you want to overwrite it ?") != LibraryAnswer::Yes)
            return {};
        // Every question comes first; the dependents are reset only once the save is sure.
        if (request.editor.values[2] != loadedSourceNumber) {
            const auto dependents = coDepositionDependents(m_folders, request.checkedMaterials, request.name);
            if (!dependents.empty()) {
                // Only YES schedules the reset. NO and a closed dialog let the save go on with the
                // opened source: if 2 was loaded and 3 typed, record 3 is written as 2 and
                // sourceRestored tells the caller.
                if (m_questions.confirmDependentReset(false, request.name, dependents) == 1) {
                    pending.resets = dependents;
                } else {
                    pending.records[2].Value = static_cast<float>(loadedSourceNumber);
                    pending.sourceRestored = true;
                }
            }
        }
        sourceChangeCheckArmed = true;
        const auto sheets = runSheetsUsingMaterial(m_folders, request.machine, request.name);
        if (!sheets.empty() && m_questions.confirmRunSheets(false, request.name, sheets) != 1) {
            // The restored source is reported even though nothing is saved; the scheduled resets
            // are dropped with `pending`.
            SaveResult cancelled;
            cancelled.sourceRestored = pending.sourceRestored;
            return cancelled;
        }
    }
    // Tested after the last question, so a deferred save needs no further answers. Nothing on disk
    // has changed at this point.
    if (m_state.DMFileBusy) {
        m_saveRetryState = exists ? 10 : 20;
        SaveResult deferred;
        deferred.outcome = SaveOutcome::Deferred;
        deferred.sourceRestored = pending.sourceRestored;
        // Moved last because the result above still reads from it. A newer deferred save replaces
        // one already waiting.
        m_pending = std::move(pending);
        return deferred;
    }
    return write(std::move(pending));
}

SaveResult MaterialLibrary::retrySave()
{
    // Without a waiting save the call is harmless and returns the default Cancelled result.
    if (!m_pending)
        return {};
    if (m_state.DMFileBusy) {
        SaveResult deferred;
        deferred.outcome = SaveOutcome::Deferred;
        return deferred;
    }
    // Taken out and cleared before writing, so a failed write leaves nothing pending and is not
    // retried.
    PendingSave pending = std::move(*m_pending);
    m_pending.reset();
    return write(std::move(pending));
}

SaveResult MaterialLibrary::write(PendingSave pending)
{
    m_saveRetryState = 0;
    SaveResult result;
    result.sourceRestored = pending.sourceRestored;
    // Tested before the resets, so a missing folder leaves the dependents as they were.
    if (!fs::is_directory(m_folders.DM_MaterialFilesFolder)) {
        m_questions.tell(LibraryMessage::Warning, kCannotFindDirectory);
        result.outcome = SaveOutcome::Failed;
        return result;
    }
    FileBusyGuard busy(m_state);
    resetToSingleMaterial(m_folders, pending.resets);
    result.dependentsReset = pending.resets;
    writeMonitorMaterial(monitorMaterialPath(m_folders, pending.request.name), pending.records);
    fs::create_directories(m_folders.DMMC_FilesFolder);
    writeMonitorMaterialNotes(monitorMaterialNotesPath(m_folders, pending.request.name),
                              pending.request.notes);
    // With the link up the flag stays false, whether or not the file exists.
    result.sourceSensorFileMissing =
        !m_state.LinkUp && !fs::exists(sourceSensorPath(m_folders, pending.request.machine));
    result.outcome = SaveOutcome::Written;
    result.name = pending.request.name;
    result.machine = pending.request.machine;
    return result;
}

// Each refusal returns the default result with deleted false, before any file is changed. The
// order of tests is: open run sheet, general question, run sheets using the material, dependents,
// last material.
DeleteResult MaterialLibrary::remove(const DeleteRequest& request)
{
    DeleteResult result;
    const std::string& material = request.material;
    // The empty test keeps an empty request machine from matching when no run sheet is loaded.
    if (!request.runSheetMachine.empty() && request.machine == request.runSheetMachine) {
        m_questions.tell(LibraryMessage::Information,
                         "You cannot delete the Deposition Monitor Material '" + material +
                             "' while it has been used by an open Run Sheet. You need to " +
                             "close the Run Sheet file '" + request.runSheetName + "' before the " +
                             "material can be deleted. Operation Canceled.");
        return result;
    }
    if (m_questions.ask("You are about to delete the Material '" + material + "' from " +
                        "the Deposition Monitor Material Library. If this Material " +
                        "is used by an existing Run Sheet file, you will not be able to " +
                        "open that file until the same Material is defined again. " +
                        "Do you still want to delete it ?") != LibraryAnswer::Yes)
        return result;
    const auto sheets = runSheetsUsingMaterial(m_folders, request.machine, material);
    if (!sheets.empty() && m_questions.confirmRunSheets(true, material, sheets) != 1)
        return result;
    // The dependent scan runs whether or not the Source change check is armed.
    const auto dependents = coDepositionDependents(m_folders, request.checkedMaterials, material);
    // Here NO or a closed dialog stops the whole command, whereas in `save` the same answer only
    // keeps the old source.
    if (!dependents.empty() && m_questions.confirmDependentReset(true, material, dependents) != 1) {
        sourceChangeCheckArmed = true;
        return result;
    }
    // True only when the list holds this material and nothing else: deleting "Gold" from a list of
    // just "Gold" is the last one, but from "Gold" and "Silver", or from an empty list, it is not.
    const bool last =
        std::count(request.checkedMaterials.begin(), request.checkedMaterials.end(), material) == 1 &&
        request.checkedMaterials.size() == 1;
    if (last) {
        if (m_questions.ask(
                "You are about to delete the last defind Deposition Monitor Material for the machine "
                "configuration '" +
                request.machine + "' . If this Material is deleted, the Source/Sensor and the I/O" +
                " configuration for this machine will be deleted as well and " +
                "restored to default values. Do you still want to delete it ?") != LibraryAnswer::Yes)
            return result;
        if (request.serverConnected) {
            m_questions.tell(LibraryMessage::Warning,
                             "You cann't delete the last defind Deposition Monitor Material for the machine "
                             "configuration '" +
                                 request.machine + "' " +
                                 "while the communication connection between the Stratavue " +
                                 "application and the Server is active. Operation Canceled.");
            return result;
        }
    }

    FileBusyGuard busy(m_state);
    resetToSingleMaterial(m_folders, dependents);
    result.dependentsReset = dependents;
    if (last) {
        // Removing a file that does not exist is no error, so a machine without a source/sensor
        // file passes too.
        fs::remove(sourceSensorPath(m_folders, request.machine));
        m_state.FileLastIOAssignment = "yyy";
        m_state.FileLastSourceSensorConfig = "zzz";
        result.machineReset = true;
    }
    sourceChangeCheckArmed = false;
    const fs::path file = monitorMaterialPath(m_folders, material);
    // A read-only attribute can make the removal fail on Windows, so it is cleared first.
    setReadOnly(file, false);
    fs::remove(file);
    sourceChangeCheckArmed = true;
    // A material without notes is fine, since removing an absent file just returns false.
    fs::remove(monitorMaterialNotesPath(m_folders, material));
    result.deleted = true;
    return result;
}

// The question is asked only when a notes file exists; declining leaves it untouched. The
// material's records are not involved.
bool MaterialLibrary::saveNotes(const std::string& name, const std::vector<std::string>& notes)
{
    const fs::path path = monitorMaterialNotesPath(m_folders, name);
    if (fs::exists(path) &&
        m_questions.ask("The Deposition Monitor Material Notes file ' " + name +
                        " ' already exists. Do you want to overwrite it ?") != LibraryAnswer::Yes)
        return false;
    fs::create_directories(path.parent_path());
    writeMonitorMaterialNotes(path, notes);
    return true;
}
