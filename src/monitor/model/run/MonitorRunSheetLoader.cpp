/*
 * Turns a stored run sheet file into a complete process model for the monitor, or into a result
 * that says why not. The load runs as a chain of gates: reading and rebuilding the sheet, material
 * files, chips and wavelengths, then the run sheet test. The first gate that fails returns at
 * once, so later steps can rely on the earlier ones. Problems with files end as Refused, while
 * failed optical checks and tests end as Closed. The model being built is returned only when every
 * gate has passed; other endings carry a new one.
 */
#include "monitor/model/run/MonitorRunSheetLoader.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/MonitorMaterialFile.h"
#include "monitor/model/run/MonitorLoadChecks.h"
#include "plant/model/PreSaveTest.h"
#include "plant/model/RunSheetReader.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

// The model here is a fresh one, not the one under construction, so a caller never receives a
// partly filled run sheet with a refusal.
MonitorLoadResult ended(MonitorLoadOutcome outcome, RunSheetMessageKind kind, std::string message)
{
    MonitorLoadResult result;
    result.outcome = outcome;
    result.kind = kind;
    result.message = std::move(message);
    result.model = newMonitorProcessModel();
    return result;
}

MonitorLoadResult refused(const RunSheetOpenRefusal& refusal)
{
    return ended(MonitorLoadOutcome::Refused, refusal.kind, refusal.message);
}

MonitorLoadResult closed(std::string message)
{
    return ended(MonitorLoadOutcome::Closed, RunSheetMessageKind::Information, std::move(message));
}

// The match is exact: any other text, an empty cell included, counts as not optical.
bool optical(const std::string& cutoff)
{
    return cutoff == "Auto" || cutoff == "Manual";
}

// A co-deposited material needs a monitor material file that passes its check, as a layer
// material does; otherwise its cells would take another material's values.
bool monitorMaterialReadable(const DataFolders& folders, const std::vector<std::string>& names,
                             const std::string& material)
{
    // The name must be in the folder's list before the file is opened, and the comparison is
    // case-sensitive.
    if (std::find(names.begin(), names.end(), material) == names.end())
        return false;
    // The file is read only to see whether it passes; its contents are dropped. Only the program's
    // own error type means unreadable, and other exceptions pass through to the caller.
    try {
        readCheckedMonitorMaterial(monitorMaterialPath(folders, material));
    } catch (const StratavueError&) {
        return false;
    }
    return true;
}

