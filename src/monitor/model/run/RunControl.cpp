#include "monitor/model/run/RunControl.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/NextLayerArming.h"
#include "common/NumberFormat.h"
#include "common/RunPhase.h"
#include "link/ControllerItems.h"
#include "link/OpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kRetryPeriod{100};
constexpr std::chrono::milliseconds kResetPeriod{100};

constexpr std::size_t kItemTextLength = 24;

} // namespace

const char* const RunControl::kRunNumberMessage =
    "Please enter the code for Run Number in order to start the process. The code cannot be more than 15 "
    "characters long.";

RunControl::RunControl(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                       CommandSequencer& sequencer, DataLogging& logging, OpcClient& controller,
                       RunServerControl server, RunControlDisplay& display,
                       std::function<int()> runLayerCount)
    : m_state(state), m_scheduler(scheduler), m_clock(clock), m_sequencer(sequencer), m_logging(logging),
      m_controller(controller), m_server(std::move(server)), m_display(display),
      m_runLayerCount(std::move(runLayerCount))
{
    m_scheduler.addJob(kStartRetryJob, kRetryPeriod, [this] { retryStart(); });
    m_scheduler.addJob(kResetJob, kResetPeriod, [this] { stepReset(); });
}

void RunControl::start()
{
    // The link was lost: nothing happens. A link that is back leaves "Time Out" in the state
    // caption until the monitor's next tick reads the controller's state; that is no refusal.
    if (m_state.RunStateText == "Time Out" && !m_state.LinkUp)
        return;
    const std::string& runNumber = m_state.RunNumber;
    if (std::all_of(runNumber.begin(), runNumber.end(), [](char c) { return c == ' '; })) {
        refuseStart(kRunNumberMessage);
        return;
    }
    // A retry waits only for the busy data file: the run was set up by the first press.
    if (m_scheduler.isEnabled(kStartRetryJob)) {
        armFirstLayer();
        return;
    }
    const bool fresh = !m_state.ProcessRunning;
    const int layers = m_runLayerCount();
    const int startLayer = m_state.StartLayer;
    // A start layer past the run sheet's end would open logs and send the start block without a
    // layer to run: refused before anything changes.
    if (fresh && startLayer > layers) {
        refuseStart("The start layer " + std::to_string(startLayer) +
                    " is beyond the last layer of the run sheet, layer " + std::to_string(layers) + ".");
        return;
    }

    // Outside a run the stopped flag moves no phase; RESUME lets the stopped layer go on.
    if (!enterPhase(m_state, {RunPhase::Starting, RunPhase::Depositing}, fresh ? "START" : "RESUME",
                    [](RunFlags& f) { f.ProcessStopped = false; }))
        return;
    m_display.showStarting();
    if (fresh) {
        m_logging.startRun(m_state.RunSheetName);
        m_state.Layer.StartLayerPending = true;
        m_display.showFreshRun();
    } else {
        m_display.showResume(m_state.Layer.CurrentLayer);
        // The change the note asked for is done: the note goes.
        if (std::exchange(m_changeNoteShown, false)) {
            m_display.showOperatorNote("");
            m_display.showStopNote("");
        }
        const std::string target = m_state.ManualTarget;
        if (target != " ")
            fillManualTarget(target);
        m_sequencer.startBlock(CommandBlock::Resume);
        return;
    }

    m_display.clearDataChart();
    // Nothing has gone to the controller yet: a run the phase refuses does not begin. Steps to a
    // layer that still run make it the steps to the first layer.
    if (!enterPhase(m_state, {RunPhase::Starting, RunPhase::NextLayer}, "START",
                    [](RunFlags& f) { f.ProcessRunning = true; })) {
        m_state.Layer.StartLayerPending = false;
        return;
    }
    // A controller that reports running already has nothing to report for this START.
    m_state.ControllerStartPending = m_state.Items.text(StatusItem::kProcessRunning) != FlagText::kTrue;
    m_state.ProcessStartTime = m_clock.now();
    // The run clocks of the process panel count from the same instant.
    m_state.Layer.ProcessStartTime = m_clock.dateTime();
    m_state.Layer.LayerStartTime = m_state.Layer.ProcessStartTime;
    m_sequencer.startBlock(CommandBlock::Start);
    m_state.Status.ThicknessMeasured = 0.0;
    m_state.Status.LayerXtalTarget = 0.0;
    m_state.LayerLeftByWayOn = 0;
    m_display.lockRunPages(true);
    m_state.Layer.CurrentLayer = startLayer;
    armFirstLayer();
}

