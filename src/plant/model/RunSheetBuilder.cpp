/*
 * Turns a design file and a machine configuration into a filled run-sheet model, or into a refusal
 * with a message. The design is checked first, then the machine, then every layer material against
 * the machine's sources; only after that does a Builder write the grids. The Builder works in
 * passes over one shared model: parameters and sensor facts, then layer rows, then thicknesses and
 * totals, and later passes read back cells that earlier ones wrote. Missing material, library or
 * sensor files do not stop a build; they leave cells empty or at their defaults. The rest offers
 * the designs and machines to choose from and prints a finished model as text.
 */
#include "plant/model/RunSheetBuilder.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/DesignFileMessage.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/NumberFormat.h"
#include "common/SourceSensorFile.h"
#include "common/DesignRecord.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

// Record 7 (0-based 6) holds the first-side layer count.
constexpr std::size_t kFirstSideCountRecord = 6;
// The most first-side layers a run sheet takes (the size of its layer buffers).
constexpr int kMaxRunSheetLayers = 1000;
// Indexed by a source's stored pocket choice, which counts from 0: choice 2 means 8 pockets,
// choice 5 means 64.
constexpr int kPocketCounts[] = {1, 4, 8, 16, 32, 64};

// A design's first-side layer count when its records can hold that many layers; nothing when the
// file is too short to say or names more layers than it holds.
std::optional<int> firstSideCount(const DesignRecords& records)
{
    // Index 6 must exist before it is read, so a file needs at least seven records to have a
    // count.
    if (records.size() <= kFirstSideCountRecord)
        return std::nullopt;
    const int count = records[kFirstSideCountRecord].designInt;
    // The sign is tested before the cast, because a negative count cast to size_t would become a
    // huge number. With 20 records, a count of 20 is accepted and 21 is refused.
    if (count < 0 || count > kMaxRunSheetLayers || static_cast<std::size_t>(count) > records.size())
        return std::nullopt;
    return count;
}

// Compares only the size on disk, so an oversized file can be refused before any of it is read
// into records.
bool designFileTooLong(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // When the size can't be read, file_size returns the largest possible value, so the error has
    // to be tested first. Such a file is not called too long; the reader that follows reports what
    // is wrong with it.
    return !error && size > static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize;
}

// Items count from 1, as in the machine file's own numbering here: item 1 is records[0]. An item
// outside the list gives null, which itemText turns into an empty string and itemValue into 0, so
// a short file does not stop the build.
const TMachineConfigRecord* machineItem(const std::vector<TMachineConfigRecord>& records, int item)
{
    return item >= 1 && static_cast<std::size_t>(item) <= records.size() ? &records[item - 1] : nullptr;
}

std::string itemText(const std::vector<TMachineConfigRecord>& records, int item)
{
    const TMachineConfigRecord* r = machineItem(records, item);
    return r != nullptr ? r->ItemText : std::string();
}

// A stored NaN or infinity is read as 0, like a missing item, so it never reaches a grid cell.
double itemValue(const std::vector<TMachineConfigRecord>& records, int item)
{
    const TMachineConfigRecord* r = machineItem(records, item);
    return r != nullptr && std::isfinite(r->ItemValue) ? r->ItemValue : 0.0;
}

// What the source/sensor file tells the builder.
struct SourceSensorFacts
{
    // Stays false when the file is missing or unreadable. The zeros in the two arrays are then
    // placeholders and must not be used, since choice 0 would otherwise read as one pocket.
    bool valid = false;
    std::array<int, kRunSheetSources> pocketChoice{};
    std::array<int, kRunSheetSensors> headChoice{};
};

// Reads the machine's .ssf file. Pocket and sensor choices go into the returned facts, while the
// sweep and IAD pattern counts go straight into the model. On an early return the model's pattern
// counts keep the values they came with.
SourceSensorFacts readSourceSensorFacts(const DataFolders& folders, const std::string& machine,
                                        RunSheetModel& model)
{
    SourceSensorFacts facts;
    const fs::path path = folders.DMMC_FilesFolder + machine + ".ssf";
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return facts;
    std::vector<TSourceSensorRecord> records;
    try {
        records = readSourceSensorFile(path);
    } catch (const StratavueError&) {
        return facts; // a failing file counts as missing, silently
    }
    facts.valid = true;
    std::array<int, kRunSheetSources> sweepOutputs{};
    int iadOutputs = 0;
    // Counts the outputs whose function text matches exactly. Source numbers in the text start at
    // 1, the counters at 0.
    for (const TSourceSensorRecord& record : records) {
        for (int s = 1; s <= kRunSheetSources; ++s)
            if (record.OutputFunction == "SRC " + std::to_string(s) + " Sweep#")
                ++sweepOutputs[s - 1];
        if (record.OutputFunction == "IAD Power#")
            ++iadOutputs;
    }
    for (int s = 0; s < kRunSheetSources; ++s) {
        // Each output doubles the number of selectable patterns: no output gives 1, three outputs
        // give 8.
        model.SweepPatternCount[s] = 1 << sweepOutputs[s];
        // The same leading records serve two purposes: record s carries the pocket choice of
        // source s and, in the loop below, record k the setting of sensor k.
        facts.pocketChoice[s] = records[s].CruciblePositions;
    }
    model.IADPatternCount = 1 << iadOutputs;
    for (int k = 0; k < kRunSheetSensors; ++k)
        facts.headChoice[k] = records[k].SensorSetting;
    return facts;
}

// Source numbers start at 1. A source outside the range, such as the 0 that roundedValue returns
// for an unusable number, or a choice outside the table gives nothing, and the callers then leave
// the pocket cell empty.
std::optional<int> pocketCount(const SourceSensorFacts& facts, int source)
{
    if (source < 1 || source > kRunSheetSources)
        return std::nullopt;
    const int choice = facts.pocketChoice[source - 1];
    if (choice < 0 || choice >= static_cast<int>(std::size(kPocketCounts)))
        return std::nullopt;
    return kPocketCounts[choice];
}

