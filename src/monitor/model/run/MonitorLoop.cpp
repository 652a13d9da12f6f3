/*
 * Runs the monitor's periodic tick: it turns the controller status in MonitorState into panel
 * texts, charts and clocks and steers the optical evaluation of the layer. Each tick takes one
 * path: the optical test run, the link-down display, or the live display followed by an idle,
 * deposit or pause step. Only the two depositing paths evaluate the optical signal, and only for
 * layers that are not ended by the crystal; the other paths switch the optical fit off. The steps
 * share MonitorState, so their order within a tick matters.
 */
#include "monitor/model/run/MonitorLoop.h"

#include "monitor/model/JobNames.h"
#include "common/NumberFormat.h"
#include "monitor/model/Clock.h"
#include "monitor/model/logs/FormatMsAsHMS.h"
#include "monitor/model/run/MonitorLoopDisplay.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/OpticalLayerEvaluation.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A crystal's life figure is its frequency above the end value divided by the second constant:
// 6,020,000 Hz gives 2,820,000 / 28,200 = 100.0.
constexpr double kCrystalEndHz = 3'200'000.0;
constexpr double kCrystalLifeHz = 28'200.0;
// 63 minutes 20 seconds, the calibration period that applies while a chip change lasts.
constexpr auto kChipChangeCalibration = 3'800'000ms;
constexpr auto kCalibrationDelay = 500ms;
const char* const kStateTimeHeading = "           State Time";
const char* const kRemainingHeading = "  Remaining State Time";

// A source number "1" to "6"; 0 for "0", an empty item or anything else.
int sourceNumber(const std::string& text)
{
    return text.size() == 1 && text[0] >= '1' && text[0] <= '6' ? text[0] - '0' : 0;
}

} // namespace

MonitorLoop::MonitorLoop(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                         MonitorProcessModel& process, CommandSequencer& sequencer, MonitorLoopDisplay& display,
                         OpticalLayerEvaluation& evaluation)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_process(process), m_display(display),
      m_evaluation(evaluation), m_simulation(state, scheduler, clock, process, sequencer)
{
    // The job holds a pointer to this object, so the loop must outlive the job's last run.
    m_scheduler.addJob(kJob, 200ms, [this] { MonitorTick(); }, true);
}

// For stamps taken from the clock's now(); stamps in calendar time go to the other overload. The
// type of the stamp picks the time source, so the two kinds are not mixed.
std::int64_t MonitorLoop::msSince(std::chrono::milliseconds stamp) const
{
    return (m_clock.now() - stamp).count();
}

// A stamp later than the present date and time gives a negative result.
std::int64_t MonitorLoop::msSince(std::chrono::system_clock::time_point stamp) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.dateTime() - stamp).count();
}

void MonitorLoop::MonitorTick()
{
    MonitorState& s = m_state;
    m_display.showClock(m_clock.dateTime());
    // The test run comes before the link test because it simulates its readings and needs no
    // controller.
    if (s.OMTestMode) {
        // Seeds once on entering the test mode; the flag is cleared on the first tick outside it,
        // so a later test run is seeded again.
        if (!m_inOMTest)
            m_simulation.seedRun();
        m_inOMTest = true;
        omTestTick();
        return;
    }
    m_inOMTest = false;
    if (!s.LinkUp) {
        linkDownTick();
        return;
    }

    const ControllerStatus& st = s.Status;
    m_display.showRunPanelsLive();
    showText("Panel35", formatNumber(st.RateMeasured, "0.0"));
    showText("Panel36", formatNumber(st.ThicknessMeasured, "0.000"));
    showText("Panel37", formatNumber(st.SourcePower[0], "0.0"));
    showSourcePanels();
    showText("Panel106", formatNumber(st.RateMeasured, "0.0"));
    showText("Panel107", formatNumber(st.ThicknessMeasured, "0.000"));
    const std::string pressure = formatNumber(st.ChamberPressure, "0.0E-0");
    showText("Pressure", pressure);
    if (st.ManualSelected)
        showText("PressP2", pressure);
    showText("Gas1F", formatNumber(st.GasFlowMeasured[0], "0.0"));
    showText("Gas2F", formatNumber(st.GasFlowMeasured[1], "0.0"));
    // Runs before RunStateText is updated below, so the progress display judges by the state text
    // left from before this tick.
    showLayerProgress();
    showCrucibles();
    showCrystals();

    const std::string state = st.DMStateText;
    s.RunStateText = state;
    showText("JvGHP3", state);
    // Placed before the idle return, so the calibration period follows the state even when no
    // process runs.
    armAutoCalibration(state);
    if (!s.ProcessRunning) {
        idleTick(state);
        return;
    }
    // Depositing needs both the state text and a process that is not stopped; every other
    // combination counts as a pause.
    if (s.RunStateText == "Deposit" && !s.ProcessStopped)
        depositTick();
    else
        pauseTick();
    showRunClocks();
    showStateTime(state);
}

