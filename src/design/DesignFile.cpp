/*
 * Moves a design between its sheets and the fixed-size records of a design file. For saving,
 * buildDesignRecords gathers the data sheet, both layer grids and the targets into records and
 * finishes with their tallies; storePhaseDesignAsReflectance repeats in the sheets the change made
 * to a phase design. For opening, readDesignForOpening checks the raw bytes and decoded fields,
 * then loads the media and layer materials from the library to recompute indices and thicknesses.
 * Its result feeds publishOpenedDesign and fillDesignSheets, so a refused file throws before
 * either has anything to write. Record numbers in the constants count from 1, so indexing
 * subtracts 1.
 */
#include "design/DesignFile.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/ProgramMaterials.h"
#include "design/DesignDataSheet.h"
#include "design/DesignErrors.h"
#include "design/LayerGrid.h"
#include "design/MediaChecks.h"
#include "design/SavedStateSheet.h"
#include "design/ThicknessConversion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

// Records that carry the design's parameters and media.
constexpr int kDesignParamRecords = 12;
// Records 1 to 5 take the integers of the consecutive sheet rows TH, RTA, WF, IA and Plott.
constexpr int kIntRecords = 5;
// Six formula materials followed by six formula characters, matching twelve consecutive sheet rows
// for each side.
constexpr int kFormulaRecords = 12;
// The three media reuse the first-side formula field of records 13 to 15, directly after the
// twelve formula entries.
constexpr int kInputMediumRecord = 13;
constexpr int kFirstCountRecord = 7;
constexpr int kSecondCountRecord = 8;
constexpr int kTargetCountRecord = 9;
// Lower than the 25 records a writer produces: the reader only insists on the records it indexes
// unconditionally.
constexpr int kNeededRecords = 15; // through the output medium

// The layer number is converted strictly, so an empty or non-integer cell throws DesignValueError
// and stops the save; the numeric columns have no such check.
DesignLayerFields layerFromGrid(const GridSheet& grid, int row)
{
    DesignLayerFields layer;
    layer.number = strictInteger(grid.text(row, LayerColumns::Layer));
    layer.material = grid.text(row, LayerColumns::Material);
    layer.n = grid.number(row, LayerColumns::N);
    layer.k = grid.number(row, LayerColumns::K);
    layer.phase = grid.number(row, LayerColumns::Phase);
    layer.physical = grid.number(row, LayerColumns::Physical);
    layer.fwot = grid.number(row, LayerColumns::FWOT);
    layer.optim = grid.text(row, LayerColumns::Optim);
    return layer;
}

// Counterpart of layerFromGrid: both must cover the same columns, or a value is lost between
// saving and opening.
void layerToGrid(GridSheet& grid, int row, const DesignLayerFields& layer)
{
    grid.setNumber(row, LayerColumns::Layer, layer.number);
    grid.setText(row, LayerColumns::Material, layer.material);
    grid.setNumber(row, LayerColumns::N, layer.n);
    grid.setNumber(row, LayerColumns::K, layer.k);
    grid.setNumber(row, LayerColumns::Phase, layer.phase);
    grid.setNumber(row, LayerColumns::Physical, layer.physical);
    grid.setNumber(row, LayerColumns::FWOT, layer.fwot);
    grid.setText(row, LayerColumns::Optim, layer.optim);
}

// Layout failures all end here, so the user sees one message whichever check failed. Being
// noreturn, it lets the callers carry on after a plain if.
[[noreturn]] void refuseFormat()
{
    throw DesignFileRefused(DesignFileRefused::Reason::Format, kIncompatibleFileMessage);
}

// The index follows the order of records 13 to 15 and must be 0, 1 or 2. The caption ends with an
// opening quote that loadCoveringEntry closes after the name, as in: The Substrate  ' X '  that
// was used.
const char* mediumCaption(int index)
{
    static const char* const captions[] = {"The Input Medium  ' ", "The Substrate  ' ",
                                           "The Output Medium  ' "};
    return captions[index];
}

std::string sideCaption(int side)
{
    return side == 1 ? "The First Side material  ' " : "The Second Side material  ' ";
}

