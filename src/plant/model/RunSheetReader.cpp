/*
 * Turns a stored run sheet file back into a filled run sheet model. Reading goes in stages:
 * readStoredRunSheet checks the file and takes its records into memory, checkRunSheetSources
 * confirms that the design and machine files it names are still there and fit together, and
 * openStoredRunSheet builds a new sheet from those two files and lays the stored choices over it.
 * The overlay works in a fixed order, because later steps read cells that earlier ones wrote and
 * correct choices the current files no longer allow. Failures come back as refusals with a message
 * kind and text, while messages from the chip and wavelength rules are collected in the result and
 * do not stop the opening.
 */
#include "plant/model/RunSheetReader.h"

#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/Errors.h"
#include "common/MachineConfigFile.h"
#include "common/NumberFormat.h"
#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// The head choice whose crystal count text is "6", which is the text fillPerCrystalThicknesses
// looks for in the sensor's head column.
constexpr int kMultiCrystalHead = 2;
// Record 7 (0-based 6) of a design holds its first-side layer count.
constexpr std::size_t kFirstSideCountRecord = 6;
constexpr int kMaxFirstSideLayers = 1000;

RunSheetOpenRefusal refusal(RunSheetMessageKind kind, std::string message)
{
    return RunSheetOpenRefusal{kind, std::move(message)};
}

RunSheetOpenRefusal incompatible(const fs::path& path)
{
    return refusal(RunSheetMessageKind::Error, runSheetIncompatibleMessage(path.filename().string()));
}

// The pattern count of a layer's source (1 to 6); a layer without a source has only pattern 1.
int sweepPatternCount(const RunSheetModel& model, double sourceNumber)
{
    // The number comes from a grid cell, so it may be no whole number. 2.0 rounds to 2 and reads
    // entry 1 of the array; 2.4 also rounds to 2 but differs from it, so it counts as no source.
    // The range test keeps the index within the array.
    const long source = std::lround(sourceNumber);
    if (sourceNumber != static_cast<double>(source) || source < 1 || source > kRunSheetSources)
        return 1;
    return model.SweepPatternCount[static_cast<std::size_t>(source - 1)];
}

// A stored pattern or pocket within 1 .. count, else 1.
int withinOrOne(int value, double count)
{
    // With 4 pockets a stored 3 stays 3, while 0 or 5 gives 1. A count of 0 also gives 1, so the
    // result is never below 1.
    return value >= 1 && value <= count ? value : 1;
}

void setXtalChange(GridSheet& sheet, int row, int col, const std::string& text)
{
    // Only "Yes" sets a style. Other texts leave the cell's style as it is, which is why
    // resetSingleHeadChanges puts the black style back itself.
    sheet.setText(row, col, text);
    if (text == "Yes")
        sheet.setCellStyle(row, col, boldRedStyle());
}

// Step by step, the stored choices over a freshly built run sheet.
class Overlay
{
public:
    // Only references are kept, and the model being edited is the one inside out, so the stored
    // data, the result and the material lookup must all outlive the call to run().
    Overlay(const StoredRunSheet& stored, OpenedRunSheet& out, MaterialLookup& materials)
        : m_stored(stored), m_out(out), m(out.model), m_materials(materials)
    {
    }