// Keeps the text in RunPanelTexts as well as on the window, so the state holds what each panel
// shows. Texts that bypass this method are missing there.
void MonitorLoop::showText(const std::string& control, const std::string& text)
{
    m_state.RunPanelTexts[control] = text;
    m_display.showText(control, text);
}

void MonitorLoop::omTestTick()
{
    MonitorState& s = m_state;
    ControllerStatus& st = s.Status;
    m_display.showRunPanelsLive();
    const auto showMeasured = [&] {
        showText("Panel35", formatNumber(st.RateMeasured, "0.0"));
        showText("Panel106", formatNumber(st.RateMeasured, "0.0"));
        showText("Panel36", formatNumber(st.ThicknessMeasured, "0.000"));
        showText("Panel107", formatNumber(st.ThicknessMeasured, "0.000"));
    };
    // Shown before the simulation step, so these panels trail the progress figures below by one
    // step.
    showMeasured();
    const bool depositing = s.RunStateText == kOMTestDepositState;
    // Without a positive target there is nothing to divide by, and the simulation is not advanced.
    if (st.LayerXtalTarget <= 0.0) {
        m_display.showProgress(0);
        showText("Panel109", "0.0");
    } else if (depositing) {
        m_simulation.depositTick();
        m_display.showErrorAnalysisRow(s.Layer.CurrentLayer);
        // The bar counts in thousandths: 25 of a target of 100 gives 250, while the text beside it
        // reads 25 * 99.9 / 100, shown as 25.0.
        m_display.showProgress(static_cast<int>(std::lround(1000.0 * st.ThicknessMeasured / st.LayerXtalTarget)));
        showText("Panel109", formatNumber(st.ThicknessMeasured * 99.9 / st.LayerXtalTarget, "0.0"));
    }
    if (!depositing) {
        // Each simulated layer starts its clock from 0 and its fit from fresh samples.
        st.RateMeasured = 0.0;
        stopOpticalFit();
        s.Layer.OMChartTimeBase = s.Layer.OMChartTime;
        st.DepositTimer = 0;
        return;
    }
    // Taken after the simulation step and before the evaluation, so both belong to the same tick.
    s.TermSignal = st.OMSignal;
    if (!crystalTerminated())
        m_evaluation.evaluate(true);
    feedCrystalChart();
}

// Blanks the readings and stops the fit. State text and run clocks are not touched and keep their
// last values until the link returns.
void MonitorLoop::linkDownTick()
{
    MonitorState& s = m_state;
    // No reading is shown as live without the link: the source panels' rates and powers go too.
    for (const char* name : {"Pressure", "PressP2", "Gas1F", "Gas2F", "CrucFB", "Crucible_X", "Crucible_Y",
                             "Crucible_Z", "Rate_X", "Rate_Y", "Rate_Z", "Power_X", "Power_Y", "Power_Z"})
        showText(name, " ");
    for (int k = 1; k <= 4; ++k) {
        s.XtalFrequencyHz[static_cast<std::size_t>(k - 1)] = 0;
        // The last argument is false here and true in showCrystals, which tells a missing link
        // from a crystal at its end.
        m_display.showCrystal(k, false, "0000000", "00.0", false);
    }
    if (m_scheduler.hasJob(job::kOpticalFit))
        m_scheduler.setEnabled(job::kOpticalFit, false);
    s.OMFitReady = false;
    s.OMSignalPlotted = 0.0;
}