// Loads a medium (substrate library) or layer material of a design being opened; refuses the
// design when the entry is gone or no longer covers the design's wavelengths. `caption` is the
// text the messages start with, before the name.
void loadCoveringEntry(MaterialModel& model, const std::string& folder, LibraryKind kind,
                       const std::string& caption, const std::string& name,
                       const DesignWavelengths& wavelengths)
{
    const bool medium = kind == LibraryKind::Substrate;
    const std::string subject = caption + name;
    // Existence is tested before loading so that a deleted entry gets its own reason and message.
    if (!libraryEntryExists(folder, name))
        throw DesignFileRefused(
            medium ? DesignFileRefused::Reason::MediumMissing : DesignFileRefused::Reason::MaterialMissing,
            subject + " '  that was used when the file was originally saved does not exist in the " +
                (medium ? "substrate" : "material") + " database. Operation canceled.");
    // The range test below reads the limits this call puts into the model, so the load has to come
    // first. The entry also stays loaded for the caller to evaluate.
    loadLibraryEntry(model, folder, name, kind);
    if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, wavelengths))
        throw DesignFileRefused(medium ? DesignFileRefused::Reason::MediumOutOfRange
                                       : DesignFileRefused::Reason::MaterialOutOfRange,
                                subject +
                                    " '  that was used when the file was originally saved has been modified "
                                    "afterwards, and is not defined within the wavelength or frequency range "
                                    "specified in the design data. Operation canceled.");
}

// A short string's length byte within its field's capacity.
bool lengthFits(std::span<const std::uint8_t> record, std::size_t offset, std::size_t capacity)
{
    // A length equal to the capacity is a full field and passes; one more would run past the
    // field.
    return record[offset] <= capacity;
}

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A library entry's name as its length byte gives it: one with a NUL among its characters (a
// field padded with NULs and counted whole) names no file, although the system would read the
// path only up to the NUL.
bool isFileName(const std::string& name)
{
    return name.find('\0') == std::string::npos;
}

// The fields of a layer group that a reader uses: the name and flag within their fields, the name
// a file name, and the three thicknesses numbers (n and k are evaluated again).
bool layerFits(std::span<const std::uint8_t> record, const TDesignRecord::LayerOffsets& at,
               const DesignLayerFields& layer)
{
    // The raw record is needed for the length bytes, while the name and the thicknesses are judged
    // on the decoded layer.
    return lengthFits(record, at.material, TDesignRecord::kNameCapacity) && isFileName(layer.material) &&
           lengthFits(record, at.optim, TDesignRecord::kOptimCapacity) &&
           allFinite({layer.phase, layer.physical, layer.fwot});
}

// The records a reader needs: the tallies match, the counts fit in what is there and every field
// in use holds what a writer stores.
DesignRecords checkedRecords(const std::filesystem::path& path)
{
    // Declared outside the try block because the loop over the records checks length bytes in this
    // raw data again after decoding.
    std::vector<std::uint8_t> bytes;
    DesignRecords records;
    try {
        // A file longer than the most records a design holds is refused unread.
        bytes = readFileBytes(path, static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize);
        records = decodeDesignRecords(bytes, path.string());
    } catch (const FileFormatError&) {
        // Only a layout error becomes a refusal; a FileIoError from reading passes through to the
        // caller unchanged.
        refuseFormat();
    }
    if (!designRecordTalliesMatch(records))
        refuseFormat();
    const int n = static_cast<int>(records.size());
    // From here on the records 1 to 15 exist, which the fixed indices below rely on.
    if (n < kNeededRecords || n > kMaxDesignRecords)
        refuseFormat();
    // The parameters are saved from the window's edits, which only hold numbers.
    for (int i = 0; i < kDesignParamRecords; ++i)
        if (!std::isfinite(records[static_cast<std::size_t>(i)].designParam))
            refuseFormat();
    // Thickness unit, quantity, x axis, y axis and polarisation are entries of the window's lists
    // (a field design is stored with its thickness axis and the y axis of a reflectance design).
    static constexpr int kIntLimits[kIntRecords] = {2, 2, 2, 3, 4};
    for (int i = 0; i < kIntRecords; ++i) {
        // The limits stand in the order TH, RTA, WF, IA, Plott. RTA stops at 2 because
        // buildDesignRecords replaces a larger value, a phase, with 0 before storing it.
        const int value = records[static_cast<std::size_t>(i)].designInt;
        if (value < 0 || value > kIntLimits[i])
            refuseFormat();
    }
    // Zero is valid and means that the number of sides was not stored; designCoatedSides then
    // settles it on opening.
    if (records[0].coatedSides < 0 || records[0].coatedSides > 2)
        refuseFormat();
    const int first = records[kFirstCountRecord - 1].designInt;
    const int second = records[kSecondCountRecord - 1].designInt;
    const int targets = records[kTargetCountRecord - 1].designInt;
    // Layer i and target i live in record i, so a count may exceed neither its own limit nor the
    // number of records. A file of 25 records that claims 30 layers is refused, which keeps the
    // later loops inside the vector.
    const auto fits = [n](int count, int limit) { return count >= 0 && count <= limit && count <= n; };
    if (!fits(first, kLayerGridRows) || !fits(second, kLayerGridRows) || !fits(targets, kMaxDesignTargets))
        refuseFormat();

    using R = TDesignRecord;
    for (int i = 0; i < n; ++i) {
        const auto record =
            std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(i) * R::kSize, R::kSize);
        const TDesignRecord& r = records[static_cast<std::size_t>(i)];
        const bool isMedium = i >= kInputMediumRecord - 1 && i < kNeededRecords;
        // The first-side formula field is in use in records 1 to 15 and the second-side one in
        // records 1 to 12. Only the media in 13 to 15 must also be file names, since the other
        // entries are not used to open a library file.
        const bool namesFit = (i >= kNeededRecords || lengthFits(record, R::kFormulaFS, R::kNameCapacity)) &&
                              (!isMedium || isFileName(r.formulaFS)) &&
                              (i >= kFormulaRecords || lengthFits(record, R::kFormulaSS, R::kNameCapacity));
        // Layer groups are checked only up to each side's count; what lies in the unused groups
        // beyond it cannot cause a refusal.
        if (!namesFit || (i < first && !layerFits(record, R::kLayerFS, r.layerFS)) ||
            (i < second && !layerFits(record, R::kLayerSS, r.layerSS)))
            refuseFormat();
        if (i < targets &&
            (!lengthFits(record, R::kTargetType, R::kTargetTypeCapacity) ||
             !lengthFits(record, R::kTargetPolar, R::kTargetPolarCapacity) ||
             !allFinite({r.target.lambda, r.target.aoi, r.target.value, r.target.toler, r.target.weight})))
            refuseFormat();
    }
    return records;
}

} // namespace