    void run()
    {
        const int layers = m.layerCount();
        // Set before the layer loop, because stored() consults it to decide which rows take their
        // record.
        m_out.RunSheetScanIndex = runSheetScanIndex(m_stored.records, layers);
        for (int r = 1; r <= layers; ++r)
            layerSettings(r);
        // The per-crystal sums left by the build belong to its default crystal changes.
        // fillPerCrystalThicknesses writes only the row before a change and the last row, so an
        // old sum in another row would otherwise remain. It must run after layerSettings, whose
        // "Yes" and "No" cells it reads.
        for (int k = 0; k < kRunSheetSensors; ++k)
            for (int r = 1; r < layers; ++r)
                m.F1Book5.clearCell(r, CrystalCol::FirstXtalThickness + k);
        fillPerCrystalThicknesses(m);
        if (m.opticalMonitoring()) {
            monitorChips(layers);
            monitorWavelengths(layers);
            m_out.tscSeconds = m_stored.tscSeconds;
        }
        // Needs the pockets and patterns that layerSettings has just written. It also runs over
        // rows that kept their defaults.
        correctSourceSettings(layers);
        // The third material is handled only when the second is in use; coDeposition then skips
        // the rows of either page that have no material.
        if (m.CoDep2Used)
            for (int r = 1; r <= layers; ++r) {
                coDeposition(r, m.F1Book7, 2);
                coDeposition(r, m.F1Book8, 3);
            }
        // Comes after the layer and co-deposition steps, since both may write a "Yes" that this
        // step has to take back.
        resetSingleHeadChanges(layers);
        // Must follow monitorWavelengths, because it judges a layer by the wavelength cell as the
        // rule left it.
        crystalCutoffWithoutWavelength(layers);
    }

private:
    // The record of layer row r, or nothing when the row takes the new-row defaults: rows beyond
    // the file's records and, with a scan index above 0, rows beyond it.
    const TRunSheetRecord* stored(int r) const
    {
        if (r < 1 || static_cast<std::size_t>(r) > m_stored.records.size())
            return nullptr;
        // With a scan index of 3 and five layers, rows 4 and 5 keep the builder's defaults even if
        // the file has records for them. An index of 0 sets no limit here.
        if (m_out.RunSheetScanIndex > 0 && r > m_out.RunSheetScanIndex)
            return nullptr;
        return &m_stored.records[static_cast<std::size_t>(r - 1)];
    }
    // The record of row r whatever the scan index (chips, wavelengths, co-deposition).
    const TRunSheetRecord* record(int r) const
    {
        if (r < 1 || static_cast<std::size_t>(r) > m_stored.records.size())
            return nullptr;
        return &m_stored.records[static_cast<std::size_t>(r - 1)];
    }

    void layerSettings(int r)
    {
        // The builder's row defaults stay where nothing is stored.
        const TRunSheetRecord* rec = stored(r);
        if (rec == nullptr)
            return;
        GridSheet& basic = m.F1Book1;
        // Each choice goes both to the page the window shows and to its saved column on the Basic
        // Setup grid. The two must stay equal, so a later step that corrects one also writes the
        // other.
        m.F1Book4.setNumber(r, SignalCol::Gain, rec->OMGain);
        copyCell(m.F1Book4, r, SignalCol::Gain, basic, r, BasicCol::SavedGain);
        setXtalChange(m.F1Book5, r, CrystalCol::XtalChange, rec->XtalChange);
        basic.setText(r, BasicCol::SavedXtalChange, rec->XtalChange);
        m.F1Book3.setText(r, TermCol::Cutoff, rec->Cutoff);
        m.F1Book6.setNumber(r, SourceCol::Pocket, rec->Crucible);
        m.F1Book6.setNumber(r, SourceCol::Sweep, rec->Sweep);
        m.F1Book6.setNumber(r, SourceCol::IADPower, rec->IADPower);
        basic.setText(r, BasicCol::SavedCutoff, rec->Cutoff);
        copyCell(m.F1Book6, r, SourceCol::Pocket, basic, r, BasicCol::SavedCrucible);
        copyCell(m.F1Book6, r, SourceCol::Sweep, basic, r, BasicCol::SavedSweep);
        copyCell(m.F1Book6, r, SourceCol::IADPower, basic, r, BasicCol::SavedIADPower);
    }

    void note(const RunSheetRuleResult& result)
    {
        if (!result.message.empty())
            m_out.ruleMessages.push_back(result.message);
    }

    void monitorChips(int layers)
    {
        GridSheet& basic = m.F1Book1;
        for (int r = 1; r <= layers; ++r) {
            const TRunSheetRecord* rec = record(r);
            // A row beyond the file's records is treated like a record with an empty chip: its
            // cell is cleared. A single blank is kept as stored and does not go through the rule.
            const std::string chip = rec != nullptr ? rec->OpticalChip : std::string();
            // A named chip goes through the chip rule, which writes the cell (or refuses it).
            if (chip.empty())
                basic.clearCell(r, BasicCol::MonitorChip);
            else if (chip == " ")
                basic.setText(r, BasicCol::MonitorChip, chip);
            else
                note(changeMonitorChip(m, r, chip, {}, m_materials));
            // Copied after the rule has run, so the saved column takes what the cell ended up
            // with, which need not be the stored chip.
            copyCell(basic, r, BasicCol::MonitorChip, basic, r, BasicCol::SavedChip);
        }
    }

