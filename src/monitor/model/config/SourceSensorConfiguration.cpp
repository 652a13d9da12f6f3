/*
 * Turns the controls, timer texts and channel tables into the 32 records of a file, and such
 * records back into controls, tables and the two item lists. Building first sets the controls,
 * whose handlers claim rows as they go, and then overwrites the tables with the stored texts. Many
 * list values are read back from the controls, so the order of the steps matters. Saving writes
 * the records, reads the file again and builds from that, which leaves the state in memory as a
 * load would.
 */
#include "monitor/model/config/SourceSensorConfiguration.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/Clock.h"
#include "monitor/model/logs/FileBusyGuard.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SensorTimerRules.h"
#include "monitor/model/config/SourceSensorAllocation.h"

#include <algorithm>
#include <ctime>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTimeoutDefault = "  01:00";
constexpr const char* kSensorIdleDefault = "  01:30";
constexpr const char* kChipIdleDefault = "  02:00";

// Where each timer's seconds go in the group 2 list, by record (1..16).
constexpr std::array<std::size_t, 16> kTimerItem = {18, 19, 20, 21, 28, 29, 30, 31,
                                                    32, 33, 34, 35, 46, 47, 22, 23};

// Limits a text to its field width in the file or list, counted in bytes.
std::string cut(const std::string& text, std::size_t length)
{
    return text.size() > length ? text.substr(0, length) : text;
}

std::string flag(bool on)
{
    return on ? "1" : "0";
}

// The timed relays' seconds as the spin edits show them: one decimal, within 0.1 to 8.0.
double relaySeconds(double stored)
{
    // A stored 0 becomes 0.1 and a stored 9.5 becomes 8.0.
    return std::clamp(stored, 0.1, kRelayTimeMaximum);
}

std::string relayText(double seconds)
{
    return formatNumber(seconds, "0.0");
}

// Who wrote a stored function text decides its colour: set-up texts black, "Reserved" red, the
// rest navy. Outputs compare the whole text, inputs and relays the first three characters.
IoTextKind kindOf(IoTable table, const std::string& text)
{
    // A text shorter than three characters gives a shorter head without an error, so "OM" alone
    // does not match "OM ".
    const std::string head = text.substr(0, 3);
    switch (table) {
    case IoTable::Outputs:
        if (text == "Reserved")
            return IoTextKind::Reserved;
        // The whole text must match here: "SRC 1 spare" counts as a pick among the outputs but as
        // a set-up text among the inputs.
        for (int n = 1; n <= 6; ++n)
            if (text == SourceSensorAllocation::sourceText(n, "SET Pos"))
                return IoTextKind::Setup;
        for (int n = 1; n <= 4; ++n)
            if (text == SourceSensorAllocation::sensorText(n, "SET Pos"))
                return IoTextKind::Setup;
        return IoTextKind::Pick;
    case IoTable::Inputs:
        if (head == "Res")
            return IoTextKind::Reserved;
        return head == "SRC" || head == "Xta" ? IoTextKind::Setup : IoTextKind::Pick;
    case IoTable::Relays:
        if (head == "Res")
            return IoTextKind::Reserved;
        return head == "SRC" || head == "Xta" || head == "OM " ? IoTextKind::Setup : IoTextKind::Pick;
    }
    return IoTextKind::Pick;
}

} // namespace

std::string VCoeffText(int index, const std::string& previous)
{
    // The value halves with each step of the control voltage, 10, 5 and 2.5. Other indexes hand
    // back the caller's text; build passes an empty one, so an unknown item gives an empty value.
    switch (index) {
    case 0:
        return "40.9500";
    case 1:
        return "20.4750";
    case 2:
        return "10.2375";
    default:
        return previous;
    }
}

std::string MmSsToSecondsText(const std::string& text)
{
    return std::to_string(mmSsToSeconds(text));
}

