/*
 * Builds the item texts the controller gets for the next layer, from the material files, the run
 * sheet, the machine configuration and the operator's manual inputs. PrepareNextLayer() snapshots
 * the shared state, runs prepare() and puts the snapshot back if a step throws Refused. Within
 * prepare() the order matters: sensor roles come first, the layer items use them, the machine
 * times read the finished items, and the second and third materials follow. The panel is updated
 * only after the last step that can refuse the layer.
 */
#include "monitor/model/run/LayerPreparation.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "link/ControllerItems.h"
#include "monitor/model/logs/FileBusyGuard.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

constexpr std::size_t kItemTextLimit = 24;

// The controller's items hold at most 24 characters.
std::string item(std::string text)
{
    if (text.size() > kItemTextLimit)
        text.resize(kItemTextLimit);
    return text;
}

// Record numbers count from 1 as in the material file, hence the shift. The range is not checked
// here, so the list must reach the highest record asked for, which is 36.
double value(const std::vector<TDMMaterialRecord>& records, int record)
{
    return static_cast<double>(records[static_cast<std::size_t>(record - 1)].Value);
}

std::string fmt(const std::vector<TDMMaterialRecord>& records, int record, const char* pattern)
{
    return formatNumber(value(records, record), pattern);
}

// The material's items every layer group carries in the same order, written into `group` from item
// `first` on: records 1, 29 (the rate), 2, 3 (the source), 4, 5, 6 and 7.
void fillMaterialItems(const std::vector<TDMMaterialRecord>& records, std::span<std::string> group,
                       std::size_t first)
{
    struct Item
    {
        int record;
        const char* pattern;
    };
    // The source, record 3, lands at first + 3 and the rate, record 29, at first + 1. That makes
    // item 19 the source in group 3, filled from 16, and item 6 the source in groups 4 and 5,
    // filled from 3. Changing this order moves the items other code reads by those numbers.
    constexpr Item kItems[] = {{1, "0.000"}, {29, "0.0"}, {2, "0.000"}, {3, "0"},
                               {4, "0"},     {5, "0.000"}, {6, "0.00"}, {7, "0.00"}};
    for (std::size_t i = 0; i < std::size(kItems); ++i)
        group[first + i] = fmt(records, kItems[i].record, kItems[i].pattern);
}

// The five power levels, records 11 to 15, into the given items of a group.
void fillPowerLevels(const std::vector<TDMMaterialRecord>& records, std::span<std::string> group,
                     const std::array<std::size_t, 5>& items)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        group[items[i]] = fmt(records, 11 + static_cast<int>(i), "0.0");
}

// Seconds of a time text "  mm:ss": minutes in characters 3 and 4, seconds in 6 and 7.
long long secondsOf(const std::string& text, const std::string& material)
{
    // "  02:30" gives 2 * 60 + 30 = 150. Text after the seventh character is ignored; a shorter
    // text, a missing colon or a part that is no whole number throws, and fillLayerItems() turns
    // that into a refusal.
    long long minutes = 0, seconds = 0;
    if (text.size() < 7 || text[4] != ':' || !parseWholeNumber(text.substr(2, 2), minutes) ||
        !parseWholeNumber(text.substr(5, 2), seconds))
        throw FileFormatError(LayerPreparation::incompatibleMaterialMessage(material));
    return minutes * 60 + seconds;
}

// Decimal seconds of a machine configuration item in milliseconds; 0 when not a number.
std::int64_t machineMs(const std::string& text)
{
    double seconds = 0.0;
    if (!parseNumber(text, seconds))
        return 0;
    // The half is added with the sign of the value because the cast cuts toward zero: 0.0006 s is
    // 0.6 ms, becomes 1.1 and ends as 1 ms.
    return static_cast<std::int64_t>(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5));
}

} // namespace

LayerPreparation::LayerPreparation(MonitorState& state, const MonitorProcessModel& process,
                                   const DataFolders& folders, LayerPreparationPanel& panel)
    : m_state(state), m_process(process), m_folders(folders), m_panel(panel)
{
}

std::string LayerPreparation::incompatibleMaterialMessage(const std::string& material)
{
    return "The Deposition Monitor Material file ' " + material + " ' " +
           "that the Stratavue program attempts to open is not compatible" +
           " with required format. Operation canceled.";
}

std::string LayerPreparation::unknownMaterialMessage(const std::string& material)
{
    return "The material ' " + material +
           " ' of the next layer is not in the material list of the coating machine. The process is "
           "stopped.";
}