void RunControl::refuseStart(const std::string& reason)
{
    // Shown, and kept in the message log with the run's other notes.
    m_state.Messages.note(
        refusalNote(m_state.ProcessRunning ? OperatorCommand::Resume : OperatorCommand::Start, reason));
    m_display.showInformation(reason);
}

void RunControl::armFirstLayer()
{
    if (m_state.DMFileBusy) {
        m_scheduler.setEnabled(kStartRetryJob, true);
        return;
    }
    m_scheduler.setEnabled(kStartRetryJob, false);
    armNextLayer(m_state, m_scheduler, NextLayerMode::Auto);
}

void RunControl::fillManualTarget(const std::string& target)
{
    // The layer goes on from the thickness reached, not from 0: the confirmed target is the
    // layer's whole thickness.
    auto& items = m_state.LayerParameterSet.Group3;
    const std::string reached = formatNumber(m_state.Status.ThicknessMeasured, "0.000");
    items[LayerItem::kInitialThickness] = reached;
    items[LayerItem::kThicknessTarget] = target.substr(0, kItemTextLength);
    double value = 0.0;
    if (parseNumber(target, value))
        m_state.Status.LayerXtalTarget = value;
    items[LayerItem::kDeltaThickness] = "0.000";
    items[LayerItem::kThicknessMeasured] = reached;
    if (items[LayerItem::kTermination] != "T&P")
        items[LayerItem::kTermination] = "Crystal";
    m_display.showManualTargetItems();
}

void RunControl::stop()
{
    if (!enterPhase(m_state, RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; }))
        return;
    m_stopsAgain = 0;
    m_stopAwaited = false;
    m_display.showStopped(m_state.Layer.CurrentLayer, m_state.RunStateText == "Deposit");
    m_sequencer.startBlock(CommandBlock::Stop);
}

void RunControl::stopWithNote(const std::string& note)
{
    m_state.Messages.note(note);
    m_display.showOperatorNote(note);
    m_display.showStopNote(note);
    m_changeNoteShown = true;
    stop();
}

void RunControl::sendLostStopAgain()
{
    if (!m_sequencer.takeLostStop())
        return;
    m_state.Messages.note("STOP sent again: the link to the controller is back.");
    stop();
}

void RunControl::checkStopTaken()
{
    MonitorState& s = m_state;
    if (m_sequencer.stopsWritten() != m_stopsSeen) {
        m_stopsSeen = m_sequencer.stopsWritten();
        m_stopCheck.stopWritten(s.Items);
    }
    if (!m_sequencer.stopHeld() || !s.ProcessRunning || s.Layer.ProcessEnded) {
        m_stopCheck.forget();
        m_stopAwaited = false;
        return;
    }
    if (s.ProcessStopped)
        m_stopAwaited = false;
    // Judged only with the controller's own reports coming in and the layer stopped, or watched
    // after a STOP it did not take; not while a command runs or a reconnection is checked.
    const RunPhase phase = s.Phase.phase();
    const bool judged = s.CommMode == 0 && s.LinkUp && s.LinkLabelOn && !s.ReconnectCheckPending &&
                        !s.ResetInProgress && !m_sequencer.active() &&
                        (phase == RunPhase::Stopped || phase == RunPhase::Depositing || phase == RunPhase::Starting);
    if (!judged || !m_stopCheck.depositedPastStop(s.Items))
        return;
    const std::string seconds = formatNumber(static_cast<double>(m_stopCheck.depositedSince().count()) / 1000.0, "0.0");
    m_stopCheck.forget();
    const std::string layer = std::to_string(s.Layer.CurrentLayer);
    const std::string reached = formatNumber(s.Status.ThicknessMeasured, "0.000");
    // Meanwhile the layer is watched as the controller runs it: its evaluations, the crystal guard,
    // its end, and STOP at hand.
    if (s.ProcessStopped &&
        !enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "STOP not taken",
                    [](RunFlags& f) { f.ProcessStopped = false; }))
        return;
    if (m_stopsAgain >= StopTakenCheck::kSentAgainAtMost) {
        m_stopAwaited = false;
        const std::string note = "Layer " + layer + " is not stopped: the controller still deposits it after " +
                                 std::to_string(StopTakenCheck::kSentAgainAtMost + 1) + " STOPs (" + reached +
                                 " kA). The run watches it as depositing; stop the plant at the controller, "
                                 "or press STOP again.";
        s.Messages.note(note);
        m_display.showOperatorNote(note);
        return;
    }
    ++m_stopsAgain;
    s.Messages.note("STOP not taken: the controller still deposits layer " + layer + " " + seconds +
                    " s after the STOP (" + reached + " kA); STOP is sent again (" + std::to_string(m_stopsAgain) +
                    " of " + std::to_string(StopTakenCheck::kSentAgainAtMost) + ").");
    m_stopAwaited = true;
    m_sequencer.startBlock(CommandBlock::Stop);
}