SourceSensorConfiguration::SourceSensorConfiguration(MonitorState& state, SourceSensorAllocation& allocation,
                                                     const Clock& clock)
    : m_state(state), m_allocation(allocation), m_clock(clock)
{
    for (std::size_t i = 0; i < kTimerCount; ++i)
        timerTexts[i] = kTimeoutDefault;
    // Overrides the general default for records 9 to 12; records 13 and 14 follow below.
    for (std::size_t i = 8; i < 12; ++i)
        timerTexts[i] = kSensorIdleDefault;
    timerTexts[12] = timerTexts[13] = kChipIdleDefault;
    const auto& group1 = opcGroupItems(OpcClientKind::Controller, 1);
    const auto& group2 = opcGroupItems(OpcClientKind::Controller, 2);
    // The lists get their full size even if the catalogue holds fewer names, because build later
    // writes each index up to these counts.
    ioList.resize(kIOItemCount);
    configList.resize(kConfigItemCount);
    for (std::size_t i = 0; i < kIOItemCount && i < group1.size(); ++i)
        ioList[i].item = group1[i];
    for (std::size_t i = 0; i < kConfigItemCount && i < group2.size(); ++i)
        configList[i].item = group2[i];
}

std::string SourceSensorConfiguration::stampText() const
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(m_clock.dateTime());
    std::tm local{};
    // localtime_r fills the caller's own structure instead of a static one shared between threads.
    localtime_r(&seconds, &local);
    return uploadStampText(local);
}

// Packs several unrelated groups side by side into the same records, so a record's number means
// something different in each field. Record 5, for instance, carries source 5, the position
// outputs of sensor 1, the relay time of the optical monitor and row 5 of each table. The offsets
// must agree with those in build.
std::vector<TSourceSensorRecord> SourceSensorConfiguration::records() const
{
    std::vector<TSourceSensorRecord> r(kSourceSensorRecordCount);
    const SourceSensorAllocation& a = m_allocation;
    for (int n = 0; n < SourceSensorAllocation::kSources; ++n) {
        const auto& s = a.source(n);
        TSourceSensorRecord& rec = r[std::size_t(n)];
        rec.SourceNo = n + 1;
        rec.CruciblePositions = s.positions;
        rec.PositionFeedback = s.feedback.checked ? 1 : 0;
        rec.ControlVoltage = s.controlVoltage;
        rec.SourceShutter = s.shutter.checked ? 1 : 0;
        // The single boxes share the PositionFeedback field with the feedback boxes, six records
        // further on: source 2 has its feedback in record 2 and its single box in record 8.
        r[std::size_t(6 + n)].PositionFeedback = s.single.checked ? 1 : 0;
    }
    for (int m = 0; m < SourceSensorAllocation::kSensors; ++m) {
        const auto& s = a.sensor(m);
        TSourceSensorRecord& rec = r[std::size_t(m)];
        rec.SensorSetting = s.head;
        rec.SensorFeedback = s.feedback.checked ? 1 : 0;
        rec.SensorShutter = s.shutter.checked ? 1 : 0;
        rec.RelayTime = s.relayTime;
        // SensorSetting holds heads in records 1 to 4, position outputs in 5 to 8, timed actuators
        // in 9 to 12 and the optical monitor's two boxes in 13 and 14.
        r[std::size_t(4 + m)].SensorSetting = s.positionOutputs.checked ? 1 : 0;
        r[std::size_t(8 + m)].SensorSetting = s.actuatorTime.checked ? 1 : 0;
    }
    r[12].SensorSetting = a.opticalMonitor().actuator.checked ? 1 : 0;
    r[13].SensorSetting = a.opticalMonitor().actuatorTime.checked ? 1 : 0;
    r[4].RelayTime = a.opticalMonitor().relayTime;
    for (std::size_t i = 0; i < kTimerCount; ++i)
        r[i].TimeText = cut(timerTexts[i], 7);
    IoAssignmentTables& io = m_allocation.tables();
    // Row numbers start at 1 and map to the record of the same number. Inputs fill the first 16
    // records and relays the first 15.
    for (int row = 1; row <= 32; ++row)
        r[std::size_t(row - 1)].OutputFunction = cut(io.text(IoTable::Outputs, row), 20);
    for (int row = 1; row <= 16; ++row)
        r[std::size_t(row - 1)].InputFunction = cut(io.text(IoTable::Inputs, row), 20);
    for (int row = 1; row <= 15; ++row)
        r[std::size_t(row - 1)].RelayFunction = cut(io.text(IoTable::Relays, row), 24);
    // Records 1 to 31 carry their own number; the last one carries kSourceSensorLastTally instead.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i].RecordTally = i + 1 < r.size() ? std::int32_t(i + 1) : kSourceSensorLastTally;
    return r;
}