std::string LayerPreparation::sweepPattern(int source) const
{
    return inputs.sweepPattern ? inputs.sweepPattern(source) : std::string("1");
}

LayerPreparationResult LayerPreparation::PrepareNextLayer(const std::string& material,
                                                          const std::string& runMode)
{
    // Lives until the function returns, so it covers the preparation as well as the restoring
    // after a refusal.
    const FileBusyGuard busy(m_state);
    // The set and the run's values change only when the whole layer is prepared.
    const LayerParameters savedSet = m_state.LayerParameterSet;
    const LayerRunState savedLayer = m_state.Layer;
    const double savedTarget = m_state.Status.LayerXtalTarget;
    // Refused is the exception that leads to a rollback, so a new step that can reject a layer has
    // to throw it or convert its own error to it.
    try {
        prepare(material, runMode == "Manual");
        return {true, {}};
    } catch (const Refused& refused) {
        m_state.LayerParameterSet = savedSet;
        m_state.Layer = savedLayer;
        m_state.Status.LayerXtalTarget = savedTarget;
        return {false, refused.message};
    }
}

std::vector<TDMMaterialRecord> LayerPreparation::readMaterial(const std::string& material)
{
    try {
        std::vector<TDMMaterialRecord> records =
            readCheckedMonitorMaterial(monitorMaterialPath(m_folders, material));
        // Each material read overwrites this value, so after a co-deposition layer it holds the
        // maximum power of the last material read.
        m_state.Layer.LastMaterialMaxPower = value(records, 11);
        return records;
    } catch (const FileFormatError&) {
        // A format error gets the message naming the material, while other errors keep their own
        // text. The more specific handler has to stand first.
        throw Refused{incompatibleMaterialMessage(material)};
    } catch (const StratavueError& e) {
        throw Refused{e.what()};
    }
}