// A stored single-precision value as the double it was typed as (7 significant digits), so that
// 12.3 shows as 12.3 and not 12.3000001907349.
double storedValue(float value)
{
    const double d = value;
    if (d == 0.0 || !std::isfinite(d))
        return d;
    // The scale keeps seven significant digits. For 12.3f, log10 is about 1.09 and its floor is 1,
    // so the scale is 10^5; the product rounds to 1230000 and divides back to 12.3. Zero has
    // returned above because its logarithm is minus infinity.
    const double scale = std::pow(10.0, 6 - static_cast<int>(std::floor(std::log10(std::fabs(d)))));
    return std::round(d * scale) / scale;
}

int roundedValue(float value)
{
    // The limit keeps lround and the cast to int within range. The 0 returned instead is no valid
    // source number, so pocketCount rejects it.
    if (!std::isfinite(value) || std::fabs(value) > 1e6f)
        return 0;
    return static_cast<int>(std::lround(value));
}

// The sensor numbers of a co-deposited material (0 = none).
struct CoDepositionRoles
{
    int thicknessSensor = 0; // s
    int ownSensor = 0;       // p
    int second = 0;          // q2
    int third = 0;           // q3
    std::string secondMaterial;
    std::string thirdMaterial;
    bool lowerRestNamed = false; // the lower remaining sensor has a role
};

// Works out which sensor watches what from the first records' texts: "Th Xtal" marks the total
// thickness sensor, the material's own name its own sensor, and the remaining sensors name the
// other materials. No "Th Xtal" means the material is not co-deposited, and all roles stay 0. If a
// text occurs twice, the higher sensor number wins.
CoDepositionRoles coDepositionRoles(const std::vector<TDMMaterialRecord>& records,
                                    const std::string& material)
{
    CoDepositionRoles roles;
    std::array<std::string, kRunSheetSensors> role;
    for (int k = 1; k <= kRunSheetSensors; ++k) {
        role[k - 1] = records[k - 1].LongText;
        if (role[k - 1] == "Th Xtal")
            roles.thicknessSensor = k;
        if (role[k - 1] == material)
            roles.ownSensor = k;
    }
    if (roles.thicknessSensor == 0)
        return roles;
    // Collected in ascending order, so rest[0] is the lower sensor. At most two of the four
    // sensors are taken out, so rest[0] and rest[1] exist.
    std::vector<int> rest;
    for (int k = 1; k <= kRunSheetSensors; ++k)
        if (k != roles.thicknessSensor && k != roles.ownSensor)
            rest.push_back(k);
    // Without a sensor of its own (p = 0) three remain; the two lowest carry the other materials.
    const int a = rest[0];
    const int b = rest[1];
    // Example: for material A with the texts "Th Xtal", "A", "", "B", the rest is 3 and 4. Sensor
    // 3 has no text, so sensor 4 becomes the second one with material B, and there is no third.
    // Had sensor 3 named C, C would be second and B third.
    roles.lowerRestNamed = !role[a - 1].empty();
    if (roles.lowerRestNamed) {
        roles.second = a;
        roles.secondMaterial = role[a - 1];
        roles.thirdMaterial = role[b - 1];
        if (!role[b - 1].empty())
            roles.third = b;
    } else {
        roles.second = b;
        roles.secondMaterial = role[b - 1];
    }
    return roles;
}

// Fills one model, once. It keeps references to the folders, the material lookup and the model, so
// all three must outlive it. m_sensors and m_sources are loaded by fill before the row rules use
// them, and m_sources is appended to, so a second fill on the same Builder would double the
// sources.
class Builder
{
public:
    Builder(const DataFolders& folders, MaterialLookup& materials, RunSheetModel& model)
        : m_folders(folders), m_materials(materials), m_model(model)
    {
    }

    void fill(const DesignRecords& design, int layers, const std::vector<TMachineConfigRecord>& machine,
              double toolingMultiplier);

private:
    std::optional<std::pair<double, double>> libraryRange(MaterialLookup::Library library,
                                                          const std::string& name);
    void parameterList(const std::vector<TMachineConfigRecord>& machine, int layers);
    void rowDefaults(int r, const std::string& material);
    void copyEarlierRow(int r, int i);
    void monitorMaterialRules(int r, const std::string& material);
    void coDepositedMaterial(GridSheet& page, int r, const std::string& material, int savedCrucibleCol,
                             int savedSweepCol);
    void sourceRows(const std::vector<TMachineConfigRecord>& machine, double toolingMultiplier);
    void chipRows(const std::vector<TMachineConfigRecord>& machine);
    void layerSources(int layers, bool optical);
    void crystalTotals(int layers);
    void materialRanges(int layers);

    const DataFolders& m_folders;
    MaterialLookup& m_materials;
    RunSheetModel& m_model;
    SourceSensorFacts m_sensors;
    std::vector<MachineSource> m_sources;
};

// Loads an entry into the shared lookup and reads its wavelength limits. The lookup is left
// holding this entry afterwards, so a caller that needs another material has to load it again.
std::optional<std::pair<double, double>> Builder::libraryRange(MaterialLookup::Library library,
                                                               const std::string& name)
{
    try {
        m_materials.load(library, name);
    } catch (const StratavueError&) {
        return std::nullopt; // a missing or refused entry leaves its range cells empty
    }
    double minNm = 0.0, maxNm = 0.0;
    m_materials.validRangeNm(minNm, maxNm);
    return std::make_pair(minNm, maxNm);
}