void MonitorLoop::showSourcePanels()
{
    MonitorState& s = m_state;
    ControllerStatus& st = s.Status;
    const LayerParameters& set = s.LayerParameterSet;
    // First, second and third source of the layer; 0 stands for none and matches no panel, since
    // the panels count from 1.
    const int s1 = sourceNumber(set.Group3[19]);
    const int s2 = sourceNumber(set.Group4[6]);
    const int s3 = sourceNumber(set.Group5[6]);
    // The control voltage of source n at power p [%]; a coefficient that is not a number shows none.
    const auto voltage = [&](int n, double power) {
        double coefficient = 0.0;
        // Source 1 has its coefficient in item 12 and source 6 in item 17. A coefficient of 10 at
        // a power of 40.95 gives 10 * 40.95 / 409.5 = 1.000.
        if (!parseNumber(s.MachineConfigItems[static_cast<std::size_t>(11 + n)], coefficient))
            return std::string(" ");
        return formatNumber(coefficient * power / 409.5, "0.000");
    };
    const auto panel = [](int n) { return "S" + std::to_string(n) + "C"; };

    // With a single source the overall rate is that source's rate, so it is also written into the
    // status. The panels of the other sources are blanked.
    if (set.Group3[8] != "1") {
        showText("Rate_X", formatNumber(st.RateMeasured, "0.0"));
        st.SourceRateMeasured[0] = st.RateMeasured;
        showText("Power_X", formatNumber(st.SourcePower[0], "0.0"));
        for (int n = 1; n <= 6; ++n)
            showText(panel(n), n == s1 ? voltage(n, st.SourcePower[0]) : " ");
        return;
    }
    showText("Rate_X", formatNumber(st.SourceRateMeasured[0], "0.0"));
    showText("Power_X", formatNumber(st.SourcePower[0], "0.0"));
    for (int n = 1; n <= 6; ++n) {
        // The panels of the second and third source are left alone here because they are written
        // below; blanking them first would make them flicker on each tick.
        if (n == s1)
            showText(panel(n), voltage(n, st.SourcePower[0]));
        else if (n != s2 && n != s3)
            showText(panel(n), " ");
    }
    showText("Rate_Y", formatNumber(st.SourceRateMeasured[1], "0.0"));
    showText("Power_Y", formatNumber(st.SourcePower[1], "0.0"));
    if (s2 != 0)
        showText(panel(s2), voltage(s2, st.SourcePower[1]));
    // Any text but "0" shows the third rate and power; the voltage also needs a valid source
    // number.
    if (set.Group5[6] != "0") {
        showText("Rate_Z", formatNumber(st.SourceRateMeasured[2], "0.0"));
        showText("Power_Z", formatNumber(st.SourcePower[2], "0.0"));
        if (s3 != 0)
            showText(panel(s3), voltage(s3, st.SourcePower[2]));
    }
}

void MonitorLoop::showLayerProgress()
{
    const MonitorState& s = m_state;
    const double target = s.Status.LayerXtalTarget;
    if (!s.ProcessRunning || target <= 0.0) {
        m_display.showProgress(0);
        showText("Panel109", "0.0");
        return;
    }
    // Outside the deposit the bar and the text keep their last values, so a pause does not reset
    // the progress.
    if (s.RunStateText != "Deposit")
        return;
    const double thickness = s.Status.ThicknessMeasured;
    m_display.showProgress(static_cast<int>(std::lround(1000.0 * thickness / target)));
    // A finished layer reads 99.9.
    showText("Panel109", formatNumber(thickness * 99.9 / target, "0.0"));
}

void MonitorLoop::showCrucibles()
{
    const MonitorState& s = m_state;
    const bool manual = s.Status.ManualSelected;
    // The crucible's place once it is in position, else ">>".
    const bool inPosition = crucibleInPosition && crucibleInPosition();
    showText("Crucible_X", inPosition ? s.Panels.text("Cruc_X") : std::string(">>"));
    if (manual) {
        const std::string feedback = inPosition ? s.Panels.text("Crucible") : std::string(">>");
        // The feedback is also put among the panel texts in the state, not only on the display.
        m_state.Panels.texts["CrucFB"] = feedback;
        showText("CrucFB", feedback);
    }
    if (s.LayerParameterSet.Group3[8] == "1") {
        showText("Crucible_Y", s.Status.SourceActPos[1]);
        if (s.LayerParameterSet.Group5[6] != "0")
            showText("Crucible_Z", s.Status.SourceActPos[2]);
    }
}