    void monitorWavelengths(int layers)
    {
        GridSheet& basic = m.F1Book1;
        for (int r = 1; r <= layers; ++r) {
            const TRunSheetRecord* rec = record(r);
            // Zero or a negative number means that no wavelength was stored; the row then gets
            // neither the step arrows nor a call to the rule.
            if (rec != nullptr && rec->MonitorWavelength > 0.0) {
                basic.setText(r, BasicCol::StepDown, "<");
                basic.setText(r, BasicCol::StepUp, ">");
                basic.setNumber(r, BasicCol::MonitorWavelength, rec->MonitorWavelength);
                note(
                    enterMonitorWavelength(m, r, formatNumber(rec->MonitorWavelength, ""), 0.0, m_materials));
            }
            // Done for rows without a stored wavelength too, so that the saved column agrees with
            // the cell in any case.
            copyCell(basic, r, BasicCol::MonitorWavelength, basic, r, BasicCol::SavedWavelength);
        }
    }

    // Pockets and patterns the current files do not allow (also those below 1) become 1.
    void correctSourceSettings(int layers)
    {
        GridSheet& source = m.F1Book6;
        GridSheet& basic = m.F1Book1;
        for (int r = 1; r <= layers; ++r) {
            // The value is cut to a whole number, checked, and compared with the original. With 6
            // pockets, 4 stays untouched; 7 gives 1 and is replaced; 2.5 gives 2, which differs
            // from 2.5, so it also becomes 1. The cell and its saved copy are written together.
            const auto correct = [&](int col, double count, int savedCol) {
                const double value = source.number(r, col);
                const int kept = withinOrOne(static_cast<int>(value), count);
                if (static_cast<double>(kept) != value) {
                    source.setNumber(r, col, 1);
                    basic.setNumber(r, savedCol, 1);
                }
            };
            correct(SourceCol::Pocket, source.number(r, SourceCol::Pockets), BasicCol::SavedCrucible);
            correct(SourceCol::Sweep, sweepPatternCount(m, source.number(r, SourceCol::SourceNumber)),
                    BasicCol::SavedSweep);
            correct(SourceCol::IADPower, m.IADPatternCount, BasicCol::SavedIADPower);
        }
    }

    void coDeposition(int r, GridSheet& page, int which)
    {
        // The builder's material cell decides whether the layer has this co-deposited material; a
        // stored pocket or pattern alone does not create one.
        if (page.text(r, CoDepCol::Material).empty())
            return;
        const TRunSheetRecord* rec = record(r);
        // Without a record the pocket and pattern start as 0, which withinOrOne turns into 1, and
        // the crystal change becomes "No".
        const int crucible = rec == nullptr ? 0 : which == 2 ? rec->Crucible2 : rec->Crucible3;
        const int sweep = rec == nullptr ? 0 : which == 2 ? rec->Sweep2 : rec->Sweep3;
        std::string change = rec == nullptr ? std::string()
                             : which == 2   ? rec->XtalChange2
                                            : rec->XtalChange3;
        if (change.empty())
            change = "No";
        const int savedCrucible = which == 2 ? BasicCol::SavedCrucible2 : BasicCol::SavedCrucible3;
        const int savedChange = which == 2 ? BasicCol::SavedXtalChange2 : BasicCol::SavedXtalChange3;
        const int savedSweep = which == 2 ? BasicCol::SavedSweep2 : BasicCol::SavedSweep3;
        // The allowed pockets and the source number are read from the page itself, so they reflect
        // the current machine and not the one the file was stored with.
        page.setNumber(r, CoDepCol::Pocket, withinOrOne(crucible, page.number(r, CoDepCol::Pockets)));
        copyCell(page, r, CoDepCol::Pocket, m.F1Book1, r, savedCrucible);
        setXtalChange(page, r, CoDepCol::XtalChange, change);
        m.F1Book1.setText(r, savedChange, change);
        page.setNumber(r, CoDepCol::Sweep,
                       withinOrOne(sweep, sweepPatternCount(m, page.number(r, CoDepCol::SourceNumber))));
        copyCell(page, r, CoDepCol::Sweep, m.F1Book1, r, savedSweep);
    }