int designRecordCount(int firstSideLayers, int secondSideLayers, int targets)
{
    // With 30 and 4 layers and 12 targets the result is 30; with 10, 0 and 5 it is 25.
    return std::max({kMinDesignRecords, firstSideLayers, secondSideLayers, targets});
}

DesignRecordBuild buildDesignRecords(const DesignDataSheet& data, const GridSheet& firstSide,
                                     const GridSheet& secondSide, const std::string& firstSideTotalText,
                                     const std::string& secondSideTotalText)
{
    // The counts are converted before anything is built, so a bad count throws with no partial
    // result.
    const int first = data.integer(DesignRows::Counter1);
    const int second = data.integer(DesignRows::Counter2);
    const int targets = data.targetCount();
    DesignRecordBuild build;
    DesignRecords& records = build.records;
    // At least 25 records exist after this, so the fixed indices below are valid even for a design
    // without layers.
    records.resize(designRecordCount(first, second, targets));

    // Rows AOI to AttenMAX are numbered 1 to 12, so record i takes row i; renumbering those rows
    // would change the file layout.
    for (int i = 1; i <= kDesignParamRecords; ++i)
        records[i - 1].designParam = data.value(DesignRows::AOI + i - 1);
    for (int i = 1; i <= kIntRecords; ++i)
        records[i - 1].designInt = data.integer(DesignRows::TH + i - 1);
    // Has to follow the two copying loops, which would otherwise overwrite the substitutes. The
    // data sheet is const here and keeps its phase settings; the flag tells the caller to adjust
    // it.
    if (records[1].designInt > 2) {
        // Phases are not stored: the design is kept as a reflectance design.
        build.phaseStoredAsReflectance = true;
        records[1].designInt = 0;
        records[3].designInt = 0;
        records[8].designParam = 100;
        records[9].designParam = 0;
        records[10].designParam = 0;
        records[11].designParam = 80;
    }
    records[5].designInt = 0;
    // The sides are stored only where the second-side layers alone would say otherwise, so that
    // every other design is written as the format always had it (the field reserved and zero).
    const int sides = data.integer(DesignRows::NSU) == 2 ? 2 : 1;
    // Zero is stored when the second-side layer count already implies the right answer. A design
    // with two coated sides but no second-side layers stores 2, and one with second-side layers
    // but a single coated side stores 1.
    records[0].coatedSides = sides == sidesBySecondSideLayers(second) ? 0 : sides;
    records[kFirstCountRecord - 1].designInt = first;
    records[kSecondCountRecord - 1].designInt = second;
    records[kTargetCountRecord - 1].designInt = targets;

    records[0].designText = data.textValue(DesignRows::Formula_FS);
    records[1].designText = data.textValue(DesignRows::Formula_SS);
    records[2].designText = firstSideTotalText;
    records[3].designText = secondSideTotalText;
    records[4].designText = data.textValue(DesignRows::DesignName);
    // For i = 1 this reads rows 24 and 37, the first materials; for i = 7 it reads rows 30 and 43,
    // the first characters.
    for (int i = 1; i <= kFormulaRecords; ++i) {
        records[i - 1].formulaFS = data.textValue(DesignRows::FormulaFsMaterial1 + i - 1);
        records[i - 1].formulaSS = data.textValue(DesignRows::FormulaSsMaterial1 + i - 1);
    }
    for (int m = 0; m < 3; ++m)
        records[kInputMediumRecord - 1 + m].formulaFS = data.textValue(DesignRows::RIIMS + m);

    for (int i = 1; i <= first; ++i)
        records[i - 1].layerFS = layerFromGrid(firstSide, i);
    for (int i = 1; i <= second; ++i)
        records[i - 1].layerSS = layerFromGrid(secondSide, i);
    // Layers and targets sharing a record are unrelated; they only have the same position in their
    // lists.
    for (int i = 1; i <= targets; ++i) {
        const TargetFunction t = data.target(i);
        records[i - 1].target = {t.lambda, t.aoi, t.type, t.polar, t.target, t.toler, t.weight};
    }
    // Stays last, once the record count and all fields are final, because checkedRecords refuses a
    // file whose tallies do not match.
    setDesignRecordTallies(records);
    return build;
}