void LayerPreparation::prepare(const std::string& material, bool manual)
{
    // Without the hook the list is empty and every material is refused as unknown.
    const std::vector<std::string> list = (inputs.materialList ? inputs.materialList() : std::vector<std::string>{});
    const auto found = std::find(list.begin(), list.end(), material);
    if (found == list.end())
        throw Refused{unknownMaterialMessage(material)};
    // The controller gets the material's place in the list counted from 1, so the order of the
    // list matters and not just its contents.
    const int materialNumber = static_cast<int>(found - list.begin()) + 1;

    const std::vector<TDMMaterialRecord> records = readMaterial(material);
    LayerParameters& set = m_state.LayerParameterSet;
    LayerRunState& layer = m_state.Layer;
    const RunSheetModel& sheet = m_process.runSheet;
    const int r = layer.CurrentLayer;
    // Manual layers never count as optical, so they always end by the crystal and read no signal
    // settings from the run sheet.
    const bool optical = !manual && m_process.opticalMonitoring();
    const std::string target = m_state.ManualTarget;
    // A single space is the mark for no typed target; other text is taken as a target in kA.
    const bool noTarget = target == " ";
    const std::string cutoff = manual ? std::string() : sheet.F1Book3.text(r, TermCol::Cutoff);

    auto& g3 = set.Group3;
    g3[0] = item(material);
    g3[1] = manual ? "1" : std::to_string(r);
    g3[2] = std::to_string(materialNumber);
    g3[3] = "0";
    g3[4] = "0.000";
    // After a way on the controller may still report the older state it came back with, whose
    // thickness the run does not take: the new layer stands at its initial thickness, which a
    // RESUME given before the controller reports the layer carries.
    if (m_state.Outage.holdsOlderState())
        m_state.Status.ThicknessMeasured = 0.0;
    if (manual) {
        g3[5] = "0.000";
    } else if (noTarget) {
        // The run sheet gives nanometres and the controller takes kA: 250 nm becomes "2.500".
        const double kA = sheet.F1Book6.number(r, SourceCol::CrystalThickness) / 100.0;
        g3[5] = formatNumber(kA, "0.000");
        // The target is read back from the formatted text, so the state holds the same rounded
        // value the controller gets: 123.46 nm is sent as "1.235" and kept as 1.235.
        double shown = 0.0;
        parseNumber(g3[5], shown);
        m_state.Status.LayerXtalTarget = shown;
    } else {
        g3[5] = item(target);
        double typed = 0.0;
        parseNumber(target, typed);
        m_state.Status.LayerXtalTarget = typed;
    }
    // An optically ended layer gets a thickness limit far above its real thickness, so the crystal
    // does not end it first. A typed target makes the crystal decide again, and item 10 follows
    // the same condition.
    g3[6] = optical && noTarget && (cutoff == "Auto" || cutoff == "Manual") ? "1000.0" : "0.000";
    g3[7] = "0.000";
    bool coDeposition = false;
    // Long texts in records 1 to 4 name the role of each crystal sensor; one that is filled in is
    // enough to make the layer a co-deposition.
    for (int k = 1; k <= 4; ++k)
        coDeposition = coDeposition || !records[static_cast<std::size_t>(k - 1)].LongText.empty();
    g3[8] = coDeposition ? "1" : "0";

    // The sensor numbers of an earlier co-deposition would otherwise stay in the set, since only
    // the roles in use are written later.
    for (int i = 62; i <= 65; ++i)
        set.Group6[static_cast<std::size_t>(i)] = "0";
    // The panel refresh reads "0" here as no source, so this must be reset for each layer.
    set.Group4[6] = "0";
    set.Group5[6] = "0";
    m_coDeposition = coDeposition;
    // 0 stands for no sensor. Sensors are compared as 1 to 4, so an unassigned role matches none
    // of them.
    m_thickSensor = m_firstSensor = m_secondSensor = m_thirdSensor = 0;
    if (coDeposition) {
        fillCoDepositionRoles(records, material, manual);
    } else {
        set.Group4[0].clear();
        set.Group5[0].clear();
    }

    // Needs the sensor roles from above, and must run before the machine times, which read the
    // sensor, chip change and item 60 texts it writes.
    fillLayerItems(records, manual);
    fillMachineTimes();

    // Comes after the first material's items because each further material replaces the layer's
    // rate set point.
    if (coDeposition) {
        fillSecondMaterial(4, set.Group4[0], manual);
        if (!set.Group5[0].empty())
            fillSecondMaterial(5, set.Group5[0], manual);
    }

    // Everything is prepared: the buttons take the layer's changes and the displays follow.
    if (inputs.rearmChipChange)
        inputs.rearmChipChange();
    // The armed flags were already read while the items were filled, so rearming here cannot
    // change this layer's chip or crystal request. Doing it earlier would rearm even for a layer
    // that is then refused.
    if (!manual && inputs.rearmCrystalChange)
        inputs.rearmCrystalChange();
    m_panel.showChangesRearmed();
    m_panel.showMeasuredThickness("0.000");
    using namespace ControllerGroup;
    constexpr int kLastCoItem = CoMaterialItem::kMaterialNumber;
    constexpr int kThirdRateXtal = ManualItem::kFirstRateXtal + 2;
    m_panel.showItems(kLayer, LayerItem::kLayerMaterial, LayerItem::kUploadMaterialData);
    if (coDeposition) {
        m_panel.showItems(kSecondMaterial, CoMaterialItem::kLayerMaterial, kLastCoItem);
        if (!set.Group5[0].empty())
            m_panel.showItems(kThirdMaterial, CoMaterialItem::kLayerMaterial, kLastCoItem);
        else
            m_panel.clearItems(kThirdMaterial, CoMaterialItem::kLayerMaterial, kLastCoItem);
        // The third rate item is shown only with a third sensor; otherwise the range stops one
        // short and that item is cleared.
        m_panel.showItems(kManual, ManualItem::kThicknessXtal,
                          m_thirdSensor ? kThirdRateXtal : kThirdRateXtal - 1);
        if (!m_thirdSensor)
            m_panel.clearItems(kManual, kThirdRateXtal, kThirdRateXtal);
    } else {
        m_panel.clearItems(kSecondMaterial, CoMaterialItem::kLayerMaterial, kLastCoItem);
        m_panel.clearItems(kThirdMaterial, CoMaterialItem::kLayerMaterial, kLastCoItem);
        m_panel.clearItems(kManual, ManualItem::kThicknessXtal, kThirdRateXtal);
    }
    // A manual layer has no row of the run sheet: the layer number panel keeps what it showed.
    if (!manual)
        m_state.RunPanelTexts["JvGHP2"] = std::to_string(r);
    m_state.RunPanelTexts["JvGHP6"] = g3[19];
    m_panel.showLayerPanels(manual ? std::string() : std::to_string(r), g3[19]);

    layer.SkipCycles = false;
    // Item 10 can be "Manual" only for an optical layer without a typed target; all other layers
    // tick the automatic box. The flag is set before the box is changed, so it is already in place
    // when the panel reacts.
    if (g3[10] == "Manual") {
        layer.AutoTermUncheckedByCode = true;
        m_panel.showTerminationBoxes(false, true);
    } else {
        layer.AutoTerminationOff = false;
        m_panel.showTerminationBoxes(true, true);
    }
    layer.FullFitSlopeInUse = true;
    layer.ShortFitSlopeInUse = true;
}

