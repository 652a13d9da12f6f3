#include "monitor/model/link/StatusDecoder.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/EscapedText.h"
#include "common/NumberFormat.h"
#include "common/RunPhase.h"
#include "link/ControllerItems.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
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

bool StatusDecoder::changed(int item)
{
    return m_state.Items.takeChanged(item);
}

void StatusDecoder::noteUnreadable(int item, const char* what)
{
    auto& noted = m_noted[static_cast<std::size_t>(item)];
    if (noted)
        return;
    noted = true;
    m_state.Messages.note("Controller item " + std::to_string(item) + " is " + what + ": \"" +
                                 escapedText(m_state.Items.text(item)) + "\"; its last value is kept");
}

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

void StatusDecoder::noteConfigurationLost(const std::string& what)
{
    // An upload, a command block of the sequencer, gives the controller its new stamp before the
    // file takes it: that is no loss.
    if (m_state.SequencerBusy)
        return;
    const std::string line = "The controller no longer holds the machine's " + what +
                             ": upload it on Connections > VCX-20 Configuration before the next START.";
    m_state.Messages.note(line);
    m_display.showControllerNote(line);
}

void StatusDecoder::tick()
{
    using namespace StatusItem;
    MonitorState& s = m_state;
    ControllerStatus& st = s.Status;
    const ItemCache& items = s.Items;
    const bool local = s.CommMode == 0;
    double v = 0.0;
    long long n = 0;

    if (changed(kLastIoAssignment)) {
        const bool held = s.CtrlLastIOAssignment == s.FileLastIOAssignment;
        s.CtrlLastIOAssignment = items.text(kLastIoAssignment);
        if (held && s.CtrlLastIOAssignment != s.FileLastIOAssignment)
            noteConfigurationLost("I/O assignment");
        m_scheduler.start(job::kReloadLists);
    }
    if (changed(kLastSourceSensorConfig)) {
        const bool held = s.CtrlLastSourceSensorConfig == s.FileLastSourceSensorConfig;
        s.CtrlLastSourceSensorConfig = items.text(kLastSourceSensorConfig);
        if (held && s.CtrlLastSourceSensorConfig != s.FileLastSourceSensorConfig)
            noteConfigurationLost("source/sensor configuration");
        m_scheduler.start(job::kReloadLists);
    }
    // The first heartbeat starts the link watchdog.
    if (changed(kHeartbeat) && local && wholeNumber(kHeartbeat, n)) {
        s.CommCounter = n;
        m_scheduler.start(kWatchdogJob);
    }
    for (int i = 0; i < 4; ++i)
        if (changed(kFirstXtalRawFreq + i))
            st.XtalRawFreqText[static_cast<std::size_t>(i)] = items.text(kFirstXtalRawFreq + i);
    if (changed(kRateMeasured) && local && number(kRateMeasured, v))
        st.RateMeasured = v;
    // While a reconnection is checked, and after a way on while the controller still reports the
    // older state it came back with, its thickness is not the run's layer's: the run keeps its own.
    const bool staleKA = staleThickness();
    if (!staleKA && changed(kThicknessMeasured) && local && number(kThicknessMeasured, v))
        st.ThicknessMeasured = v;
    // A thickness the run has not taken stays withheld until the first tick after the check.
    st.ThicknessWithheld = staleKA && items.ItemChanged[static_cast<std::size_t>(kThicknessMeasured)];
    if (changed(kSelectManual)) {
        st.ManualSelected = isTrue(kSelectManual);
        if (!st.ManualSelected)
            m_display.blankManualDisplays();
    }
    if (changed(kChamberPressure) && number(kChamberPressure, v)) {
        if (st.SimulationMode) {
            // The simulated controller reports the pressure itself, in Torr; the display shows the
            // gauge voltage it would give. A pressure below the gauge's range (zero and negative
            // ones included, which have no logarithm) shows the bottom of the range, as a gauge
            // reading 0 counts does.
            st.ChamberPressure = v;
            const double volts = v > 0.0 ? std::log10(v) + s.MonitorCalibration.PressureAdj : 0.0;
            m_display.showPressure(formatNumber(std::max(volts, 0.0), "0.000"));
        } else {
            const double volts = v / kCountsPerVolt;
            st.ChamberPressure = std::pow(10.0, volts - s.MonitorCalibration.PressureAdj);
            m_display.showPressure(formatNumber(volts, "0.000"));
        }
    }
    // Measured gas flows arrive as counts of the flow controller's full scale.
    if (changed(kGas1FlowMeasured) && number(kGas1FlowMeasured, v))
        st.GasFlowMeasured[0] = v * s.MonitorCalibration.MFC1Size / kFullScaleCounts;
    if (changed(kGas2FlowMeasured) && number(kGas2FlowMeasured, v))
        st.GasFlowMeasured[1] = v * s.MonitorCalibration.MFC2Size / kFullScaleCounts;
    for (int i = 0; i < 3; ++i) {
        if (changed(kFirstSourceRate + i) && number(kFirstSourceRate + i, v))
            st.SourceRateMeasured[static_cast<std::size_t>(i)] = v;
        if (changed(kFirstSourcePower + i) && number(kFirstSourcePower + i, v))
            st.SourcePower[static_cast<std::size_t>(i)] = v;
    }
    if (changed(kOmSignal) && number(kOmSignal, v)) {
        st.OMRawSignal = v / kCountsPerVolt;
        m_display.showOmReference(formatNumber(st.OMRawSignal, "0.000"));
        if (st.SimulationMode || !local) {
            m_display.showOmSignal(" ");
        } else {
            st.OMSignal = s.MonitorCalibration.OMOffset + s.OMCalibMin +
                          (s.OMCalibMax - s.OMCalibMin) * st.OMRawSignal / 10.0;
            m_display.showOmSignal(formatNumber(st.OMSignal, "0.00"));
        }
    }
    const bool stateTaken = changed(kDmState) && local;
    if (stateTaken) {
        st.DMStateText = items.text(kDmState);
        st.DMStateStartTime = m_clock.now();
        followRunPhase(s, "controller state " + st.DMStateText);
    }
    if (changed(kDepositTimer) && local && wholeNumber(kDepositTimer, n))
        st.DepositTimer = n;
    const bool held = s.ReconnectCheckPending;
    if (changed(kMonitorProcessStopped) && isTrue(kMonitorProcessStopped) && s.ProcessRunning)
        st.ProgramStopTime = m_clock.now();
    // A stop the controller made by itself; the operator's STOP has stopped the layer already.
    if (!held && changed(kControllerProcessStopped) && isTrue(kControllerProcessStopped) && s.ProcessRunning &&
        !s.ProcessStopped && !s.ResetInProgress) {
        takeControllerReport(s, "controller stop", [](RunFlags& f) { f.ProcessStopped = true; });
        st.ControllerStopTime = m_clock.now();
        m_display.showControllerStop();
        st.ProcessStopStep = 0;
        m_scheduler.start(job::kProcessStop);
    }
    changed(kDisturbance);
    changed(kSpareFlag);
    if (!held && changed(kProcessRunning)) {
        // The controller's "not running" ends the run, unless it predates the run's START: after a
        // RESET the relaunched controller's refresh may arrive just after the next START.
        if (isTrue(kProcessRunning))
            s.ControllerStartPending = false;
        else if (isFalse(kProcessRunning) && !s.ControllerStartPending)
            takeControllerReport(s, "controller process ended", [](RunFlags& f) { f.ProcessRunning = false; });
    }
    if (changed(kSimulation)) {
        if (isFalse(kSimulation)) {
            st.SimulationMode = false;
            m_display.showControllerSimulation(false);
        } else if (local) {
            st.SimulationMode = true;
            m_display.showControllerSimulation(true);
        }
    }
    if (!held && changed(kLayerEnd))
        decodeLayerEnd();
    showSensorPositions();
    for (int i = 0; i < 3; ++i)
        if (changed(kFirstSourcePosition + i)) {
            // Position 0 is no position: the label is blanked.
            const std::string& text = items.text(kFirstSourcePosition + i);
            st.SourceActPos[static_cast<std::size_t>(i)] = text == "0" ? std::string(" ") : text;
        }
    for (int gas = 1; gas <= 2; ++gas)
        if (changed(kFirstGasControl + gas - 1) && number(kFirstGasControl + gas - 1, v))
            m_display.showControlVoltage(gas, formatNumber(v, "0.000"));
    enableCrystalSwitches();
    if (stateTaken && controllerStateTaken)
        controllerStateTaken();
}