void Builder::parameterList(const std::vector<TMachineConfigRecord>& machine, int layers)
{
    GridSheet& basic = m_model.F1Book1;
    constexpr int v = BasicCol::ParameterValue;
    basic.setText(ParamRow::CrystalMon, v, itemText(machine, 1));
    basic.setText(ParamRow::OpticalMon, v, itemText(machine, 2));
    basic.setText(ParamRow::Medium, v, itemText(machine, 3));
    basic.setNumber(ParamRow::Aoi, v, itemValue(machine, 1));
    // The stored number is one higher than the row count that is written: 7 in the file becomes 6
    // in the cell.
    basic.setNumber(ParamRow::SourceRows, v, itemValue(machine, 2) - 1.0);
    basic.setNumber(ParamRow::ChipRows, v, itemValue(machine, 3) - 1.0);
    basic.setNumber(ParamRow::LayerCount, v, layers);
    // Item 3 carries two things: its text names the medium, looked up here as a substrate, and its
    // value gives the chip rows above. If the lookup fails, the two range cells stay empty.
    if (const auto range = libraryRange(MaterialLookup::Library::Substrates, itemText(machine, 3))) {
        basic.setNumber(ParamRow::MediumLambdaMin, v, range->first);
        basic.setNumber(ParamRow::MediumLambdaMax, v, range->second);
    }
    basic.setText(ParamRow::Polarization, v, itemText(machine, 4));
    basic.setNumber(ParamRow::MonoMin, v, itemValue(machine, 4));
    basic.setNumber(ParamRow::MonoMax, v, itemValue(machine, 5));
}

// Gives a row its starting values before any material file is consulted, so a row whose file is
// missing still has a gain, a cutoff, a pocket and a sweep. Each setting goes into its own page
// and also into a Saved column of Basic Setup, and the two must start out equal.
void Builder::rowDefaults(int r, const std::string& material)
{
    RunSheetModel& m = m_model;
    for (GridSheet* page : m.pages())
        page->setText(r, 1, material);
    m.F1Book4.setNumber(r, SignalCol::Gain, 1);
    m.F1Book1.setNumber(r, BasicCol::SavedGain, 1);
    m.F1Book5.setText(r, CrystalCol::XtalChange, "No");
    m.F1Book1.setText(r, BasicCol::SavedXtalChange, "No");
    m.F1Book3.setText(r, TermCol::Cutoff, "Crystal");
    m.F1Book1.setText(r, BasicCol::SavedCutoff, "Crystal");
    m.F1Book6.setNumber(r, SourceCol::Pocket, 1);
    m.F1Book6.setNumber(r, SourceCol::Sweep, 1);
    m.F1Book6.setNumber(r, SourceCol::IADPower, 1);
    m.F1Book1.setNumber(r, BasicCol::SavedCrucible, 1);
    m.F1Book1.setNumber(r, BasicCol::SavedSweep, 1);
    m.F1Book1.setNumber(r, BasicCol::SavedIADPower, 1);
}

// Fills row r from row i, the first row with the same material, so a material's file is read once
// per run sheet. It copies what monitorMaterialRules may have set there; if that file failed, the
// empty cells are copied too. Thickness and source name are left to layerSources.
void Builder::copyEarlierRow(int r, int i)
{
    RunSheetModel& m = m_model;
    copyCell(m.F1Book4, i, SignalCol::Rate, m.F1Book4, r, SignalCol::Rate);
    // The signal page's rate serves both pages because monitorMaterialRules writes the same text
    // to both.
    copyCell(m.F1Book4, i, SignalCol::Rate, m.F1Book5, r, CrystalCol::Rate);
    copyCell(m.F1Book5, i, CrystalCol::Sensors, m.F1Book5, r, CrystalCol::Sensors);
    // A second material in row i marks it as co-deposited, and the sensor cell of the new row gets
    // the same emphasis.
    if (!m.F1Book7.text(i, CoDepCol::Material).empty())
        m.F1Book5.setCellStyle(r, CrystalCol::Sensors, boldRedStyle());
    for (int k = 0; k < kRunSheetSensors; ++k)
        copyCell(m.F1Book5, i, CrystalCol::FirstSensorHead + k, m.F1Book5, r,
                 CrystalCol::FirstSensorHead + k);
    copyCell(m.F1Book6, i, SourceCol::Pockets, m.F1Book6, r, SourceCol::Pockets);
    struct CoDepPage
    {
        GridSheet& page;
        int savedCrucible, savedSweep;
    };
    // The second and third materials have the same page layout and differ only in the Basic Setup
    // columns that hold their saved crucible and sweep. A page with no material in row i is
    // skipped, which leaves row r empty there.
    for (CoDepPage p : {CoDepPage{m.F1Book7, BasicCol::SavedCrucible2, BasicCol::SavedSweep2},
                        CoDepPage{m.F1Book8, BasicCol::SavedCrucible3, BasicCol::SavedSweep3}}) {
        if (p.page.text(i, CoDepCol::Material).empty())
            continue;
        for (int c = CoDepCol::Material; c <= CoDepCol::SourceNumber; ++c)
            copyCell(p.page, i, c, p.page, r, c);
        for (int k = 0; k < kRunSheetSensors; ++k)
            copyCell(p.page, i, CoDepCol::FirstSensorHead + k, p.page, r, CoDepCol::FirstSensorHead + k);
        // Taken from row r of the page and not from row i, so the page's own cells have to be
        // copied first.
        copyCell(p.page, r, CoDepCol::Pocket, m.F1Book1, r, p.savedCrucible);
        copyCell(p.page, r, CoDepCol::Sweep, m.F1Book1, r, p.savedSweep);
    }
    for (int c : {SourceCol::Gas1Sccm, SourceCol::Gas1Mbar, SourceCol::Gas2Sccm, SourceCol::SourceNumber})
        copyCell(m.F1Book6, i, c, m.F1Book6, r, c);
}