void LayerPreparation::fillCoDepositionRoles(const std::vector<TDMMaterialRecord>& records,
                                             const std::string& material, bool manual)
{
    // Slot 0 stays unused so that an index is the sensor number itself.
    std::array<std::string, 5> role{};
    for (int k = 1; k <= 4; ++k)
        role[static_cast<std::size_t>(k)] = records[static_cast<std::size_t>(k - 1)].LongText;
    // If a role is named twice, the higher sensor number wins.
    for (int k = 1; k <= 4; ++k) {
        if (role[static_cast<std::size_t>(k)] == "Th Xtal")
            m_thickSensor = k;
        if (role[static_cast<std::size_t>(k)] == material)
            m_firstSensor = k;
    }
    // The two sensors beside a pair that holds both the thickness and the first material's sensor.
    struct Pair
    {
        int a, b, c, d;
    };
    // The six rows cover each way to pick two of four sensors, with the remaining two in rising
    // order.
    constexpr Pair kPairs[] = {{1, 2, 3, 4}, {1, 3, 2, 4}, {1, 4, 2, 3},
                               {2, 3, 1, 4}, {2, 4, 1, 3}, {3, 4, 1, 2}};
    // Only one row can match, because the two sensors must differ. With the thickness on 2 and the
    // first material on 4, the row {2, 4, 1, 3} applies: sensor 1 becomes the second material's if
    // it is named, and sensor 3 then the third's if named too. If 1 is blank, 3 becomes the second
    // and there is no third.
    for (const Pair& p : kPairs) {
        const bool holdsT = m_thickSensor == p.a || m_thickSensor == p.b;
        const bool holdsF = m_firstSensor == p.a || m_firstSensor == p.b;
        // The equality test also drops the case where both roles are still 0.
        if (!holdsT || !holdsF || m_thickSensor == m_firstSensor)
            continue;
        m_thirdSensor = 0;
        if (!role[static_cast<std::size_t>(p.c)].empty()) {
            m_secondSensor = p.c;
            if (!role[static_cast<std::size_t>(p.d)].empty())
                m_thirdSensor = p.d;
        } else {
            m_secondSensor = p.d;
        }
    }
    // The role text is tested as well, because with both remaining sensors blank the loop still
    // picks the last one as the second.
    if (m_thickSensor == 0 || m_firstSensor == 0 || m_secondSensor == 0 ||
        role[static_cast<std::size_t>(m_secondSensor)].empty())
        throw Refused{"The co-deposition of material ' " + material +
                      " ' names no thickness crystal, no crystal of its own or no second material. The "
                      "process is stopped."};

    LayerParameters& set = m_state.LayerParameterSet;
    set.Group4[0] = item(role[static_cast<std::size_t>(m_secondSensor)]);
    set.Group5[0] = m_thirdSensor ? item(role[static_cast<std::size_t>(m_thirdSensor)]) : std::string();
    set.Group6[62] = std::to_string(m_thickSensor);
    set.Group6[63] = std::to_string(m_firstSensor);
    set.Group6[64] = std::to_string(m_secondSensor);
    if (m_thirdSensor)
        set.Group6[65] = std::to_string(m_thirdSensor);

    const int r = m_state.Layer.CurrentLayer;
    const RunSheetModel& sheet = m_process.runSheet;
    set.Group4[1] = manual ? "1" : item(sheet.F1Book7.text(r, CoDepCol::Pocket));
    // In manual mode the "1" is only a start value: fillSecondMaterial() replaces it with the
    // pattern chosen for the source, once the source is known.
    set.Group4[2] = manual ? "1" : item(sheet.F1Book7.text(r, CoDepCol::Sweep));
    if (m_thirdSensor) {
        set.Group5[1] = manual ? "1" : item(sheet.F1Book8.text(r, CoDepCol::Pocket));
        set.Group5[2] = manual ? "1" : item(sheet.F1Book8.text(r, CoDepCol::Sweep));
    }
}