void StatusDecoder::decodeLayerEnd()
{
    MonitorState& s = m_state;
    if (!isTrue(StatusItem::kLayerEnd)) {
        m_layerEndHandled = false;
        return;
    }
    if (!s.ProcessRunning || m_layerEndHandled)
        return;
    // The end of a layer a way on has left comes from the controller's older state: the run's
    // current layer has not ended.
    long long ended = 0;
    if (s.LayerLeftByWayOn > 0 && parseWholeNumber(s.Items.text(StatusItem::kFirstLastLayer + 1), ended) &&
        ended == s.LayerLeftByWayOn) {
        s.Messages.note("The controller reported the end of layer " + std::to_string(ended) +
                               ", which the run has left; it is not taken as the end of layer " +
                               std::to_string(s.Layer.CurrentLayer) + ".");
        return;
    }
    m_layerEndHandled = true;
    // The run's layer has ended: the controller has left any older state it came back with after a
    // way on, also one that reads the same (a resumed layer it ends within a record's tick).
    s.Outage.olderStateLeft();
    takeControllerReport(s, "layer end", [](RunFlags& f) { f.ProcessStopped = true; });
    m_display.clearManualTarget();
    armNextLayer(s, m_scheduler, NextLayerMode::Auto);
    s.Status.LayerXtalTarget = 0.0;
}