// Fills the row of a second or third material on its own page. The rate, pocket count and source
// number come from that material's file and are skipped when it can't be used; the selected pocket
// and sweep of 1, their saved copies and the source name are written in either case. It needs
// m_sensors and m_sources to be loaded.
void Builder::coDepositedMaterial(GridSheet& page, int r, const std::string& material, int savedCrucibleCol,
                                  int savedSweepCol)
{
    const fs::path path = monitorMaterialPath(m_folders, material);
    std::error_code error;
    if (!material.empty() && fs::is_regular_file(path, error)) {
        try {
            const std::vector<TDMMaterialRecord> records = readMonitorMaterialRecords(path);
            // Index 28, the rate, is the highest one used here, so 29 records are enough.
            if (records.size() >= 29) {
                page.setText(r, CoDepCol::Rate, formatFixed(records[28].Value, 1));
                const int source = roundedValue(records[2].Value);
                if (const auto pockets = pocketCount(m_sensors, source))
                    page.setNumber(r, CoDepCol::Pockets, *pockets);
                page.setNumber(r, CoDepCol::SourceNumber, source);
            }
        } catch (const StratavueError&) {
            // an unreadable file of a co-deposited material leaves its rate and source empty
        }
    }
    page.setNumber(r, CoDepCol::Pocket, 1);
    m_model.F1Book1.setNumber(r, savedCrucibleCol, 1);
    page.setNumber(r, CoDepCol::Sweep, 1);
    m_model.F1Book1.setNumber(r, savedSweepCol, 1);
    // The name comes from the machine's source list, not from the material's file. A material
    // without a source there gets an empty name.
    std::string sourceName;
    for (const MachineSource& source : m_sources)
        if (source.material == material)
            sourceName = source.name;
    page.setText(r, CoDepCol::Source, sourceName);
}

// Applies a material's own file to the first row that uses it: rate, sensors, gases, heads,
// pockets and source, plus the co-deposition pages when the file names a thickness sensor. The
// cells are written over the starting values of rowDefaults, and copyEarlierRow later repeats them
// for further rows of the material.
void Builder::monitorMaterialRules(int r, const std::string& material)
{
    RunSheetModel& m = m_model;
    // Every material is read into a record set of its own: a missing or failing file leaves the
    // row without sensor, pocket and source cells instead of taking another material's.
    std::optional<std::vector<TDMMaterialRecord>> records;
    const fs::path path = monitorMaterialPath(m_folders, material);
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        try {
            records = readCheckedMonitorMaterial(path);
        } catch (const StratavueError&) {
            records.reset();
        }
    }
    // The row keeps the starting values from rowDefaults. fill has already noted it as the
    // material's first row, so the file is not tried again for later rows.
    if (!records)
        return;

    const std::vector<TDMMaterialRecord>& rec = *records;
    const std::string rate = formatFixed(rec[28].Value, 1);
    m.F1Book4.setText(r, SignalCol::Rate, rate);
    m.F1Book5.setText(r, CrystalCol::Rate, rate);

    const CoDepositionRoles roles = coDepositionRoles(rec, material);
    const bool coDeposited = roles.thicknessSensor > 0;
    if (!coDeposited) {
        std::string digits;
        // kThicknessSensorRecord counts from 1 and so does k, hence the minus 2 to reach the
        // 0-based index of sensor k's flag. Flags set for sensors 1 and 3 give the text "13".
        for (int k = 1; k <= kRunSheetSensors; ++k)
            if (monitorFlagSet(rec[kThicknessSensorRecord + k - 2].Value))
                digits += std::to_string(k);
        m.F1Book5.setText(r, CrystalCol::Sensors, digits);
    } else {
        m.CoDep2Used = true;
        m.F1Book7.setText(r, CoDepCol::Material, roles.secondMaterial);
        // When only the higher remaining sensor has a role, its material is already the second one
        // and the third page stays empty.
        if (roles.lowerRestNamed)
            m.F1Book8.setText(r, CoDepCol::Material, roles.thirdMaterial);
    }

    // Gas: record 34 picks the unit of gas 1.
    const auto positive = [](float value) {
        // Zero, a negative value or NaN means no gas, and the cell stays empty instead of showing
        // 0.
        return value > 0.0f ? std::optional<double>(storedValue(value)) : std::nullopt;
    };
    const std::optional<double> gas1 = positive(rec[34].Value);
    const std::optional<double> gas2 = positive(rec[35].Value);
    // The unit picks the column, so only one of the two gas 1 cells is filled. Gas 2 has a single
    // column, in sccm.
    const int gas1Col = gasUnitIsMbar(rec[33].Value) ? SourceCol::Gas1Mbar : SourceCol::Gas1Sccm;
    if (gas1)
        m.F1Book6.setNumber(r, gas1Col, *gas1);
    if (gas2)
        m.F1Book6.setNumber(r, SourceCol::Gas2Sccm, *gas2);

    // Without the source and sensor file there are no head or pocket choices to show. The rate,
    // gases and material names written above stay, and the head, pocket and source number cells
    // remain empty.
    if (!m_sensors.valid)
        return;
    const auto headCount = [this](int sensor) { return crystalCountText(m_sensors.headChoice[sensor - 1]); };
    // Sensor numbers start at 1 and pick the column: sensor 3 goes to firstCol + 2. Sensor 0
    // stands for a role nobody has and writes nothing.
    const auto setHead = [&](GridSheet& page, int firstCol, int sensor) {
        if (sensor > 0)
            page.setText(r, firstCol + sensor - 1, headCount(sensor));
    };
    if (coDeposited) {
        for (int k = 0; k < kRunSheetSensors; ++k)
            m.sensorHeadChoice[k] = m_sensors.headChoice[k];
        // The crystal page receives the heads of all sensors with a role, while the co-deposition
        // pages receive only their own sensor. crystalTotals later adds a layer to a sensor
        // exactly when its head cell on the crystal page is filled, so these cells also decide the
        // totals.
        setHead(m.F1Book5, CrystalCol::FirstSensorHead, roles.thicknessSensor);
        setHead(m.F1Book5, CrystalCol::FirstSensorHead, roles.ownSensor);
        // The digits follow the roles, not the sensor numbers: thickness sensor 4, own sensor 1
        // and second sensor 2 give "412".
        std::string digits = std::to_string(roles.thicknessSensor);
        if (roles.ownSensor > 0)
            digits += std::to_string(roles.ownSensor);
        m.F1Book7.setText(r, CoDepCol::Sensor, std::to_string(roles.second));
        setHead(m.F1Book5, CrystalCol::FirstSensorHead, roles.second);
        setHead(m.F1Book7, CoDepCol::FirstSensorHead, roles.second);
        m.F1Book7.setText(r, CoDepCol::XtalChange, "No");
        digits += std::to_string(roles.second);
        if (roles.third > 0) {
            m.F1Book8.setText(r, CoDepCol::Sensor, std::to_string(roles.third));
            setHead(m.F1Book5, CrystalCol::FirstSensorHead, roles.third);
            setHead(m.F1Book8, CoDepCol::FirstSensorHead, roles.third);
            m.F1Book8.setText(r, CoDepCol::XtalChange, "No");
            m.CoDep3Used = true;
            digits += std::to_string(roles.third);
        }
        m.F1Book5.setText(r, CrystalCol::Sensors, digits);
        m.F1Book5.setCellStyle(r, CrystalCol::Sensors, boldRedStyle());
    } else {
        for (int k = 1; k <= kRunSheetSensors; ++k) {
            // Only flagged sensors get a head, which matches the digits written to the sensor cell
            // above.
            if (!monitorFlagSet(rec[kThicknessSensorRecord + k - 2].Value))
                continue;
            m.sensorHeadChoice[k - 1] = m_sensors.headChoice[k - 1];
            setHead(m.F1Book5, CrystalCol::FirstSensorHead, k);
        }
    }
    const int source = roundedValue(rec[2].Value);
    // The pocket count depends on a valid source number, but the number itself is written in
    // either case, even as 0.
    if (const auto pockets = pocketCount(m_sensors, source))
        m.F1Book6.setNumber(r, SourceCol::Pockets, *pockets);
    m.F1Book6.setNumber(r, SourceCol::SourceNumber, source);
    if (coDeposited) {
        coDepositedMaterial(m.F1Book7, r, roles.secondMaterial, BasicCol::SavedCrucible2,
                            BasicCol::SavedSweep2);
        if (roles.third > 0)
            coDepositedMaterial(m.F1Book8, r, roles.thirdMaterial, BasicCol::SavedCrucible3,
                                BasicCol::SavedSweep3);
    }
}