void LayerPreparation::fillLayerItems(const std::vector<TDMMaterialRecord>& records, bool manual)
{
    LayerParameters& set = m_state.LayerParameterSet;
    LayerRunState& layer = m_state.Layer;
    auto& g3 = set.Group3;
    const RunSheetModel& sheet = m_process.runSheet;
    const int r = layer.CurrentLayer;
    const bool optical = !manual && m_process.opticalMonitoring();
    const bool noTarget = m_state.ManualTarget == " ";
    const std::string cutoff = manual ? std::string() : sheet.F1Book3.text(r, TermCol::Cutoff);
    const std::string source = fmt(records, 3, "0");
    int sourceNumber = 0;
    {
        double s = 0.0;
        parseNumber(source, s);
        sourceNumber = static_cast<int>(s);
    }

    const bool chipStarts = optical && !chipCellEmpty(sheet.F1Book1.text(r, BasicCol::MonitorChip));
    // A chip change is asked for only when the row names a chip and the change is still armed; a
    // missing hook counts as not armed.
    g3[9] = chipStarts && inputs.chipChangeArmed && inputs.chipChangeArmed() ? "1" : "0";
    g3[10] = optical && noTarget ? item(cutoff) : "Crystal";
    g3[11] = optical ? formatNumber(sheet.F1Book4.number(r, SignalCol::Gain), "0.000") : "1.000";
    if (manual) {
        g3[12] = "0";
    } else {
        g3[12] = sheet.F1Book5.text(r, CrystalCol::XtalChange) == "Yes" && inputs.crystalChangeArmed && inputs.crystalChangeArmed() ? "1"
                                                                                                        : "0";
    }
    g3[13] = manual ? "1" : item(sheet.F1Book6.text(r, SourceCol::Pocket));
    g3[14] =
        manual ? item(sweepPattern(sourceNumber)) : item(sheet.F1Book6.text(r, SourceCol::Sweep));
    g3[15] = manual ? std::to_string(m_state.Panels.position("IAD_Ptn")) : item(sheet.F1Book6.text(r, SourceCol::IADPower));
    // Starting at 16 puts the rate at 17 and the source at 19, where the panels look for it.
    fillMaterialItems(records, g3, 16);
    layer.LayerRateSetPoint = value(records, 29);
    // Configuration items 18 to 23 belong to sources 1 to 6. A source outside that range gets a
    // timeout of 0 instead of another item's value.
    layer.Timings.SourceTimeoutMs =
        sourceNumber >= 1 && sourceNumber <= 6
            ? machineMs(m_state.MachineConfigItems[static_cast<std::size_t>(18 + sourceNumber - 1)])
            : 0;
    g3[24] = fmt(records, 8, "0.0");
    g3[25] = fmt(records, 9, "0");
    g3[26] = fmt(records, 10, "0");
    // The power levels stand between the ramp and soak times.
    fillPowerLevels(records, g3, {27, 28, 31, 34, 37});

    const std::string& material = g3[0];
    // One reading fills both forms of a time, so they cannot differ: "  01:30" is returned as "90"
    // and stored as 90000 ms.
    const auto seconds = [&](int record, std::int64_t& ms) {
        const long long s = secondsOf(records[static_cast<std::size_t>(record - 1)].ShortText, material);
        ms = s * 1000;
        return std::to_string(s);
    };
    LayerTimings& t = layer.Timings;
    // Converting the error here is what lets PrepareNextLayer() restore the old set, which is by
    // now partly overwritten.
    try {
        g3[29] = seconds(1, t.Ramp1Ms);
        g3[30] = seconds(2, t.Soak1Ms);
        g3[32] = seconds(3, t.Ramp2Ms);
        g3[33] = seconds(4, t.Soak2Ms);
        g3[35] = seconds(5, t.Ramp3Ms);
        g3[36] = seconds(6, t.Soak3Ms);
        g3[38] = seconds(7, t.IdleRampMs);
    } catch (const FileFormatError& e) {
        throw Refused{e.what()};
    }
    g3[39] = value(records, 16) == 2.0 ? "T&P" : "Stop";

    for (int n = 1; n <= 4; ++n) {
        // Each sensor takes four items in a row, from 40, 44, 48 and 52, so sensor 3 fills items
        // 48 to 51.
        const std::size_t base = static_cast<std::size_t>(40 + 4 * (n - 1));
        const bool assigned =
            n == m_thickSensor || n == m_firstSensor || n == m_secondSensor || n == m_thirdSensor;
        // In a co-deposition the assigned roles decide which sensors are on; otherwise records 17
        // to 20 do.
        if (m_coDeposition)
            g3[base] = assigned ? "1" : "0";
        else
            g3[base] = fmt(records, 16 + n, "0");
        g3[base + 1] = fmt(records, 29 + n, "0");
        g3[base + 2] = fmt(records, 20 + n, "0.0");
        // An assigned sensor carries the long text of records 5 to 8 here, and an unassigned one a
        // fixed "100.0".
        if (m_coDeposition)
            g3[base + 3] = assigned ? item(records[static_cast<std::size_t>(4 + n - 1)].LongText) : "100.0";
        else
            g3[base + 3] = fmt(records, 24 + n, "0.0");
    }

    g3[56] = fmt(records, 34, "0");
    // Scales a flow to the controller's range of 0 to 4095: 50 sccm on a 100 sccm controller gives
    // "2047.50".
    const auto counts = [](double sccm, double fullScale) {
        // A flow controller without a full scale takes no flow rather than an infinite one.
        return fullScale > 0.0 ? formatNumber(sccm * 4095.0 / fullScale, "0.00") : std::string("0.00");
    };
    // When item 56 is "1", record 35 goes out unscaled with six decimals; the second gas is scaled
    // either way.
    if (g3[56] == "1")
        g3[57] = fmt(records, 35, "0.000000");
    else
        g3[57] = counts(value(records, 35), m_state.MonitorCalibration.MFC1Size);
    g3[58] = counts(value(records, 36), m_state.MonitorCalibration.MFC2Size);
    // "1" only for a layer of the run sheet that asks for neither a chip nor a crystal change, so
    // items 9 and 12 must be final by now.
    g3[59] = !manual && g3[9] == "0" && g3[12] == "0" ? "1" : "0";
    // A manual layer clears the item and an optically ended one takes it from the run sheet; a
    // layer ended by the crystal leaves the text that was there.
    if (manual)
        g3[60].clear();
    else if (!crystalCutoff(g3[10]))
        g3[60] = item(sheet.F1Book2.text(r, ChipCol::ReflOrTrans));
    // The leading digit is the material's place in the layer, followed by its source: source 3
    // gives "13". The second and third materials use "2" and "3" in the same way.
    g3[61] = "1" + source;
    g3[62] = "1";
}