// Empties the tables, restores the default timers and walks the controls back through their
// setters. Handlers that claim a row on the way, such as the single box's, release it again, so
// the tables end up empty.
void SourceSensorConfiguration::reset()
{
    IoAssignmentTables& io = m_allocation.tables();
    for (IoTable table : kIoTables)
        for (int row = 1; row <= IoAssignmentTables::rowCount(table); ++row)
            io.empty(table, row);
    for (std::size_t i = 0; i < kTimerCount; ++i)
        timerTexts[i] = kTimeoutDefault;
    for (std::size_t i = 8; i < 12; ++i)
        timerTexts[i] = kSensorIdleDefault;
    timerTexts[12] = timerTexts[13] = kChipIdleDefault;
    // Each change runs its handler, which gives back what the old choice held.
    for (int n = 0; n < SourceSensorAllocation::kSources; ++n) {
        m_allocation.setPositions(n, 0);
        m_allocation.setControlVoltage(n, 0);
    }
    for (int m = 0; m < SourceSensorAllocation::kSensors; ++m)
        m_allocation.setHead(m, 0);
    for (int n = 0; n < SourceSensorAllocation::kSources; ++n)
        m_allocation.setShutter(n, false);
    // The head change above clears a shutter box only if the head really changed, so a sensor
    // already at a single head needs this step.
    for (int m = 0; m < SourceSensorAllocation::kSensors; ++m)
        m_allocation.setSensorShutter(m, false);
    m_allocation.setOmActuatorTime(false);
    m_allocation.setOmActuator(false);
    // Set on its own because neither setter above resets the time when its box was already off.
    m_allocation.setOmRelayTime(SourceSensorAllocation::kDefaultRelayTime);
    NoMachineLoaded = true;
}