// Takes the machine's sources into m_sources with both tooling factors already multiplied, so
// later code must not apply the multiplier again. A factor of 1.1 with a multiplier of 2 is kept
// as 2.2.
void Builder::sourceRows(const std::vector<TMachineConfigRecord>& machine, double toolingMultiplier)
{
    const std::size_t count = machineSourceRowCount(machine);
    for (std::size_t k = 1; k <= count; ++k) {
        const TMachineConfigRecord& rec = machine[k - 1];
        m_sources.push_back({rec.SourceName, rec.SourceMaterial, rec.LineColor,
                             rec.CrystalToolingFactor * toolingMultiplier,
                             rec.OpticalToolingFactor * toolingMultiplier});
    }
}

// Lists the monitor chips in Basic Setup, one per row from row 1. It is called only when optical
// monitoring is on.
void Builder::chipRows(const std::vector<TMachineConfigRecord>& machine)
{
    GridSheet& basic = m_model.F1Book1;
    const std::size_t count = machineChipRowCount(machine);
    for (std::size_t k = 1; k <= count; ++k) {
        const TMachineConfigRecord& rec = machine[k - 1];
        const int row = static_cast<int>(k);
        basic.setText(row, BasicCol::ChipName, rec.ChipName);
        basic.setText(row, BasicCol::ChipSubstrate, rec.ChipSubstrate);
        basic.setText(row, BasicCol::ChipFinish, rec.ChipFinish);
        basic.setText(row, BasicCol::ChipMeasurement, rec.ChipMeasurement);
    }
    // The first chip's name is the starting choice. The test on count keeps machine[0] from being
    // read when there are no chips.
    if (count > 0)
        basic.setText(ParamRow::ListParkingCell, BasicCol::ParameterValue, machine[0].ChipName);
}

// Joins each layer to the first source with its material and derives its crystal thickness. It
// reads the material and design thickness back from Basic Setup, so the row loop in fill must have
// run. The optical cells it writes, the layer's optical tooling among them, are what
// materialRanges needs next.
void Builder::layerSources(int layers, bool optical)
{
    RunSheetModel& m = m_model;
    double cumulative = 0.0;
    for (int r = 1; r <= layers; ++r) {
        const std::string material = m.F1Book1.text(r, BasicCol::Material);
        const auto found = std::find_if(m_sources.begin(), m_sources.end(),
                                        [&](const MachineSource& s) { return s.material == material; });
        if (found == m_sources.end())
            continue; // not reached: every layer material was checked against the sources
        m.F1Book1.setNumber(r, BasicCol::LayerLineColor, found->lineColor);
        const GridSheet::CellStyle sample = lineSampleStyle(found->lineColor);
        for (GridSheet* page : m.pages()) {
            // Without optical monitoring only the crystal, source and co-deposition pages get the
            // line sample.
            if (!optical && page != &m.F1Book5 && page != &m.F1Book6 && page != &m.F1Book7 &&
                page != &m.F1Book8)
                continue;
            page->setText(r, 2, "-");
            page->setCellStyle(r, 2, sample);
        }
        // Example: 100 nm with a factor of 1.1 gives 110, and a next layer of 50 nm with 1.2 gives
        // 60, so the cumulative cells read 110 and 170.
        const double crystal = m.F1Book1.number(r, BasicCol::DesignThickness) * found->crystalToolingFactor;
        m.F1Book6.setNumber(r, SourceCol::CrystalThickness, crystal);
        if (optical) {
            m.F1Book1.setNumber(r, BasicCol::CrystalThickness, crystal);
            m.F1Book4.setNumber(r, SignalCol::CrystalThickness, crystal);
            m.F1Book1.setNumber(r, BasicCol::LayerOpticalTooling, found->opticalToolingFactor);
        }
        cumulative += crystal;
        m.F1Book5.setNumber(r, CrystalCol::Cumulative, cumulative);
        m.F1Book6.setText(r, SourceCol::Source, found->name);
    }
}