// The monitor chips and wavelengths of the stored records, checked in row order: every chip
// first, then every wavelength. The run sheet's own rules have already placed the accepted ones;
// they are placed again here so that a refused one refuses the whole run sheet.
std::optional<std::string> checkChipsAndWavelengths(RunSheetModel& m,
                                                    const std::vector<TRunSheetRecord>& records, int layers,
                                                    int scanIndex, MaterialLookup& materials)
{
    GridSheet& basic = m.F1Book1;
    // Rows count from 1 and records from 0. A row beyond the stored records gives a null pointer,
    // which each use below tests.
    const auto record = [&](int r) -> const TRunSheetRecord* {
        return static_cast<std::size_t>(r) <= records.size() ? &records[static_cast<std::size_t>(r - 1)]
                                                             : nullptr;
    };
    // All rows are emptied before the first chip is placed, so no check meets a chip or wavelength
    // left over from the rebuild further down the sheet.
    for (int r = 1; r <= layers; ++r) {
        for (int c : {BasicCol::MonitorChip, BasicCol::StepDown, BasicCol::MonitorWavelength,
                      BasicCol::StepUp, BasicCol::QuarterWaveThickness})
            basic.clearCell(r, c);
        m.F1Book2.clearRange({r, ChipCol::Chip, r, ChipCol::LambdaMax});
    }
    for (int r = 1; r <= layers; ++r) {
        const TRunSheetRecord* rec = record(r);
        const std::string chip = rec != nullptr ? rec->OpticalChip : std::string();
        if (!chip.empty())
            basic.setText(r, BasicCol::MonitorChip, chip);
        // A text that counts as an empty chip cell is placed but not checked.
        if (!chipCellEmpty(chip))
            if (MonitorCheckResult check = CheckMonitorChip(m, r, materials); !check.passed)
                return check.message;
        // The saved copy is taken after the check has passed. A row without a chip copies its
        // cleared cell, so no earlier saved chip survives.
        copyCell(basic, r, BasicCol::MonitorChip, basic, r, BasicCol::SavedChip);
    }
    for (int r = 1; r <= layers; ++r) {
        const TRunSheetRecord* rec = record(r);
        // A stored wavelength of zero or less counts as none: the row gets no value, no step
        // arrows and no check.
        if (rec != nullptr && rec->MonitorWavelength > 0.0) {
            basic.setNumber(r, BasicCol::MonitorWavelength, rec->MonitorWavelength);
            basic.setText(r, BasicCol::StepDown, "<");
            basic.setText(r, BasicCol::StepUp, ">");
            if (MonitorCheckResult check = CheckMonitorWavelength(m, r, materials); !check.passed)
                return check.message;
        }
        basic.setNumber(r, BasicCol::SavedWavelength, basic.number(r, BasicCol::MonitorWavelength));
    }
    // An optically cut-off layer needs a wavelength and a chip (its own or one above it);
    // otherwise the controller would get no termination level for it. The stored cut-off counts:
    // the run sheet's own rule has already turned such a layer to "Crystal".
    bool chipAbove = false;
    // One chip serves its own row and the rows after it. With a single chip on row 2, an optical
    // cut-off on row 1 is refused, while rows 2 and up need only a wavelength.
    for (int r = 1; r <= layers; ++r) {
        chipAbove = chipAbove || !chipCellEmpty(basic.text(r, BasicCol::MonitorChip));
        const TRunSheetRecord* rec = record(r);
        // Scan index 0 means the stored cut-offs count for every recorded row. With index 3 and 5
        // layers, rows 1 to 3 use the record and rows 4 and 5 use the termination grid.
        const bool storedValues = rec != nullptr && (scanIndex == 0 || r <= scanIndex);
        const std::string cutoff = storedValues ? rec->Cutoff : m.F1Book3.text(r, TermCol::Cutoff);
        if (!optical(cutoff))
            continue;
        if (basic.text(r, BasicCol::MonitorWavelength).empty() || !chipAbove)
            return opticalCutoffUnwatchedMessage(r, basic.text(r, BasicCol::Material), cutoff);
    }
    return std::nullopt;
}

} // namespace