// Belongs after a build that reported phaseStoredAsReflectance, so that the open window agrees
// with what was stored. The saved-state sheet uses the same row number for RTA.
void storePhaseDesignAsReflectance(DesignDataSheet& data, GridSheet& savedState)
{
    data.setInteger(DesignRows::RTA, 0);
    savedState.setNumber(DesignRows::RTA, 1, 0);
    data.setValue(DesignRows::MagnMAX, 100);
    data.setValue(DesignRows::MagnMIN, 0);
}

void dumpTargetsToDataSheet(const DesignRecords& records, DesignDataSheet& data)
{
    // Fewer than nine records means there is no target count to read, which is taken as zero.
    const int count = records.size() >= kTargetCountRecord ? records[kTargetCountRecord - 1].designInt : 0;
    // Limits the loop to records that exist. For records that passed checkedRecords this changes
    // nothing, as their count is already within the number of records.
    const int available = std::min(count, static_cast<int>(records.size()));
    std::vector<TargetFunction> targets;
    for (int i = 1; i <= available; ++i) {
        const DesignTargetFields& t = records[i - 1].target;
        targets.push_back({t.lambda, t.aoi, t.type, t.polar, t.value, t.toler, t.weight});
    }
    data.setTargets(targets);
    // Comes after setTargets, which sets NoOfOP from the length of the list; this puts back the
    // count of record 9, as text like the row requires.
    data.setTextValue(DesignRows::NoOfOP, std::to_string(count));
}

// The layer's n and k must already be those at the design wavelength, since the conversion uses
// them.
void convertReadThicknesses(DesignLayerFields& layer, int unit, double aoiDeg, double dwlNm, double n0)
{
    const auto converted = convertLayerThicknesses(unit, {layer.phase, layer.physical, layer.fwot}, layer.n,
                                                   layer.k, n0, aoiDeg, dwlNm);
    // No result means the unit is not one of the known forms, and the layer keeps its thicknesses.
    if (!converted)
        return;
    layer.phase = converted->phaseDeg;
    layer.physical = converted->physicalNm;
    layer.fwot = converted->fwot;
}