// Adds up, per sensor, the crystal thickness of the layers it watches and leaves the sums in the
// last layer's row. If sensor 1 has a head in rows 1 and 3 with 110 and 90 nm, its total is 200.
// It must run after layerSources, which writes the thicknesses, and after the head cells are set.
void Builder::crystalTotals(int layers)
{
    RunSheetModel& m = m_model;
    // The sum is kept in the cell itself and read back for each layer, so an old value there would
    // be counted in.
    for (int k = 0; k < kRunSheetSensors; ++k)
        m.F1Book5.clearCell(layers, CrystalCol::FirstXtalThickness + k);
    for (int r = 1; r <= layers; ++r)
        for (int k = 0; k < kRunSheetSensors; ++k) {
            if (m.F1Book5.text(r, CrystalCol::FirstSensorHead + k).empty())
                continue;
            const int col = CrystalCol::FirstXtalThickness + k;
            m.F1Book5.setNumber(layers, col,
                                m.F1Book5.number(layers, col) +
                                    m.F1Book6.number(r, SourceCol::CrystalThickness));
        }
}

// Writes each layer's wavelength limits and scaled optical thickness and sums the latter for the
// whole sheet. The optical tooling it multiplies by is written by layerSources only when optical
// monitoring is on, so it runs only in that case.
void Builder::materialRanges(int layers)
{
    RunSheetModel& m = m_model;
    std::map<std::string, std::optional<std::pair<double, double>>> ranges;
    m.RunSheetTotalOMThickness = 0.0;
    for (int r = 1; r <= layers; ++r) {
        const std::string material = m.F1Book1.text(r, BasicCol::Material);
        auto it = ranges.find(material);
        // A failed lookup is kept in the map as well, so a material used in many layers is loaded
        // only once whether or not it succeeds.
        if (it == ranges.end())
            it = ranges.emplace(material, libraryRange(MaterialLookup::Library::Materials, material)).first;
        if (it->second) {
            m.F1Book1.setNumber(r, BasicCol::MaterialLambdaMin, it->second->first);
            m.F1Book1.setNumber(r, BasicCol::MaterialLambdaMax, it->second->second);
        }
        // A design thickness of 100 nm with an optical tooling of 0.95 gives 95 nm.
        const double scaled = m.F1Book1.number(r, BasicCol::LayerOpticalTooling) *
                              m.F1Book1.number(r, BasicCol::DesignThickness);
        m.F1Book1.setNumber(r, BasicCol::ScaledOMThickness, scaled);
        m.RunSheetTotalOMThickness += scaled;
    }
}

// Runs the passes in the order their data requires: sensor facts and sources first, because the
// material rules use both, then the layer rows, then the thicknesses, and the totals last. The
// layers must already be checked against the design and the machine, since records are indexed
// here without a further test.
void Builder::fill(const DesignRecords& design, int layers, const std::vector<TMachineConfigRecord>& machine,
                   double toolingMultiplier)
{
    RunSheetModel& m = m_model;
    parameterList(machine, layers);
    setRunSheetRows(m, layers);
    m_sensors = readSourceSensorFacts(m_folders, m.machineName, m);
    sourceRows(machine, toolingMultiplier);

    std::map<std::string, int> firstRowOf;
    for (int r = 1; r <= layers; ++r) {
        // The design's records are taken in reverse: with 5 layers, row 1 comes from record index
        // 4 and row 5 from index 0.
        const DesignLayerFields& layer = design[static_cast<std::size_t>(layers - r)].layerFS;
        // The starting values have to come first, because the material rules and the copied row
        // replace some of them.
        rowDefaults(r, layer.material);
        if (const auto earlier = firstRowOf.find(layer.material); earlier != firstRowOf.end())
            copyEarlierRow(r, earlier->second);
        else {
            firstRowOf.emplace(layer.material, r);
            monitorMaterialRules(r, layer.material);
        }
        m.F1Book1.setNumber(r, BasicCol::DesignThickness, layer.physical);
        m.F1Book2.setNumber(r, ChipCol::Layer, r);
    }
    // The source table shares the Basic Setup page with the layers but has its own columns. Row k
    // here is source k and has nothing to do with layer k.
    for (std::size_t k = 1; k <= m_sources.size(); ++k) {
        const MachineSource& s = m_sources[k - 1];
        const int row = static_cast<int>(k);
        m.F1Book1.setText(row, BasicCol::SourceName, s.name);
        m.F1Book1.setText(row, BasicCol::SourceMaterial, s.material);
        m.F1Book1.setNumber(row, BasicCol::SourceLineColor, s.lineColor);
        m.F1Book1.setNumber(row, BasicCol::SourceCrystalTooling, s.crystalToolingFactor);
        m.F1Book1.setNumber(row, BasicCol::SourceOpticalTooling, s.opticalToolingFactor);
    }

    const bool optical = m.opticalMonitoring();
    if (optical)
        chipRows(machine);
    layerSources(layers, optical);
    crystalTotals(layers);
    for (GridSheet* page : m.pages())
        page->setProtected(true);
    if (optical) {
        materialRanges(layers);
        // The range starts out as the whole sheet, and the two stars mark its ends. With a single
        // layer both land in the same cell.
        m.rangeStart = 1;
        m.rangeEnd = layers;
        m.F1Book1.setText(1, BasicCol::RangeMarker, "*");
        m.F1Book1.setText(layers, BasicCol::RangeMarker, "*");
    } else {
        // Without optical monitoring Basic Setup is opened again while the other pages stay
        // protected.
        m.F1Book1.setProtected(false);
    }
    m.F1Book1.setActiveCell(1, 1);
    m.F1Book5.setActiveCell(1, 1);
}