bool StatusDecoder::staleThickness() const
{
    const MonitorState& s = m_state;
    return s.ReconnectCheckPending || s.Outage.olderState(s.Items.text(StatusItem::kDmState));
}

bool StatusDecoder::isTrue(int item) const
{
    return m_state.Items.text(item) == FlagText::kTrue;
}

bool StatusDecoder::isFalse(int item) const
{
    return m_state.Items.text(item) == FlagText::kFalse;
}

StatusDecoder::SensorType StatusDecoder::sensorType(int sensor) const
{
    const std::string& text =
        m_state.MachineConfigItems[static_cast<std::size_t>(MachineItem::kFirstSensorType + sensor - 1)];
    if (text == "0")
        return SensorType::Single;
    if (text == "1")
        return SensorType::TwoPositions;
    if (text == "2")
        return SensorType::SixPositions;
    return SensorType::Unknown;
}

void StatusDecoder::showSensorPositions()
{
    MonitorState& s = m_state;
    auto& labels = s.Status.SensorPositionText;
    // Sensor 1 on a six-position carousel reports its position on inputs IN 1 to IN 3.
    if (sensorType(1) == SensorType::TwoPositions) {
        labels[0] = s.Items.text(StatusItem::kFirstXtalPosition) + "-2";
    } else if (sensorType(1) == SensorType::SixPositions) {
        const int in1 = StatusItem::kFirstInput;
        const int code = (isTrue(in1) ? 4 : 0) + (isTrue(in1 + 1) ? 2 : 0) + (isTrue(in1 + 2) ? 1 : 0);
        if (code <= 5)
            labels[0] = std::to_string(code + 1) + "-6";
    }
    for (int sensor = 2; sensor <= 4; ++sensor) {
        const std::string& position = s.Items.text(StatusItem::kFirstXtalPosition + sensor - 1);
        if (sensorType(sensor) == SensorType::TwoPositions)
            labels[static_cast<std::size_t>(sensor - 1)] = position + "-2";
        else if (sensorType(sensor) == SensorType::SixPositions)
            labels[static_cast<std::size_t>(sensor - 1)] = position + "-6";
    }
    const bool configured = sourceSensorStampLit();
    for (int sensor = 1; sensor <= 4; ++sensor) {
        std::string& label = labels[static_cast<std::size_t>(sensor - 1)];
        if (!configured)
            label = "0-0";
        else if (sensorType(sensor) == SensorType::Single)
            label = "1-1";
        m_display.showSensorPosition(sensor, label, configured);
    }
}

bool StatusDecoder::sourceSensorStampLit() const
{
    return m_state.LinkUp && m_state.CtrlLastSourceSensorConfig == m_state.FileLastSourceSensorConfig;
}

bool StatusDecoder::crystalSwitchOffered(int sensor) const
{
    const bool runSheetLoaded = !m_state.RunSheetName.empty();
    // Not while a head still moves: the switch offered with RESUME waits for the last one's end.
    const bool locked = !sourceSensorStampLit() || isSwitchingState(m_state.RunStateText) ||
                        (runSheetLoaded && startOffered && !startOffered());
    const SensorType type = sensorType(sensor);
    return !locked && (type == SensorType::TwoPositions || type == SensorType::SixPositions);
}

void StatusDecoder::enableCrystalSwitches()
{
    for (int sensor = 1; sensor <= 4; ++sensor)
        m_display.enableCrystalSwitch(sensor, crystalSwitchOffered(sensor));
}