void MonitorLoop::showCrystals()
{
    MonitorState& s = m_state;
    for (int k = 1; k <= 4; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        const std::string& text = s.Status.XtalRawFreqText[i];
        // No text means no new reading: the crystal keeps its last frequency and display.
        if (text.empty())
            continue;
        // A text that is not a number reads as a crystal at its end.
        double hz = 0.0;
        if (parseNumber(text, hz) && hz > kCrystalEndHz) {
            // Limited before the cast, because converting a double beyond the 32-bit range is
            // undefined. Fractions of a hertz are cut off.
            s.XtalFrequencyHz[i] =
                static_cast<std::int32_t>(std::min<double>(std::trunc(hz), std::numeric_limits<std::int32_t>::max()));
            const double life = (s.XtalFrequencyHz[i] - kCrystalEndHz) / kCrystalLifeHz;
            m_display.showCrystal(k, true, text, formatNumber(life, "0.0"), true);
        } else {
            s.XtalFrequencyHz[i] = 0;
            m_display.showCrystal(k, false, "0000000", "00.0", true);
        }
    }
}

void MonitorLoop::armAutoCalibration(const std::string& state)
{
    if (!m_scheduler.hasJob(job::kAutoCalibration))
        return;
    // Setting the period it already has does not restart the timer.
    const auto setPeriod = [&](std::chrono::milliseconds period) {
        if (m_scheduler.period(job::kAutoCalibration) != period)
            m_scheduler.setPeriod(job::kAutoCalibration, period);
    };
    // Only a chip change switches the job on. Afterwards the period drops to 500 ms and the
    // enabled flag is left as it is, so a job still on then runs at the short period.
    if (state == kChipChangeState) {
        setPeriod(kChipChangeCalibration);
        m_scheduler.setEnabled(job::kAutoCalibration, true);
    } else {
        setPeriod(kCalibrationDelay);
    }
}

void MonitorLoop::idleTick(const std::string& state)
{
    MonitorState& s = m_state;
    // In other idle states the state clock and its heading keep what they showed last.
    if (state == "Standby" || state == "Manual Mode") {
        if (state == "Standby")
            m_display.resetSlopeBar();
        showText("AVLabel165", kStateTimeHeading);
        showText("JvGHP4", FormatMsAsHMS(msSince(s.Status.DMStateStartTime)));
    }
    if (m_scheduler.hasJob(job::kOpticalFit))
        m_scheduler.setEnabled(job::kOpticalFit, false);
    // Follows the current signal while idle, where a lost link sets it to 0.
    s.OMSignalPlotted = s.Status.OMSignal;
    s.OMFitReady = false;
}

// True when the crystal ends the layer, by its cut-off type or by a manual target. A single space
// means no manual target; an empty text would count as one, so clearing the target has to write
// the space.
bool MonitorLoop::crystalTerminated() const
{
    const std::string cutoff = m_process.runSheet.F1Book3.text(m_state.Layer.CurrentLayer, TermCol::Cutoff);
    return crystalCutoff(cutoff) || m_state.ManualTarget != " ";
}

// One step of a live deposit. The signal is stored before the evaluation, and simulated readings
// also record the error analysis of the current layer.
void MonitorLoop::depositTick()
{
    MonitorState& s = m_state;
    s.TermSignal = s.Status.OMSignal;
    if (s.Status.SimulationMode) {
        m_simulation.recordErrorAnalysis();
        m_display.showErrorAnalysisRow(s.Layer.CurrentLayer);
    }
    if (!crystalTerminated())
        m_evaluation.evaluate(false);
    feedCrystalChart();
}

// Clearing OMFitReady along with the job keeps an old fit from passing as a current one.
void MonitorLoop::stopOpticalFit()
{
    m_display.resetSlopeBar();
    if (m_scheduler.hasJob(job::kOpticalFit))
        m_scheduler.setEnabled(job::kOpticalFit, false);
    m_state.OMFitReady = false;
}

void MonitorLoop::pauseTick()
{
    stopOpticalFit();
    // Moves up on every paused tick, so the base stands at the chart time reached when the deposit
    // goes on.
    m_state.Layer.OMChartTimeBase = m_state.Layer.OMChartTime;
}