// Builds a result that carries only the outcome and the message; its model is left as constructed
// and is not meant to be used.
NewRunSheetResult refusal(NewRunSheetOutcome outcome, RunSheetMessageKind kind, std::string message)
{
    NewRunSheetResult result;
    result.outcome = outcome;
    result.kind = kind;
    result.message = std::move(message);
    return result;
}

} // namespace

// The lookup that reads from the material and substrate folders. It holds one entry at a time:
// load replaces it, and the other two methods answer from it, so load has to come first.
FolderMaterials::FolderMaterials(const DataFolders& folders)
    : m_materialFolder(folders.MaterialFilesFolder), m_substrateFolder(folders.SubstrateFilesFolder)
{
}

void FolderMaterials::load(Library library, const std::string& entryName)
{
    const bool coating = library == Library::Materials;
    // The flag tells the model which of the two libraries the entry belongs to, in step with the
    // folder chosen. Errors are passed on; libraryRange turns them into empty range cells.
    m_model.loadChecked(coating ? m_materialFolder : m_substrateFolder, materialEntryName(entryName),
                        coating);
}

// Takes the wavelength in micrometres, whereas validRangeNm answers in nanometres: 550 nm has to
// be passed as 0.55.
void FolderMaterials::nkAt(double wavelengthUm, double& n, double& k)
{
    const MaterialModel::NK nk = m_model.nkAt(wavelengthUm);
    n = nk.n;
    k = nk.k;
}

void FolderMaterials::validRangeNm(double& minNm, double& maxNm)
{
    minNm = m_model.MaterialLambdaMin;
    maxNm = m_model.MaterialLambdaMax;
}

std::vector<std::string> runSheetMachineNames(const DataFolders& folders)
{
    return regularFileNames(folders.MC_FilesFolder, {});
}

// Returns an empty text when the design can be used, and fills records on the way. The size is
// checked before reading and the tallies after it. An empty result also guarantees that
// firstSideCount gives a value, and the callers dereference it without asking again.
std::string designFileFault(const fs::path& path, const std::string& design, DesignRecords& records)
{
    if (designFileTooLong(path))
        return designIncompatibleMessage(design);
    try {
        records = readDesignRecords(path);
    } catch (const FileFormatError&) {
        // A wrong format gets the general message about an incompatible file, while other errors,
        // such as a failed read, keep their own text.
        return designIncompatibleMessage(design);
    } catch (const StratavueError& e) {
        return e.what();
    }
    if (records.empty() || !designRecordTalliesMatch(records) || !firstSideCount(records))
        return designIncompatibleMessage(design);
    return {};
}

// Lists the designs for the new run sheet dialog. A design that can't be used stays in the list
// with its fault as text. When a default machine is given, designs using a material it has no
// source for are left out; if that machine's file can't be read, nothing is offered.
std::vector<OfferedDesign> newRunSheetDesigns(const DataFolders& folders, const std::string& defaultMachine)
{
    std::vector<OfferedDesign> offered;
    const std::vector<std::string> files = regularFileNames(folders.AppFilesFolder, kDesignFileExtension);
    if (files.empty())
        return offered;
    // Empty means no filter. It is filled only when a default machine is given, and a machine
    // without source materials then leaves an empty set that matches no layer.
    std::optional<std::set<std::string>> materials;
    if (!defaultMachine.empty()) {
        try {
            materials.emplace();
            for (const std::string& m :
                 machineConfigSourceMaterials(readMachineConfigRecords(folders.MC_FilesFolder + defaultMachine)))
                materials->insert(m);
        } catch (const StratavueError&) {
            return offered;
        }
    }
    for (const std::string& file : files) {
        // Drops the four characters of the extension, dot included.
        const std::string name = file.substr(0, file.size() - 4);
        const fs::path path = folders.AppFilesFolder + file;
        DesignRecords records;
        std::string fault = designFileFault(path, name, records);
        if (!fault.empty()) {
            offered.push_back({name, std::move(fault)});
            continue;
        }
        if (!materials) {
            offered.push_back({name, {}});
            continue;
        }
        setReadOnly(path, true);
        const int count = *firstSideCount(records);
        // A design without layers is left out here. Without a default machine it is still offered,
        // and buildNewRunSheet refuses it when chosen.
        bool allOnMachine = count > 0;
        // Only the first-side layers count, the same ones buildNewRunSheet checks. The loop stops
        // at the first material the machine lacks.
        for (int i = 0; i < count && allOnMachine; ++i)
            allOnMachine = materials->count(records[static_cast<std::size_t>(i)].layerFS.material) != 0;
        if (allOnMachine)
            offered.push_back({name, {}});
    }
    return offered;
}

std::string designIncompatibleMessage(const std::string& design)
{
    return incompatibleDesignFileMessage(design);
}

std::string designEmptyMessage(const std::string& design)
{
    return "The Design file ' " + design + " ' " +
           "has no layers specified in the recipe. The Run Sheet can not be created" +
           " with an empty design. Operation Canceled.";
}

std::string machineIncompatibleMessage(const std::string& machine)
{
    return "The Machine configuration file ' " + machine + " ' " +
           "that the Stratavue program attempts to open is not compatible" +
           " with required format. Operation Canceled.";
}

// Names the first layer material that has no source, in record order; further missing materials
// are not reported.
std::string materialNotInMachineMessage(const std::string& material, const std::string& machine)
{
    return "The Design Layer Material ' " + material + " ' " + "is not defined in the ' " + machine + " ' " +
           "Machine" + " Configuration file. Operation Canceled.";
}