OpenedDesign readDesignForOpening(const std::filesystem::path& path, const DataFolders& folders)
{
    std::error_code ec;
    // The error code overload keeps this test from throwing; a missing file is left for the
    // reading below to report.
    if (std::filesystem::exists(path, ec))
        setReadOnly(path, false);
    OpenedDesign design;
    design.records = checkedRecords(path);
    DesignRecords& records = design.records;

    const std::string fileName = path.filename().string();
    // Drops four characters, so "abc.svu" gives "abc"; a name of four characters or fewer gives an
    // empty one. This is separate from the design name stored in record 5.
    design.designName = fileName.substr(0, fileName.size() > 4 ? fileName.size() - 4 : 0);

    const double aoiDeg = records[0].designParam;
    const double dwlNm = records[2].designParam;
    const int unit = records[0].designInt;
    // Record 6 holds the lower wavelength limit and record 5 the upper, hence the reversed order.
    const DesignWavelengths wavelengths{dwlNm, records[5].designParam, records[4].designParam};
    MaterialModel model = reportingMaterialModel();

    // The media come before the layers because every thickness conversion needs the index of the
    // input medium.
    for (int m = 0; m < 3; ++m) {
        const std::string name = records[kInputMediumRecord - 1 + m].formulaFS;
        loadCoveringEntry(model, folders.SubstrateFilesFolder, LibraryKind::Substrate, mediumCaption(m), name,
                          wavelengths);
        if (m == 0) {
            // The model takes micrometres, so 550 nm is passed as 0.55. The index is read now
            // because the next medium is loaded into the same model.
            model.evaluate(dwlNm / 1000.0);
            design.incidentIndexAtDWL = model.MaterialN;
        }
    }

    design.firstSideLayerCount = records[kFirstCountRecord - 1].designInt;
    design.secondSideLayerCount = records[kSecondCountRecord - 1].designInt;
    for (int side = 1; side <= 2; ++side) {
        const int count = side == 1 ? design.firstSideLayerCount : design.secondSideLayerCount;
        for (int i = 1; i <= count; ++i) {
            // A reference, so the new n, k and thicknesses land in design.records, from which
            // fillDesignSheets later fills the grids.
            DesignLayerFields& layer = side == 1 ? records[i - 1].layerFS : records[i - 1].layerSS;
            loadCoveringEntry(model, folders.MaterialFilesFolder, LibraryKind::Material, sideCaption(side),
                              layer.material, wavelengths);
            model.evaluate(dwlNm / 1000.0);
            // The stored n and k are replaced before the conversion below, so the thicknesses
            // follow the current library data and not the values in the file.
            layer.n = model.MaterialN;
            layer.k = model.MaterialK;
            convertReadThicknesses(layer, unit, aoiDeg, dwlNm, design.incidentIndexAtDWL);
        }
    }
    design.coatedSides = designCoatedSides(records);
    // The captions are taken as saved and are not derived from the recomputed thicknesses.
    design.firstSideTotalText = records[2].designText;
    design.secondSideTotalText = records[3].designText;
    return design;
}

// Kept apart from the reading so that the state changes only once a complete OpenedDesign exists.
// LayerCount is indexed by side, 1 and 2, and the angle is kept in degrees and radians: 45 degrees
// gives about 0.785.
void publishOpenedDesign(const OpenedDesign& design, DesignState& state)
{
    state.LayerCount[1] = design.firstSideLayerCount;
    state.LayerCount[2] = design.secondSideLayerCount;
    state.DesignAOI = design.records[0].designParam;
    state.DesignAOIRad = state.DesignAOI * std::numbers::pi / 180.0;
    state.DesignWavelength = design.records[2].designParam;
    state.IncidentIndexAtDWL = design.incidentIndexAtDWL;
}

// Reverses the row mapping of buildDesignRecords, so a change to one must be made in the other.
// Grid rows beyond the layer counts are not cleared, which is why the grids should be new ones.
void fillDesignSheets(const OpenedDesign& design, DesignDataSheet& data, GridSheet& firstSide,
                      GridSheet& secondSide, SavedStateSheet& savedState)
{
    const DesignRecords& records = design.records;
    savedState.fillFromRecords(records);
    dumpTargetsToDataSheet(records, data);
    for (int i = 1; i <= kDesignParamRecords; ++i)
        data.setValue(DesignRows::AOI + i - 1, records[i - 1].designParam);
    for (int i = 1; i <= kIntRecords; ++i)
        data.setInteger(DesignRows::TH + i - 1, records[i - 1].designInt);
    // The counts come from the reading result, the same values that limit the two grid loops
    // below, so the sheet and the grids agree.
    data.setInteger(DesignRows::Counter1, design.firstSideLayerCount);
    data.setInteger(DesignRows::Counter2, design.secondSideLayerCount);
    data.setTextValue(DesignRows::Formula_FS, records[0].designText);
    data.setTextValue(DesignRows::Formula_SS, records[1].designText);
    data.setTextValue(DesignRows::DesignName, records[4].designText);
    for (int i = 1; i <= kFormulaRecords; ++i) {
        data.setTextValue(DesignRows::FormulaFsMaterial1 + i - 1, records[i - 1].formulaFS);
        data.setTextValue(DesignRows::FormulaSsMaterial1 + i - 1, records[i - 1].formulaSS);
    }
    for (int m = 0; m < 3; ++m)
        data.setTextValue(DesignRows::RIIMS + m, records[kInputMediumRecord - 1 + m].formulaFS);
    for (int i = 1; i <= design.firstSideLayerCount; ++i)
        layerToGrid(firstSide, i, records[i - 1].layerFS);
    for (int i = 1; i <= design.secondSideLayerCount; ++i)
        layerToGrid(secondSide, i, records[i - 1].layerSS);
}