void SourceSensorConfiguration::build(const std::vector<TSourceSensorRecord>& records, const fs::path& file,
                                      const std::string& plantName)
{
    // Checked before anything is changed, so a wrong count leaves the loaded configuration as it
    // was.
    if (records.size() != kSourceSensorRecordCount)
        throw StratavueError("A source/sensor file holds exactly 32 records.");
    const auto rec = [&records](int number) -> const TSourceSensorRecord& {
        return records[std::size_t(number - 1)];
    };
    auto& items = m_state.MachineConfigItems;
    SourceSensorAllocation& a = m_allocation;
    IoAssignmentTables& io = a.tables();

    items[0] = "1";
    for (std::size_t i = 1; i <= 5; ++i)
        items[i] = "0";
    // Old texts would take rows from the handlers below and could make them refuse options that
    // the file holds.
    for (IoTable table : kIoTables)
        for (int row = 1; row <= IoAssignmentTables::rowCount(table); ++row)
            io.empty(table, row);

    // The controls in the order a user's changes would come, each value read back from the
    // control once set. What their handlers write into the tables is replaced below.
    for (int n = 0; n < 6; ++n)
        if (const int item = rec(n + 1).CruciblePositions; item >= 0 && item <= 5)
            a.setPositions(n, item);
    // Positions come before feedback, since going to a single position clears the feedback box.
    // The list takes the box's state after the call, so a refused claim is listed as "0".
    for (int n = 0; n < 6; ++n) {
        a.setFeedback(n, rec(n + 1).PositionFeedback == 1);
        items[std::size_t(6 + n)] = flag(a.source(n).feedback.checked);
    }
    // Must follow the feedback boxes: checking feedback switches the single box on, and a stored
    // bit-coded choice then has to switch it off again.
    for (int n = 0; n < 6; ++n)
        a.setSingle(n, rec(n + 7).PositionFeedback == 1);
    for (int n = 0; n < 6; ++n) {
        const int item = rec(n + 1).ControlVoltage;
        a.setControlVoltage(n, item);
        items[std::size_t(12 + n)] = VCoeffText(item, "");
    }
    for (int m = 0; m < 4; ++m) {
        // Other values leave the head as it was. Without the range test, headClicked would treat a
        // 7 like a multi-crystal head.
        if (const int item = rec(m + 1).SensorSetting; item >= 0 && item <= 2)
            a.setHead(m, item);
        items[std::size_t(36 + m)] = std::to_string(a.sensor(m).head);
    }
    // The head has to be in place first: changing it clears this box, and a multi-crystal head
    // turns the timed actuator on. Position outputs in turn switch that timer off, so the stored
    // timer boxes come after both.
    for (int m = 0; m < 4; ++m)
        a.setSensorPositionOutputs(m, rec(m + 5).SensorSetting == 1);
    for (int m = 0; m < 4; ++m)
        a.setSensorActuatorTime(m, rec(m + 9).SensorSetting == 1);
    // The actuator's handler clears the timed box, so the timed box is set second.
    a.setOmActuator(rec(13).SensorSetting == 1);
    a.setOmActuatorTime(rec(14).SensorSetting == 1);
    items[44] = flag(a.opticalMonitor().actuatorTime.checked);
    for (int m = 0; m < 4; ++m) {
        a.setSensorFeedback(m, rec(m + 1).SensorFeedback == 1);
        items[std::size_t(24 + m)] = flag(a.sensor(m).feedback.checked);
    }
    for (int m = 0; m < 4; ++m)
        a.setSensorShutter(m, rec(m + 1).SensorShutter == 1);
    for (std::size_t i = 0; i < kTimerCount; ++i) {
        // Text index i belongs to record i + 1. "  01:30" in record 9 is listed as "90" in item
        // 32.
        timerTexts[i] = cut(records[i].TimeText, 7);
        // A text not in the "  mm:ss" form has no seconds; the list value stays empty.
        try {
            items[kTimerItem[i]] = MmSsToSecondsText(timerTexts[i]);
        } catch (const StratavueError&) {
            items[kTimerItem[i]].clear();
        }
    }
    for (int n = 0; n < 6; ++n)
        a.setShutter(n, rec(n + 1).SourceShutter == 1);
    // Relay times come after the boxes, because the handlers of the heads and timed boxes put the
    // time back to 1.0.
    for (int m = 0; m < 4; ++m) {
        a.setSensorRelayTime(m, relaySeconds(rec(m + 1).RelayTime));
        items[std::size_t(40 + m)] = relayText(a.sensor(m).relayTime);
    }
    a.setOmRelayTime(relaySeconds(rec(5).RelayTime));
    items[45] = relayText(a.opticalMonitor().relayTime);
    // Taken once, so both item lists carry the same stamp even if the clock moves on in between.
    const std::string stamp = stampText();
    items[48] = cut(plantName, 24);
    items[49] = stamp;

    // The tables as the file holds them, coloured by who wrote each text.
    for (int row = 1; row <= 32; ++row)
        if (const std::string& t = rec(row).OutputFunction; !t.empty())
            io.write(IoTable::Outputs, row, t, kindOf(IoTable::Outputs, t));
        else
            io.empty(IoTable::Outputs, row);
    for (int row = 1; row <= 16; ++row)
        if (const std::string& t = rec(row).InputFunction; !t.empty())
            io.write(IoTable::Inputs, row, t, kindOf(IoTable::Inputs, t));
        else
            io.empty(IoTable::Inputs, row);
    for (int row = 1; row <= 15; ++row)
        if (const std::string& t = rec(row).RelayFunction; !t.empty())
            io.write(IoTable::Relays, row, t, kindOf(IoTable::Relays, t));
        else
            io.empty(IoTable::Relays, row);
    // The labels still show the rows that the handlers claimed, which can differ from the rows in
    // the file, so they are filled again from the final tables.
    a.showRowNumbers();

    // One flat list: outputs take items 0 to 31, inputs 32 to 47 and relays 48 to 62, so relay 1
    // is item 48. The plant name and the stamp follow at fixed places.
    std::size_t k = 0;
    for (int row = 1; row <= 32; ++row)
        IOAssignmentItems[k++] = cut(io.text(IoTable::Outputs, row), 24);
    for (int row = 1; row <= 16; ++row)
        IOAssignmentItems[k++] = cut(io.text(IoTable::Inputs, row), 24);
    for (int row = 1; row <= 15; ++row)
        IOAssignmentItems[k++] = cut(io.text(IoTable::Relays, row), 24);
    IOAssignmentItems[63] = cut(plantName, 24);
    IOAssignmentItems[64] = stamp;

    // An empty stamp record means never uploaded: it keeps the marks no controller stamp equals,
    // so that a controller reporting no stamp yet does not count as holding this configuration.
    const std::string& ioStamp = rec(kIOAssignmentStampRecord).RelayFunction;
    const std::string& configStamp = rec(kSourceSensorConfigStampRecord).RelayFunction;
    m_state.FileLastIOAssignment = ioStamp.empty() ? "yyy" : ioStamp;
    m_state.FileLastSourceSensorConfig = configStamp.empty() ? "zzz" : configStamp;

    // While the link is up the lists show what the controller was given; they stay.
    if (!m_state.LinkUp) {
        // With the link down no controller value is current, so the old ones and their times are
        // cleared from this list along with the new values.
        for (std::size_t i = 0; i < kIOItemCount; ++i) {
            ioList[i].stratavueValue = IOAssignmentItems[i];
            ioList[i].controllerValue.clear();
            ioList[i].timestamp.clear();
        }
        for (std::size_t i = 0; i < kConfigItemCount; ++i)
            configList[i].stratavueValue = items[i];
    }
    // Reached only when the steps above did not throw, so a failed build does not mark a machine
    // as loaded.
    NoMachineLoaded = false;
    builtFile = file;
}

bool SourceSensorConfiguration::save(const fs::path& file, const std::string& plantName,
                                     const std::function<bool()>& confirmOverwrite)
{
    // An existing file is replaced only after a yes; a missing callback counts as a no. Refusing
    // returns before any state is touched.
    if (fs::exists(file) && !(confirmOverwrite && confirmOverwrite()))
        return false;
    const std::vector<TSourceSensorRecord> out = records();
    // A saved configuration has not been uploaded yet, so both stamps go back to the marks that
    // match no controller stamp.
    m_state.FileLastIOAssignment = "yyy";
    m_state.FileLastSourceSensorConfig = "zzz";
    writeSourceSensorFile(file, out);
    // Declared outside the block so that the guard covers just the reading and is gone before
    // build starts.
    std::vector<TSourceSensorRecord> readBack;
    {
        // The stamp jobs rewrite the same file; they wait while it is read.
        const FileBusyGuard busy(m_state);
        readBack = readSourceSensorFile(file);
    }
    // Building from the file's own records brings its field widths into memory: an output text
    // longer than 20 characters shows up here as it was cut for the file.
    build(readBack, file, plantName);
    return true;
}