void RunControl::stopSentAgainTaken()
{
    MonitorState& s = m_state;
    if (!m_stopAwaited || s.ProcessStopped || !m_sequencer.stopHeld() || !isStoppedState(s.Status.DMStateText))
        return;
    m_stopAwaited = false;
    if (enterPhase(s, RunPhase::Stopped, "STOP taken", [](RunFlags& f) { f.ProcessStopped = true; }))
        m_display.showStopped(s.Layer.CurrentLayer, true);
}

void RunControl::reset()
{
    // Only the sequence's own job steps it once it runs: another caller cannot hurry the server's
    // stop ahead of the reset blocks.
    if (m_state.ResetInProgress)
        return;
    m_group0Pending = false;
    resetStep();
}

std::string RunControl::changeWaitNote(int layer, bool crystal, bool chip)
{
    const std::string what = crystal && chip ? "crystal and the optical-monitor chip"
                             : crystal       ? "crystal"
                                             : "optical-monitor chip";
    return "Layer " + std::to_string(layer) + " waits for the change of the " + what + ": change the " +
           what + ", then press STOP and RESUME.";
}

void RunControl::changeWaitTaken()
{
    noteChangeWait();
}

void RunControl::watchChangeWait()
{
    if (!m_sequencer.active())
        noteChangeWait();
}

void RunControl::noteChangeWait()
{
    MonitorState& s = m_state;
    if (!s.ProcessRunning || s.ProcessStopped || s.ResetInProgress || s.OMTestMode ||
        s.Status.DMStateText != "Process Stopped" || s.Status.DMStateStartTime == m_changeWaitSeen)
        return;
    const auto& layer = s.LayerParameterSet.Group3;
    const bool crystal = layer[LayerItem::kXtalChange] == "1";
    const bool chip = layer[LayerItem::kOMChipChange] == "1";
    if (layer[LayerItem::kAutoDeposition] != "0" || !(crystal || chip))
        return;
    m_changeWaitSeen = s.Status.DMStateStartTime;
    const std::string note = changeWaitNote(s.Layer.CurrentLayer, crystal, chip);
    s.Messages.note(note);
    m_display.showOperatorNote(note);
    m_display.showStopNote(note);
    m_changeNoteShown = true;
}

void RunControl::retryStart()
{
    start();
}

void RunControl::stepReset()
{
    if (m_state.ResetStep == 0 && m_group0Pending) {
        connectGroup0();
        return;
    }
    if (waitingForServer())
        return;
    resetStep();
}

bool RunControl::waitingForServer()
{
    const auto now = m_clock.now();
    if (m_state.ResetStep == kServerLaunchStep - 1 && m_server.hasExited && !m_server.hasExited()) {
        if (now - m_serverQuitAt < kServerExitWait)
            return true;
        // The start goes ahead: if the old program still holds its socket, the start says so.
        m_display.noteResetProblem("The controller's server program did not end within " +
                                   std::to_string(kServerExitWait.count()) + " s of being asked to quit.");
    }
    if (!m_serverLaunchPending)
        return false;
    const ServerLaunchOutcome outcome = m_server.launchOutcome ? m_server.launchOutcome() : ServerLaunchOutcome{};
    switch (outcome.phase) {
    case ServerLaunchOutcome::Phase::Starting:
        if (now - m_serverLaunchedAt < kServerStartWait)
            return true;
        serverStartFailed("the program did not report ready within " + std::to_string(kServerStartWait.count()) +
                          " s");
        break;
    case ServerLaunchOutcome::Phase::Failed:
        serverStartFailed(outcome.reason);
        break;
    case ServerLaunchOutcome::Phase::Running:
        m_state.OpcServerLaunched = true;
        break;
    }
    m_serverLaunchPending = false;
    return false;
}

void RunControl::launchServer()
{
    m_serverStartFailed = false;
    m_state.ServerStartFailure.clear();
    const std::string problem = m_server.launch ? m_server.launch() : std::string();
    if (problem.empty()) {
        m_serverLaunchPending = true;
        m_serverLaunchedAt = m_clock.now();
    } else {
        serverStartFailed(problem);
    }
}