std::string runSheetNameOf(const fs::path& path)
{
    const std::string name = path.filename().string();
    // Four characters are cut whatever they are: "A12.rst" gives "A12", and a name of four
    // characters or fewer gives an empty string.
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

std::vector<std::string> monitorMaterialNames(const DataFolders& folders)
{
    return regularFileNames(folders.DM_MaterialFilesFolder);
}

std::string monitorMaterialMissingMessage(const std::string& material, const std::string& machine)
{
    return "The Design Layer Material ' " + material + " ' " + "is not defined in the ' " + machine + " ' " +
           "Deposition Monitor " + "Machine Configuration file. Operation Canceled.";
}

std::string runSheetTestUnavailableMessage()
{
    return "The Run Sheet test of the optical monitor is not available, so the optical monitor Run Sheet "
           "cannot be opened. Deposition Monitor will close the selected Run Sheet. Operation Canceled.";
}

MonitorLoadResult loadRunSheetIntoMonitor(const fs::path& path, const DataFolders& folders,
                                          MaterialLookup& materials, RunSheetTestRunner* test)
{
    StoredRunSheet stored;
    if (const auto refusal = readStoredRunSheet(path, stored))
        return refused(*refusal);
    if (const auto refusal = checkRunSheetSources(stored, folders))
        return refused(*refusal);
    // The model is rebuilt only after the sources have passed, and the stored scaling factors go
    // in with it.
    OpenedRunSheet opened = openStoredRunSheet(stored, stored.scalingFactors, folders, materials);
    if (opened.refusal)
        return refused(*opened.refusal);

    MonitorLoadResult result;
    MonitorProcessModel& model = result.model;
    model = newMonitorProcessModel();
    // The rebuilt sheet is moved, not copied, so opened.model must not be used from here on; the
    // scan index read below is a separate member.
    model.runSheet = std::move(opened.model);
    model.runSheetName = runSheetNameOf(path);
    model.designName = stored.designName;
    model.machineName = stored.machineName;
    RunSheetModel& m = model.runSheet;
    const int layers = m.layerCount();
    model.RunLayerCount = layers;
    model.RunSheetScanIndex = opened.RunSheetScanIndex;

    // Every layer material, in design order, and every co-deposited material has a monitor
    // material file.
    const std::vector<std::string> names = monitorMaterialNames(folders);
    // The search runs from the last row to the first, so if rows 2 and 5 both lack a file, row 5's
    // material is the one named. Only the name is compared here.
    for (int r = layers; r >= 1; --r) {
        const std::string material = m.F1Book1.text(r, BasicCol::Material);
        if (std::find(names.begin(), names.end(), material) == names.end())
            return ended(MonitorLoadOutcome::Refused, RunSheetMessageKind::Information,
                         monitorMaterialMissingMessage(material, model.machineName));
    }
    // Accepted names are remembered, so a material used in many rows or on both co-deposition
    // pages has its file read once.
    std::set<std::string> readable;
    for (int r = 1; r <= layers; ++r)
        for (const GridSheet* page : {&m.F1Book7, &m.F1Book8}) {
            const std::string material = page->text(r, CoDepCol::Material);
            // An empty cell means that the row has no co-deposited material on that page.
            if (material.empty() || readable.contains(material))
                continue;
            if (!monitorMaterialReadable(folders, names, material))
                return ended(MonitorLoadOutcome::Refused, RunSheetMessageKind::Information,
                             monitorMaterialMissingMessage(material, model.machineName));
            readable.insert(material);
        }

    applyMonitorLayout(model, layers);
    if (m.opticalMonitoring()) {
        if (const auto message =
                checkChipsAndWavelengths(m, stored.records, layers, model.RunSheetScanIndex, materials))
            return closed(*message);
        // The total is built up from zero, and only after every chip and wavelength has been
        // accepted.
        model.TotalScaledOMThickness = 0.0;
        for (int r = 1; r <= layers; ++r)
            model.TotalScaledOMThickness += m.F1Book1.number(r, BasicCol::ScaledOMThickness);
    }
    fillErrorAnalysisGrid(model);

    if (m.opticalMonitoring()) {
        // This comes after the other checks, so a run sheet with a bad chip or wavelength gets
        // that specific message first.
        if (test == nullptr)
            return closed(runSheetTestUnavailableMessage());
        const RunSheetTestOutcome outcome = test->runRunSheetTest(model);
        // Cancelling is tested before passing, because a cancelled test that leaves passed at
        // false would otherwise be reported as a failure.
        if (outcome.cancelled)
            return closed({});
        if (!outcome.passed)
            return closed(outcome.reported ? std::string() : runSheetTestRefusalText(outcome.minLayerQuarterWaves));
        // Optical monitoring can be on for a sheet without a single chip; the flag then stays
        // false. It is read after the test, which may change the model.
        model.RunSheetUsesOM = model.anyMonitorChip();
    }
    // This is the only place where the load marks the model as loaded, after the last possible
    // early return.
    model.loaded = true;
    result.outcome = MonitorLoadOutcome::Loaded;
    return result;
}