// Checks everything that can refuse the run sheet before a model is made, so a refusal never
// carries a half-filled one. A faulty design or machine file ends with Stop, while an empty design
// or a material missing on the machine ends with DialogAgain. The tooling multiplier is applied to
// the crystal and optical factors of every source.
NewRunSheetResult buildNewRunSheet(const std::string& design, const std::string& machine,
                                   const DataFolders& folders, MaterialLookup& materials,
                                   double toolingMultiplier)
{
    using enum NewRunSheetOutcome;
    using Kind = RunSheetMessageKind;

    // The design is read without changing its permissions. A file longer than any design, or one
    // naming more first-side layers than it holds, is refused before a layer is taken.
    const fs::path designPath = folders.AppFilesFolder + design + kDesignFileExtension;
    DesignRecords records;
    if (std::string fault = designFileFault(designPath, design, records); !fault.empty())
        return refusal(Stop, Kind::Error, std::move(fault));
    const int layers = *firstSideCount(records);
    if (layers == 0)
        return refusal(DialogAgain, Kind::Error, designEmptyMessage(design));

    std::vector<TMachineConfigRecord> machineRecords;
    try {
        machineRecords = readCheckedMachineConfigRecords(folders.MC_FilesFolder + machine);
    } catch (const FileFormatError&) {
        return refusal(Stop, Kind::Error, machineIncompatibleMessage(machine));
    } catch (const StratavueError& e) {
        return refusal(Stop, Kind::Error, e.what());
    }
    const std::vector<std::string> sourceMaterials = machineConfigSourceMaterials(machineRecords);
    for (int i = 0; i < layers; ++i) {
        // The Builder relies on this check: each layer looks up its source by material, and a
        // layer without one would be left without thicknesses.
        const std::string& material = records[static_cast<std::size_t>(i)].layerFS.material;
        if (std::find(sourceMaterials.begin(), sourceMaterials.end(), material) == sourceMaterials.end())
            return refusal(DialogAgain, Kind::Information, materialNotInMachineMessage(material, machine));
    }

    NewRunSheetResult result;
    result.outcome = Built;
    result.model = newRunSheetModel();
    // The names are set before the Builder runs, because it finds the source and sensor file by
    // the model's machine name.
    result.model.designName = design;
    result.model.machineName = machine;
    Builder(folders, materials, result.model).fill(records, layers, machineRecords, toolingMultiplier);
    return result;
}

namespace {

// Writes line breaks inside a cell or heading as \r and \n, so each cell of the dump stays on one
// line.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Describes a cell's style as a suffix to its text, or as nothing for the default style. Red and
// bold gives " [#FF0000 bold]".
std::string styleNote(const GridSheet::CellStyle& style)
{
    if (style == GridSheet::CellStyle{})
        return {};
    std::string note = " [";
    if (style.hasTextColor) {
        static const char* hex = "0123456789ABCDEF";
        // Goes through the 24-bit colour four bits at a time from the top: shift 20 yields the
        // first hex digit, shift 0 the sixth.
        note += "#";
        for (int shift = 20; shift >= 0; shift -= 4)
            note += hex[(style.textColor >> shift) & 0xF];
    }
    if (style.bold)
        note += " bold";
    if (style.pointSize != 0)
        note += " " + std::to_string(style.pointSize) + "pt";
    return note + "]";
}

// Prints one page column by column, with rows and columns counted from 1. Headings are printed for
// empty columns too, but empty cells are skipped, and a style set on a cell without text therefore
// does not show.
void dumpSheet(std::string& out, const char* title, const GridSheet& sheet)
{
    out += "== " + std::string(title) + " (" + std::to_string(sheet.maxRow()) + " rows)\n";
    for (int col = 1; col <= sheet.maxCol(); ++col) {
        out += "col " + std::to_string(col) + " \"" + escaped(sheet.colHeading(col)) + "\"\n";
        for (int row = 1; row <= sheet.maxRow(); ++row) {
            const std::string text = sheet.text(row, col);
            if (text.empty())
                continue;
            out += "  (" + std::to_string(row) + "," + std::to_string(col) + ") = " + escaped(text) +
                   styleNote(sheet.cellStyle(row, col)) + "\n";
        }
    }
}

} // namespace

// Prints the names, all eight pages and the model's values outside the grids, in a fixed order. It
// only reads the model.
std::string dumpRunSheet(const RunSheetModel& model)
{
    std::string out = "design " + model.designName + ", machine " + model.machineName + "\n";
    dumpSheet(out, "Basic Setup (F1Book1)", model.F1Book1);
    dumpSheet(out, "Chip table (F1Book2)", model.F1Book2);
    dumpSheet(out, "Layer Termination (F1Book3)", model.F1Book3);
    dumpSheet(out, "OM Signal Analysis (F1Book4)", model.F1Book4);
    dumpSheet(out, "Crystal Sensor Setup (F1Book5)", model.F1Book5);
    dumpSheet(out, "Source Setup (F1Book6)", model.F1Book6);
    dumpSheet(out, "Co-Dep 2nd Material (F1Book7)", model.F1Book7);
    dumpSheet(out, "Co-Dep 3rd Material (F1Book8)", model.F1Book8);
    out += "CoDep2Used " + std::string(model.CoDep2Used ? "true" : "false") + "\n";
    out += "CoDep3Used " + std::string(model.CoDep3Used ? "true" : "false") + "\n";
    out += "SweepPatternCount";
    for (int count : model.SweepPatternCount)
        out += " " + std::to_string(count);
    out += "\nIADPatternCount " + std::to_string(model.IADPatternCount) + "\n";
    out += "Sensor heads";
    for (int head : model.sensorHeadChoice)
        out += " " + std::to_string(head);
    out += "\nRunSheetTotalOMThickness " + formatNumber(model.RunSheetTotalOMThickness, "") + "\n";
    out += "Range " + std::to_string(model.rangeStart) + " to " + std::to_string(model.rangeEnd) + "\n";
    return out;
}