void MonitorLoop::feedCrystalChart()
{
    const MonitorState& s = m_state;
    const ControllerStatus& st = s.Status;
    // The timer is in milliseconds and the chart in minutes: 90,000 gives 1.5. The four values are
    // rate, deviation from the set point, power and thickness, in that order.
    m_display.addCrystalChartPoints(static_cast<double>(st.DepositTimer) / 60000.0,
                                    {st.RateMeasured, st.RateMeasured - s.Layer.LayerRateSetPoint,
                                     st.SourcePower[0], st.ThicknessMeasured});
    // No value means that the axis stays as it is.
    if (const auto axis = timeAxisFor(st.DepositTimer))
        m_display.setCrystalChartAxis(*axis);
}

void MonitorLoop::showRunClocks()
{
    const LayerRunState& layer = m_state.Layer;
    // Once the process has ended, both clocks stay at their last reading.
    if (layer.ProcessEnded)
        return;
    showText("JvGHP1", FormatMsAsHMS(msSince(layer.ProcessStartTime)));
    showText("JvGHP5", FormatMsAsHMS(msSince(layer.LayerStartTime)));
}

// Looks the state up by its exact text and subtracts the elapsed time from the planned one: a soak
// of 60,000 ms after 45,000 ms leaves 15,000. An overrun goes negative. For a state without a
// planned time it returns false and leaves remainingMs untouched.
bool MonitorLoop::remainingStateTime(const std::string& state, std::int64_t elapsedMs,
                                     std::int64_t& remainingMs) const
{
    const LayerTimings& t = m_state.Layer.Timings;
    const std::pair<const char*, std::int64_t> timed[] = {
        {"Rise 1", t.Ramp1Ms},
        {"Rise 2", t.Ramp2Ms},
        {"Rise 3", t.Ramp3Ms},
        {"Soak 1", t.Soak1Ms},
        {"Soak 2", t.Soak2Ms},
        {"Soak 3", t.Soak3Ms},
        {"Ramping to Idle Power", t.IdleRampMs},
        {"Source Delay", t.SourceTimeoutMs},
        {"Sensor Delay", t.SensorTimeoutMs},
        {"Sensor Switch Over Idle Time", t.SensorSoiMs},
        {kChipChangeState, t.OMChipSoiMs},
    };
    for (const auto& [name, duration] : timed)
        if (state == name) {
            // In 64 bits: a planned time of weeks must not wrap.
            remainingMs = duration - elapsedMs;
            return true;
        }
    return false;
}

// Passing false leaves the heading to the caller.
void MonitorLoop::showState(std::int64_t ms, bool elapsedHeading)
{
    showText("JvGHP4", FormatMsAsHMS(ms));
    if (elapsedHeading)
        showText("AVLabel165", kStateTimeHeading);
}

void MonitorLoop::showStateTime(const std::string& state)
{
    const MonitorState& s = m_state;
    const ControllerStatus& st = s.Status;
    // A stopped process is timed from the stamp that fits its state text: the program's stop, the
    // controller's stop or the start of the state. Other texts keep the last figure.
    if (s.ProcessStopped) {
        if (state == "Process Stopped")
            showState(msSince(st.ProgramStopTime), false);
        else if (state == "Process Stopped - Sensor Fail")
            showState(msSince(st.ControllerStopTime), false);
        else if (state == "End of Layer" || state == "Process Started" || state == "Initializing Next Layer")
            showState(msSince(st.DMStateStartTime), false);
        showText("AVLabel165", kStateTimeHeading);
        return;
    }
    // Tested after the stop, so a process both stopped and ended shows the stop's time.
    if (s.Layer.ProcessEnded) {
        showText("JvGHP4", FormatMsAsHMS(msSince(s.Layer.ProcessEndTime)));
        return;
    }
    const std::int64_t elapsed = msSince(st.DMStateStartTime);
    std::int64_t remaining = 0;
    if (remainingStateTime(state, elapsed, remaining))
        showText("JvGHP4", FormatMsAsHMS(remaining));
    // These states have no planned length, so they count upwards. The return keeps the heading for
    // remaining time below from replacing theirs.
    for (const char* running : {"Deposit", "Source Switching", "Sensor Switching", "Process Started",
                                "Initializing Next Layer", "Source/Sensor Malfunctioning"})
        if (state == running) {
            showState(elapsed, true);
            return;
        }
    showText("AVLabel165", kRemainingHeading);
}