    // A crystal change is kept only where a sensor with more than one crystal measures the layer.
    void resetSingleHeadChanges(int layers)
    {
        GridSheet& crystal = m.F1Book5;
        for (int r = 1; r <= layers; ++r) {
            // The sensors cell lists sensor digits. For "13" the columns 12 and 14 are looked at,
            // and a single "6" or "2" among them is enough to keep the change. A cell without
            // digits 1 to 4 leaves this true, so the layer's change is reset to "No".
            bool allSingle = true;
            for (char digit : crystal.text(r, CrystalCol::Sensors)) {
                if (digit < '1' || digit > '4')
                    continue;
                const int col = CrystalCol::FirstSensorHead + (digit - '1');
                allSingle = allSingle && crystal.text(r, col) == "1";
            }
            if (!allSingle)
                continue;
            const auto reset = [r](GridSheet& sheet, int col) {
                // The style is changed only where the cell was "Yes", as that is the text
                // setXtalChange shows in bold red. The test has to come before the text is
                // overwritten.
                if (sheet.text(r, col) == "Yes")
                    sheet.setCellStyle(r, col, boldBlackStyle());
                sheet.setText(r, col, "No");
            };
            reset(crystal, CrystalCol::XtalChange);
            m.F1Book1.setText(r, BasicCol::SavedXtalChange, "No");
            for (GridSheet* page : {&m.F1Book7, &m.F1Book8})
                if (!page->text(r, CoDepCol::Material).empty())
                    reset(*page, CoDepCol::XtalChange);
            if (!m.F1Book7.text(r, CoDepCol::Material).empty())
                m.F1Book1.setText(r, BasicCol::SavedXtalChange2, "No");
            if (!m.F1Book8.text(r, CoDepCol::Material).empty())
                m.F1Book1.setText(r, BasicCol::SavedXtalChange3, "No");
        }
    }

    // An optically terminated layer the monitor cannot watch for want of a wavelength (none
    // stored, or the stored one refused) is terminated by its crystal.
    void crystalCutoffWithoutWavelength(int layers)
    {
        for (int r = 1; r <= layers; ++r) {
            if (!m.F1Book1.text(r, BasicCol::MonitorWavelength).empty())
                continue;
            const std::string cutoff = m.F1Book3.text(r, TermCol::Cutoff);
            const std::string saved = m.F1Book1.text(r, BasicCol::SavedCutoff);
            const auto optical = [](const std::string& t) { return t == "Auto" || t == "Manual"; };
            // The second case brings a saved "Auto" or "Manual" into line when the visible cell
            // already reads "Crystal". A "T&P" layer needs no wavelength and is left alone.
            if (optical(cutoff) || (cutoff == "Crystal" && optical(saved))) {
                m.F1Book3.setText(r, TermCol::Cutoff, "Crystal");
                m.F1Book1.setText(r, BasicCol::SavedCutoff, "Crystal");
            }
        }
    }

    const StoredRunSheet& m_stored;
    OpenedRunSheet& m_out;
    RunSheetModel& m;
    MaterialLookup& m_materials;
};

} // namespace

std::string runSheetIncompatibleMessage(const std::string& file)
{
    return "The Run Sheet file ' " + file +
           " ' that the Stratavue program attempts to open is not compatible with required format. "
           "Operation Canceled.";
}

std::string runSheetDesignMissingMessage(const std::string& design)
{
    return "The Design file ' " + design + " ' that is needed to open" +
           " the Run Sheet file has either changed the name, has been moved to a " +
           "different location, or has been deleted. Operation Canceled.";
}

std::string runSheetMachineMissingMessage(const std::string& machine)
{
    return "The Machine Configuration file ' " + machine + " ' that " +
           "is needed to open the Run Sheet file has either changed the name, " +
           "has been moved to a different location, or has been deleted. " + "Operation Canceled.";
}