void LayerPreparation::fillMachineTimes()
{
    const auto& g3 = m_state.LayerParameterSet.Group3;
    const auto& config = m_state.MachineConfigItems;
    LayerTimings& t = m_state.Layer.Timings;
    // Both times restart at 0 and grow to the longest among the sensors in use, so the slowest one
    // sets the wait and nothing of an earlier layer remains.
    t.SensorTimeoutMs = 0;
    t.SensorSoiMs = 0;
    for (int n = 1; n <= 4; ++n) {
        if (g3[static_cast<std::size_t>(40 + 4 * (n - 1))] != "1")
            continue;
        t.SensorTimeoutMs =
            std::max(t.SensorTimeoutMs, machineMs(config[static_cast<std::size_t>(28 + n - 1)]));
        // Items 28 to 31 hold the timeouts of sensors 1 to 4, and items 32 to 35 their second
        // time.
        t.SensorSoiMs = std::max(t.SensorSoiMs, machineMs(config[static_cast<std::size_t>(32 + n - 1)]));
    }
    // The time is set only when a chip change is asked for, from item 46 for "R" or 47 for "T"; in
    // other cases the earlier value stays.
    if (g3[9] == "1") {
        if (g3[60] == "R")
            t.OMChipSoiMs = machineMs(config[46]);
        else if (g3[60] == "T")
            t.OMChipSoiMs = machineMs(config[47]);
    }
}

void LayerPreparation::fillSecondMaterial(int group, const std::string& material, bool manual)
{
    const std::vector<TDMMaterialRecord> records = readMaterial(material);
    // Any group number but 4 selects group 5, so callers should pass only 4 or 5.
    auto& g = group == 4 ? m_state.LayerParameterSet.Group4 : m_state.LayerParameterSet.Group5;
    fillMaterialItems(records, g, 3);
    // Replaces the rate of the material before it, so the layer ends up with the rate of its last
    // material.
    m_state.Layer.LayerRateSetPoint = value(records, 29);
    // The source in item 6 was written by fillMaterialItems() just above, and the sweep pattern
    // cannot be looked up before that.
    if (manual) {
        double source = 0.0;
        parseNumber(g[6], source);
        g[2] = item(sweepPattern(static_cast<int>(source)));
    }
    // These groups hold the power levels side by side, unlike group 3, where times stand between
    // them.
    fillPowerLevels(records, g, {11, 12, 13, 14, 15});
    g[16] = (group == 4 ? "2" : "3") + g[6];
}