void RunControl::serverStartFailed(const std::string& reason)
{
    // The connection log keeps the program's reason; the status bar shows it at once.
    const std::string line = "Server start failed: " + reason;
    m_serverStartFailed = true;
    m_state.ServerStartFailure = reason;
    m_state.MsgLog.push_back(line + " " + dateTimeText(m_clock.dateTime()));
    m_display.noteResetProblem(line);
}

void RunControl::connectGroup0()
{
    // The client's connection comes back asynchronously: group 0 is added once it is up, tried on
    // the job's ticks for a few seconds.
    OpcGroup& group0 = m_controller.group(0);
    if (m_controller.isConnected()) {
        group0.connectToServer();
        group0.setActive(true);
        group0.refresh();
    }
    if (group0.isConnected() || ++m_group0Tries > kGroup0Tries) {
        if (!group0.isConnected() && !m_serverStartFailed)
            m_display.noteResetProblem("The controller's server did not come back after RESET.");
        m_group0Pending = false;
        m_scheduler.setEnabled(kResetJob, false);
    }
}

void RunControl::resetStep()
{
    const int step = ++m_state.ResetStep;
    switch (step) {
    case 1:
        if (!enterPhase(m_state, RunPhase::Resetting, "RESET",
                        [](RunFlags& f) { f.ResetInProgress = true; })) {
            m_state.ResetStep = 0;
            break;
        }
        m_display.disableRunButtons();
        idleReset();
        break;
    case 7:
        m_sequencer.startBlock(CommandBlock::System1);
        break;
    case 12:
        setSequencerBusy(m_state, true);
        break;
    case kServerQuitStep:
        // The link watchdog stands still through RESET: the drop is logged here, the link's
        // return by the watchdog.
        if (!m_state.MsgLog.empty() && m_state.MsgLog.back().starts_with('C'))
            m_state.MsgLog.push_back("Disconnected: " + dateTimeText(m_clock.dateTime()));
        m_controller.disconnectFromServer();
        m_state.Items.clearChanged();
        m_serverQuitAt = m_clock.now();
        if (m_server.quit)
            m_server.quit();
        break;
    case kServerLaunchStep: {
        launchServer();
        if (m_server.raisePriority && !m_server.raisePriority() && !m_priorityRefusalLogged) {
            m_priorityRefusalLogged = true;
            m_display.noteResetProblem("The monitor's process priority could not be raised.");
        }
        break;
    }
    case kResetSteps: {
        m_scheduler.setEnabled(kResetJob, false);
        m_state.ResetStep = 0;
        m_state.ProcessGroupsLatch = false;
        m_state.ProcessGroupsPending = true;
        if (!m_controller.group(0).isConnected()) {
            m_controller.connectWithoutGroups();
            m_group0Pending = true;
            m_group0Tries = 0;
            connectGroup0();
            if (m_group0Pending)
                m_scheduler.setEnabled(kResetJob, true);
        }
        if (!enterPhase(m_state,
                        {RunPhase::Idle, RunPhase::Connecting, RunPhase::Uploading, RunPhase::OMTest},
                        "RESET done", [](RunFlags& f) { f.ResetInProgress = false; }))
            m_display.noteResetProblem("RESET did not end: the run's phase refused it.");
        setSequencerBusy(m_state, false);
        m_display.resetOpticalTest();
        break;
    }
    default:
        break;
    }
}

void RunControl::idleReset()
{
    m_sequencer.startBlock(CommandBlock::Reset);
    m_state.RunNumber.clear();
    m_state.RunStateText = " ";
    for (const char* panel : {"JvGHP2", "JvGHP6", "JvGHP7"})
        m_state.RunPanelTexts[panel] = " ";
    m_state.StartLayer = 1;
    // RESET's own phase stays over the run's end; the idle window shows it ended.
    if (!enterPhase(m_state, RunPhase::Resetting, "RESET", [](RunFlags& f) { f.ProcessRunning = false; }))
        m_display.noteResetProblem("RESET did not end the run: the run's phase refused it.");
    m_display.showIdle();
    m_state.ControllerStartPending = false;
    // A run that reached its last layer is over: the next run's clocks count again.
    m_state.Layer.ProcessEnded = false;
    followRunPhase(m_state, "RESET");
    m_display.lockRunPages(false);
    m_logging.reset();
    m_scheduler.setEnabled(kResetJob, true);
}