// Fills out only when all checks have passed; after a refusal the caller's object is unchanged.
std::optional<RunSheetOpenRefusal> readStoredRunSheet(const fs::path& path, StoredRunSheet& out)
{
    // Judged by its length first, so that no oversized file is read.
    std::error_code error;
    // If the size cannot be determined, the length test is skipped and the reader below reports
    // the problem.
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && (size % kRunSheetRecordSize != 0 || size < kRunSheetHeaderItems * kRunSheetRecordSize ||
                   size > kRunSheetOpenMaxRecords * kRunSheetRecordSize))
        return incompatible(path);
    std::vector<TRunSheetRecord> records;
    try {
        records = readRunSheetRecords(path);
    } catch (const FileFormatError&) {
        return incompatible(path);
    } catch (const StratavueError& e) {
        return refusal(RunSheetMessageKind::Error, e.what());
    }
    // Checked again on the records actually read, since the length test may have been skipped. The
    // fixed record numbers used below count on the header minimum.
    if (records.size() < kRunSheetHeaderItems || records.size() > kRunSheetOpenMaxRecords ||
        !runSheetTallyMatches(records))
        return incompatible(path);
    // One infinite or not-a-number wavelength or gain refuses the whole file, so such values never
    // reach the grids.
    for (const TRunSheetRecord& record : records)
        if (!std::isfinite(record.MonitorWavelength) || !std::isfinite(record.OMGain))
            return incompatible(path);

    StoredRunSheet stored;
    try {
        for (std::size_t i = 0; i < 3; ++i)
            stored.scalingFactors[i] = runSheetScalingFactor(records[i].ScalingFactor);
    } catch (const FileFormatError&) {
        return incompatible(path);
    }
    // The three times stand as text in records 7 to 9 (0-based 6 to 8). A text that is no whole
    // number from 0 to 1000 is no reason to refuse the file; that entry just keeps its default.
    for (std::size_t i = 0; i < 3; ++i) {
        long long seconds = 0;
        if (parseWholeNumber(records[6 + i].HeaderText, seconds) && seconds >= 0 && seconds <= 1000)
            stored.tscSeconds[i] = static_cast<int>(seconds);
    }
    stored.designName = records[0].HeaderText;
    stored.machineName = records[1].HeaderText;
    stored.records = std::move(records);
    out = std::move(stored);
    return std::nullopt;
}

// Checks the design first, then the machine, then the materials, and returns the first problem
// found. A missing file gives a warning, an unusable one an error, and a material the machine
// lacks an information message.
std::optional<RunSheetOpenRefusal> checkRunSheetSources(const StoredRunSheet& stored,
                                                        const DataFolders& folders)
{
    using Kind = RunSheetMessageKind;
    const std::string& design = stored.designName;
    // The names are joined without a separator, so the folder text must end with one. The design
    // name is stored without its extension, whereas the machine name below is used as it stands.
    const fs::path designPath = folders.AppFilesFolder + design + kDesignFileExtension;
    std::error_code error;
    if (design.empty() || !fs::is_regular_file(designPath, error))
        return refusal(Kind::Warning, runSheetDesignMissingMessage(design));
    const std::string designFile = design + kDesignFileExtension;
    const std::uintmax_t designSize = fs::file_size(designPath, error);
    if (!error && designSize > static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize)
        return refusal(Kind::Error, designIncompatibleMessage(designFile));
    DesignRecords records;
    try {
        records = readDesignRecords(designPath);
    } catch (const FileFormatError&) {
        return refusal(Kind::Error, designIncompatibleMessage(designFile));
    } catch (const StratavueError& e) {
        return refusal(Kind::Error, e.what());
    }
    // The size test comes first because the layer count is read from the seventh record right
    // after.
    if (records.size() <= kFirstSideCountRecord || !designRecordTalliesMatch(records))
        return refusal(Kind::Error, designIncompatibleMessage(designFile));
    const int layers = records[kFirstSideCountRecord].designInt;
    // The material loop reads one record per layer, so a count above the number of records would
    // run past the end.
    if (layers < 0 || layers > kMaxFirstSideLayers || static_cast<std::size_t>(layers) > records.size())
        return refusal(Kind::Error, designIncompatibleMessage(designFile));
    // A design without first-side layers gives nothing to lay the stored layers over.
    if (layers == 0)
        return refusal(Kind::Error, designEmptyMessage(design));

    const std::string& machine = stored.machineName;
    const fs::path machinePath = folders.MC_FilesFolder + machine;
    if (machine.empty() || !fs::is_regular_file(machinePath, error))
        return refusal(Kind::Warning, runSheetMachineMissingMessage(machine));
    std::vector<TMachineConfigRecord> machineRecords;
    try {
        machineRecords = readCheckedMachineConfigRecords(machinePath);
    } catch (const FileFormatError&) {
        return refusal(Kind::Error, machineIncompatibleMessage(machine));
    } catch (const StratavueError& e) {
        return refusal(Kind::Error, e.what());
    }
    const std::vector<std::string> sources = machineConfigSourceMaterials(machineRecords);
    // Stops at the first layer whose material is not among the machine's sources, so only that one
    // is named even if several are missing.
    for (int i = 0; i < layers; ++i) {
        const std::string& material = records[static_cast<std::size_t>(i)].layerFS.material;
        if (std::find(sources.begin(), sources.end(), material) == sources.end())
            return refusal(Kind::Information, materialNotInMachineMessage(material, machine));
    }
    return std::nullopt;
}

