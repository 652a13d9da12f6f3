/*
 * Turns the controller's changed items into monitor state, display updates and timer job starts.
 * Each tick walks the item numbers in a fixed order, takes an item's change, parses its text and
 * stores the result in the shared MonitorState; slow follow-up work is left to scheduler jobs.
 * Text that does not parse is logged once and the previous value stays. Sensor labels and crystal
 * switches are worked out again on every tick, because they also depend on the link and on the
 * configuration stamps.
 */
#include "monitor/model/StatusDecoder.h"

#include "common/NumberFormat.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"

#include <cmath>
#include <string>

using namespace std::chrono_literals;

namespace {

// ADC counts per volt of the controller's analogue inputs, and the counts of a gas flow
// controller's full scale.
constexpr double kCountsPerVolt = 409.5;
constexpr double kFullScaleCounts = 4095.0;
// The controller's counter and timer items (the heartbeat, the deposit timer) are unsigned 32-bit.
constexpr long long kMaxControllerWhole = 4294967295LL;

} // namespace

StatusDecoder::StatusDecoder(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                             StatusDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_display(display)
{
}

// Asking takes the change, so ask once per item and tick. The callers test it first in their
// conditions, which means a change is used up even when a later condition rejects it.
bool StatusDecoder::changed(int item)
{
    return m_state.Items.takeChanged(item);
}

// Logs the first failure only, until number or wholeNumber reads the item well and clears its
// mark. The texts "x", "y", "5", "z" in turn give two messages, for "x" and "z".
void StatusDecoder::noteUnreadable(int item, const char* what)
{
    auto& noted = m_noted[static_cast<std::size_t>(item)];
    if (noted)
        return;
    noted = true;
    m_state.MessageLog.push_back("Controller item " + std::to_string(item) + " is " + what + ": \"" +
                                 m_state.Items.text(item) + "\"; its last value is kept");
}

// The caller may use value only when this returns true.
bool StatusDecoder::number(int item, double& value)
{
    if (!parseNumber(m_state.Items.text(item), value)) {
        noteUnreadable(item);
        return false;
    }
    m_noted[static_cast<std::size_t>(item)] = false;
    return true;
}

bool StatusDecoder::wholeNumber(int item, long long& value)
{
    // Parsed into a local first, so value stays untouched when the text or its range is refused.
    long long parsed = 0;
    if (!parseWholeNumber(m_state.Items.text(item), parsed)) {
        noteUnreadable(item);
        return false;
    }
    if (parsed < 0 || parsed > kMaxControllerWhole) {
        noteUnreadable(item, "outside the range of its type");
        return false;
    }
    value = parsed;
    m_noted[static_cast<std::size_t>(item)] = false;
    return true;
}

void StatusDecoder::tick()
{
    MonitorState& s = m_state;
    ControllerStatus& st = s.Status;
    const ItemCache& items = s.Items;
    // Items tested with this flag are decoded only while CommMode is 0; otherwise their change is
    // taken and dropped.
    const bool local = s.CommMode == 0;
    double v = 0.0;
    long long n = 0;

    if (changed(3)) {
        s.CtrlLastIOAssignment = items.text(3);
        m_scheduler.start(kReloadListsJob);
    }
    if (changed(4)) {
        s.CtrlLastSourceSensorConfig = items.text(4);
        m_scheduler.start(kReloadListsJob);
    }
    // The first heartbeat starts the link watchdog.
    if (changed(5) && local && wholeNumber(5, n)) {
        s.CommCounter = n;
        // Starting a job that is already enabled does nothing, so later heartbeats update
        // CommCounter without postponing the watchdog.
        m_scheduler.start(kWatchdogJob);
    }
    for (int i = 0; i < 4; ++i)
        if (changed(7 + i))
            st.XtalRawFreqText[static_cast<std::size_t>(i)] = items.text(7 + i);
    if (changed(11) && local && number(11, v))
        st.RateMeasured = v;
    if (changed(12) && local && number(12, v))
        st.ThicknessMeasured = v;
    if (changed(13)) {
        st.ManualSelected = items.text(13) == "True";
        if (!st.ManualSelected)
            m_display.blankManualDisplays();
    }
    // Pressure and volts are linked by PressureAdj on a log scale. With counts, 819 gives 2 V, and
    // a PressureAdj of 5 makes that 10^(2 - 5) = 0.001.
    if (changed(14) && number(14, v)) {
        if (st.SimulationMode) {
            // The simulated controller reports the pressure itself, in Torr.
            st.ChamberPressure = v;
            // The inverse of the conversion in the other branch, so the display gets volts either
            // way: 0.001 with a PressureAdj of 5 shows 2.000.
            m_display.showPressure(formatNumber(std::log10(v) + s.MonitorCalibration.PressureAdj, "0.000"));
        } else {
            const double volts = v / kCountsPerVolt;
            st.ChamberPressure = std::pow(10.0, volts - s.MonitorCalibration.PressureAdj);
            m_display.showPressure(formatNumber(volts, "0.000"));
        }
    }
    // Measured gas flows arrive as counts of the flow controller's full scale.
    if (changed(15) && number(15, v))
        st.GasFlowMeasured[0] = v * s.MonitorCalibration.MFC1Size / kFullScaleCounts;
    // 4095 counts stand for the whole MFC2Size, so 819 counts with a size of 100 give 20.
    if (changed(16) && number(16, v))
        st.GasFlowMeasured[1] = v * s.MonitorCalibration.MFC2Size / kFullScaleCounts;
    for (int i = 0; i < 3; ++i) {
        if (changed(17 + i) && number(17 + i, v))
            st.SourceRateMeasured[static_cast<std::size_t>(i)] = v;
        if (changed(20 + i) && number(20 + i, v))
            st.SourcePower[static_cast<std::size_t>(i)] = v;
    }
    if (changed(23) && number(23, v)) {
        st.OMRawSignal = v / kCountsPerVolt;
        m_display.showOmReference(formatNumber(st.OMRawSignal, "0.000"));
        if (st.SimulationMode || !local) {
            m_display.showOmSignal(" ");
        } else {
            // Maps 0 to 10 V onto OMCalibMin to OMCalibMax and then adds the offset: 4 V with
            // limits 0 and 50 and an offset of 1 gives 21.
            st.OMSignal = s.MonitorCalibration.OMOffset + s.OMCalibMin +
                          (s.OMCalibMax - s.OMCalibMin) * st.OMRawSignal / 10.0;
            m_display.showOmSignal(formatNumber(st.OMSignal, "0.00"));
        }
    }
    if (changed(24) && local) {
        st.DMStateText = items.text(24);
        st.DMStateStartTime = m_clock.now();
    }
    if (changed(25) && local && wholeNumber(25, n))
        st.DepositTimer = n;
    if (changed(26) && items.text(26) == "True" && s.ProcessRunning)
        st.ProgramStopTime = m_clock.now();
    // A stop the controller made by itself (the operator's STOP disables the button first).
    if (changed(27) && items.text(27) == "True" && s.ProcessRunning && m_display.stopEnabled()) {
        s.ProcessStopped = true;
        st.ControllerStopTime = m_clock.now();
        m_display.showControllerStop();
        // The step goes back to 0 before the job starts, so the stop sequence begins at its first
        // step.
        st.ProcessStopStep = 0;
        m_scheduler.start(kProcessStopJob);
    }
    // Items 40 and 43 drive nothing here; the calls only take their changes.
    changed(40);
    changed(43);
    if (changed(41) && items.text(41) == "False")
        s.ProcessRunning = false;
    // Leaving simulation is followed in every mode, entering it only when local.
    if (changed(42)) {
        if (items.text(42) == "False") {
            st.SimulationMode = false;
            m_display.showControllerSimulation(false);
        } else if (local) {
            st.SimulationMode = true;
            m_display.showControllerSimulation(true);
        }
    }
    if (changed(44))
        decodeLayerEnd();
    showSensorPositions();
    for (int i = 0; i < 3; ++i)
        if (changed(49 + i)) {
            const std::string& text = items.text(49 + i);
            // A source position of "0" is stored as a blank.
            st.SourceActPos[static_cast<std::size_t>(i)] = text == "0" ? std::string(" ") : text;
        }
    // Gas 1 is item 52 and gas 2 is item 53; items 49 to 51 are the source positions above.
    for (int gas = 1; gas <= 2; ++gas)
        if (changed(51 + gas) && number(51 + gas, v))
            m_display.showControlVoltage(gas, formatNumber(v, "0.000"));
    enableCrystalSwitches();
}

// Handles a layer end once per "True". The latch is released only by a text other than "True", so
// a repeated "True" cannot start the next layer twice. A "True" that arrives while no process runs
// is ignored and does not set the latch.
void StatusDecoder::decodeLayerEnd()
{
    MonitorState& s = m_state;
    if (s.Items.text(44) != "True") {
        m_layerEndHandled = false;
        return;
    }
    if (!s.ProcessRunning || m_layerEndHandled)
        return;
    m_layerEndHandled = true;
    s.ProcessStopped = true;
    s.NextLayerState = -1;
    s.RunMode = "Auto";
    m_display.clearManualTarget();
    // This form of start sets the period too, so the 100 ms count from now even if the job was
    // already enabled.
    m_scheduler.start(kNextLayerJob, 100ms);
    s.Status.LayerXtalTarget = 0.0;
}

// Builds the labels from the items first and then lets the configuration override them, so the
// second loop must stay last.
void StatusDecoder::showSensorPositions()
{
    MonitorState& s = m_state;
    auto& labels = s.Status.SensorPositionText;
    const auto type = [&s](int sensor) {
        // Sensors 1 to 4 have their type in configuration items 36 to 39.
        return s.MachineConfigItems[static_cast<std::size_t>(35 + sensor)];
    };
    // Sensor 1 on a six-position carousel reports its position on inputs IN 1 to IN 3.
    if (type(1) == "1") {
        labels[0] = s.Items.text(45) + "-2";
    } else if (type(1) == "2") {
        // Item 86 weighs 4, item 87 weighs 2 and item 88 weighs 1. True, False, True is code 5 and
        // shows "6-6"; codes 6 and 7 name no position and leave the old label.
        const int code = (s.Items.text(86) == "True" ? 4 : 0) + (s.Items.text(87) == "True" ? 2 : 0) +
                         (s.Items.text(88) == "True" ? 1 : 0);
        if (code <= 5)
            labels[0] = std::to_string(code + 1) + "-6";
    }
    for (int sensor = 2; sensor <= 4; ++sensor) {
        const std::string& position = s.Items.text(44 + sensor);
        if (type(sensor) == "1")
            labels[static_cast<std::size_t>(sensor - 1)] = position + "-2";
        else if (type(sensor) == "2")
            labels[static_cast<std::size_t>(sensor - 1)] = position + "-6";
    }
    const bool configured = sourceSensorStampLit();
    for (int sensor = 1; sensor <= 4; ++sensor) {
        std::string& label = labels[static_cast<std::size_t>(sensor - 1)];
        if (!configured)
            label = "0-0";
        else if (type(sensor) == "0")
            label = "1-1";
        m_display.showSensorPosition(sensor, label, configured);
    }
}

// The controller's source and sensor stamp must equal the file's while the link is up; otherwise
// positions show "0-0" and the crystal switches are locked.
bool StatusDecoder::sourceSensorStampLit() const
{
    return m_state.LinkUp && m_state.CtrlLastSourceSensorConfig == m_state.FileLastSourceSensorConfig;
}

void StatusDecoder::enableCrystalSwitches()
{
    const MonitorState& s = m_state;
    // With a run sheet loaded, a disabled start button locks the switches as well. Unlocked, only
    // sensors of type "1" or "2" get a switch, since the others have no position to change to.
    const bool locked = !sourceSensorStampLit() || (!m_display.startEnabled() && m_display.runSheetLoaded());
    for (int sensor = 1; sensor <= 4; ++sensor) {
        const std::string& type = s.MachineConfigItems[static_cast<std::size_t>(35 + sensor)];
        m_display.enableCrystalSwitch(sensor, !locked && (type == "1" || type == "2"));
    }
}