// The first two factors are percentages taken off and the third is one added. Factors of 10, 0 and
// 5 give 0.9 * 1.0 * 1.05 = 0.945; three zeros give 1.
double runSheetScalingMultiplier(const std::array<double, 3>& factors)
{
    return (1.0 - factors[0] / 100.0) * (1.0 - factors[1] / 100.0) * (1.0 + factors[2] / 100.0);
}

int runSheetScanIndex(const std::vector<TRunSheetRecord>& records, int layers)
{
    if (layers < 1)
        return 0;
    // A row beyond the file's records carries nothing, like a record without a crystal change.
    const auto empty = [&records](int r) {
        return static_cast<std::size_t>(r) > records.size() ||
               records[static_cast<std::size_t>(r - 1)].XtalChange.empty();
    };
    // Finds the first row without a crystal change text and returns the row before it. If rows 1
    // to 3 of 5 have one and row 4 does not, the result is 3. It is 0 when no row is empty, and
    // also when row 1 is.
    int r = 1;
    while (r < layers && !empty(r))
        ++r;
    return empty(r) ? r - 1 : 0;
}

void fillPerCrystalThicknesses(RunSheetModel& model)
{
    GridSheet& crystal = model.F1Book5;
    const int layers = model.layerCount();
    for (int k = 1; k <= kRunSheetSensors; ++k) {
        if (model.sensorHeadChoice[static_cast<std::size_t>(k - 1)] != kMultiCrystalHead)
            continue;
        const int headCol = CrystalCol::FirstSensorHead + k - 1;
        const int sumCol = CrystalCol::FirstXtalThickness + k - 1;
        // Sums the thickness since this sensor's last crystal change. For layers of 100, 50, 80
        // and 20 with "Yes" on the third, row 2 gets 150, the sum restarts at 80, and row 4 gets
        // 100. Layers whose head cell is not "6" add nothing.
        double acc = 0.0;
        for (int i = 1; i <= layers; ++i) {
            if (crystal.text(i, headCol) == "6") {
                const double thickness = model.F1Book6.number(i, SourceCol::CrystalThickness);
                const std::string change = crystal.text(i, CrystalCol::XtalChange);
                if (change == "No")
                    acc += thickness;
                else if (change == "Yes") {
                    // The total belongs to the crystal used up to the layer before. A change on
                    // layer 1 has no row to hold it, so only the sum restarts.
                    if (i > 1)
                        crystal.setNumber(i - 1, sumCol, acc);
                    acc = thickness;
                }
            }
            // Outside the head test, so the crystal in use at the end gets its total even if this
            // sensor does not measure the last layer.
            if (i == layers)
                crystal.setNumber(i, sumCol, acc);
        }
    }
}

// The scaling comes from the factors argument, not from those in the stored sheet, so the caller
// may pass different ones.
OpenedRunSheet openStoredRunSheet(const StoredRunSheet& stored, const std::array<double, 3>& factors,
                                  const DataFolders& folders, MaterialLookup& materials)
{
    OpenedRunSheet out;
    NewRunSheetResult built = buildNewRunSheet(stored.designName, stored.machineName, folders, materials,
                                               runSheetScalingMultiplier(factors));
    if (built.outcome != NewRunSheetOutcome::Built) {
        out.refusal = RunSheetOpenRefusal{built.kind, built.message};
        return out;
    }
    out.model = std::move(built.model);
    // Set after the move, which replaces the whole model and would overwrite them.
    out.model.ScalingFactor1 = factors[0];
    out.model.ScalingFactor2 = factors[1];
    out.model.ScalingFactor3 = factors[2];
    Overlay(stored, out, materials).run();
    return out;
}
