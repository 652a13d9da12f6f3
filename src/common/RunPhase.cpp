#include "common/RunPhase.h"

#include <array>

namespace {

using P = RunPhase;
using C = OperatorCommand;

constexpr const char* kRunInProgress = "A run is in progress.";
constexpr const char* kResetRuns = "RESET is in progress; wait until it has finished.";
constexpr const char* kLinkLost = "The link to the controller is lost; RESET restarts the controller.";
constexpr const char* kLayerRuns = "The layer is running; RESUME continues a stopped layer only.";
constexpr const char* kNoStoppedLayer = "No layer is stopped.";
constexpr const char* kCloseInRun = "The run sheet cannot be closed while a run is in progress.\r\nPress "
                                    "STOP and RESET to end the run first.";
constexpr const char* kCloseMonitorInRun =
    "The Deposition Monitor cannot be closed while a run is in progress.\r\n"
    "Press STOP and RESET to end the run first.";
constexpr const char* kStartInOMTest = "The optical-monitor test is running.\r\nPress RESET on the OM Error "
                                       "Analysis page to end it before a run starts.";
constexpr const char* kUploadInRun = "The configuration cannot be uploaded while a run is in progress.";
constexpr const char* kOMTestInRun = "The optical-monitor test cannot start while a run is in progress.";
constexpr const char* kOMTestRuns = "The optical-monitor test is running.";
constexpr const char* kNoLayerRuns = "No layer is running.";
constexpr const char* kLayerStopped = "The layer is stopped; RESUME continues it.";
constexpr const char* kNoMachine = "No machine is chosen for the Deposition Monitor.";
constexpr const char* kNotLinked = "The controller is not linked.";
constexpr const char* kNotConfigured =
    "The controller does not hold the machine's configuration; upload it on the Controller Configuration "
    "page first.";
constexpr const char* kProcessGroupsPending =
    "The controller's link is coming back: its layer and process groups are not connected yet.";
constexpr const char* kAlarm = "The controller's alarm is set; press Reset Alarm first.";
constexpr const char* kNoRunSheet = "No run sheet is loaded.";
constexpr const char* kRunSheetOpening = "A run sheet is being opened.";
constexpr const char* kManualMode = "The controller is in manual mode.";
constexpr const char* kNotStoppedYet = "The controller has not stopped the layer yet.";
constexpr const char* kFirstLayerPending = "The first layer is being prepared.";
constexpr const char* kNoLayerDeposits = "The controller deposits no layer now.";
constexpr const char* kResetNeedsStop =
    "RESET ends a stopped or finished run: press STOP and wait until the controller has stopped.";
constexpr const char* kChooseWayOn = "The controller came back without the run's layer: choose how the run goes "
                                     "on.";

bool inRun(P p)
{
    return p == P::Starting || p == P::Depositing || p == P::Stopped || p == P::LayerEnding ||
           p == P::NextLayer || p == P::LinkLost || p == P::Recovering;
}

} // namespace

std::string_view runPhaseName(RunPhase phase)
{
    static constexpr std::array<const char*, kRunPhaseCount> names = {
        "Idle",        "Connecting", "Uploading", "Starting", "Depositing", "Stopped",
        "LayerEnding", "NextLayer",  "Resetting", "OMTest",   "ProcessEnd", "LinkLost", "Recovering"};
    return names[std::size_t(phase)];
}

std::string_view operatorCommandName(OperatorCommand command)
{
    static constexpr std::array<const char*, kOperatorCommandCount> names = {"START",
                                                                             "RESUME",
                                                                             "STOP",
                                                                             "RESET",
                                                                             "Confirm",
                                                                             "Crystal switch",
                                                                             "Configuration upload",
                                                                             "OM test START",
                                                                             "Close",
                                                                             "Close monitor"};
    return names[std::size_t(command)];
}

RunPhase runPhaseOf(const RunPhaseInputs& in)
{
    if (in.resetInProgress)
        return P::Resetting;
    if (in.omTestMode)
        return P::OMTest;
    if (in.processRunning) {
        if (in.linkUp && !in.linkIndicator)
            return P::LinkLost;
        if (in.waysOnOffered)
            return P::Recovering;
        if (in.layerEnding)
            return P::LayerEnding;
        if (in.nextLayerRunning)
            return P::NextLayer;
        if (in.processStopped)
            return P::Stopped;
        if (in.stateText == "Deposit")
            return P::Depositing;
        return P::Starting;
    }
    if (in.processEnded && in.stateText == "Process End")
        return P::ProcessEnd;
    if (in.waitingForServer)
        return P::Connecting;
    if (in.sequencerBusy)
        return P::Uploading;
    return P::Idle;
}

bool runPhaseTransitionAllowed(RunPhase from, RunPhase to)
{
    if (from == to)
        return true;
    // Every phase can be reset, and the link can fail (and come back without the run's layer) in
    // every phase of a run.
    if (to == P::Resetting)
        return true;
    if (to == P::LinkLost || to == P::Recovering)
        return inRun(from);
    switch (from) {
    // START arms the steps to the first layer at once.
    case P::Idle:
        return to == P::Connecting || to == P::Uploading || to == P::Starting || to == P::NextLayer ||
               to == P::OMTest;
    case P::Connecting:
        return to == P::Idle || to == P::Uploading;
    case P::Uploading:
        return to == P::Idle || to == P::Starting || to == P::NextLayer || to == P::OMTest;
    case P::Starting:
        return to == P::Depositing || to == P::Stopped || to == P::NextLayer || to == P::LayerEnding;
    // The controller leaves "Deposit" by itself before it flags the layer's end or while it waits
    // for a chip change: the layer shows as starting again.
    case P::Depositing:
        return to == P::Stopped || to == P::LayerEnding || to == P::NextLayer || to == P::Starting;
    case P::Stopped:
        return to == P::Starting || to == P::Depositing || to == P::NextLayer || to == P::LayerEnding ||
               to == P::Idle;
    // The end-of-layer sequence may finish before the controller flags the layer's end: the layer
    // shows as deposited (or starting, by the controller's state) until then.
    case P::LayerEnding:
        return to == P::NextLayer || to == P::Stopped || to == P::Depositing || to == P::Starting;
    case P::NextLayer:
        return to == P::Starting || to == P::Depositing || to == P::Stopped || to == P::ProcessEnd ||
               to == P::Idle;
    // A RESET in the optical-monitor test leaves the test running; its own RESET ends it.
    case P::Resetting:
        return to == P::Idle || to == P::Connecting || to == P::Uploading || to == P::OMTest;
    case P::OMTest:
        return to == P::Idle || to == P::ProcessEnd || to == P::Starting || to == P::NextLayer;
    case P::ProcessEnd:
        return to == P::Idle || to == P::Starting || to == P::NextLayer || to == P::Uploading ||
               to == P::OMTest;
    case P::LinkLost:
        return inRun(to);
    // The way chosen: the layer uploaded again, or the steps to the next layer (the run's end).
    case P::Recovering:
        return inRun(to) || to == P::ProcessEnd;
    }
    return false;
}

namespace {

// What each phase says to each command: nullptr allows it, a text refuses it. Rows follow RunPhase;
// columns START, RESUME, STOP, RESET, Confirm, crystal switch, configuration upload, OM test START,
// close of the run sheet, close of the monitor. A layer end stops the layer too, so RESUME is taken
// between layers, and an uploaded layer may wait for RESUME before the controller deposits it; STOP
// still stops whatever the controller does with the link lost or back without the run's layer; a
// run would take over the optical-monitor test's layers and timers without a word.
using Row = std::array<const char*, kOperatorCommandCount>;
constexpr const char* ok = nullptr;
// clang-format off
constexpr std::array<Row, kRunPhaseCount> kCommandTable = {{
    /* Idle        */ {ok, kNoStoppedLayer, kNoLayerRuns, ok, ok, ok, ok, ok, ok, ok},
    /* Connecting  */ {ok, kNoStoppedLayer, kNoLayerRuns, ok, ok, ok, ok, ok, ok, ok},
    /* Uploading   */ {ok, kNoStoppedLayer, kNoLayerRuns, ok, ok, ok, ok, ok, ok, ok},
    /* Starting    */ {kRunInProgress, ok, ok, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun, kCloseMonitorInRun},
    /* Depositing  */ {kRunInProgress, kLayerRuns, ok, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun,
                       kCloseMonitorInRun},
    /* Stopped     */ {kRunInProgress, ok, kLayerStopped, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun,
                       kCloseMonitorInRun},
    /* LayerEnding */ {kRunInProgress, kLayerRuns, ok, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun,
                       kCloseMonitorInRun},
    /* NextLayer   */ {kRunInProgress, ok, ok, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun, kCloseMonitorInRun},
    /* Resetting   */ {kResetRuns, kResetRuns, kResetRuns, kResetRuns, kResetRuns, kResetRuns, kResetRuns, kResetRuns,
                       kResetRuns, kResetRuns},
    /* OMTest      */ {kStartInOMTest, ok, kNoLayerRuns, ok, ok, ok, ok, kOMTestRuns, ok, ok},
    /* ProcessEnd  */ {ok, kNoStoppedLayer, kNoLayerRuns, ok, ok, ok, ok, ok, ok, ok},
    /* LinkLost    */ {kLinkLost, kLinkLost, ok, ok, ok, kLinkLost, kUploadInRun, kOMTestInRun, kCloseInRun,
                       kCloseMonitorInRun},
    /* Recovering  */ {kChooseWayOn, kChooseWayOn, ok, ok, ok, ok, kUploadInRun, kOMTestInRun, kCloseInRun,
                       kCloseMonitorInRun},
}};
// clang-format on

} // namespace

CommandVerdict commandAllowed(RunPhase phase, OperatorCommand command)
{
    const char* refusal = kCommandTable[std::size_t(phase)][std::size_t(command)];
    if (refusal == nullptr)
        return {};
    return {false, refusal};
}

std::string refusalNote(OperatorCommand command, const std::string& reason)
{
    std::string line = std::string(operatorCommandName(command)) + " refused: " + reason;
    for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
        line.replace(at, 2, " ");
    return line;
}

bool isStoppedState(const std::string& stateText)
{
    return stateText == "Process Stopped" || stateText == "Process Stopped - Sensor Fail" ||
           stateText == "Source Malfunctioning" || stateText == "Sensor Malfunctioning" ||
           stateText == "Source/Sensor Malfunctioning";
}

bool isSwitchingState(const std::string& stateText)
{
    return stateText == "Sensor Switching" || stateText == "Source Switching";
}

OperatorCommand startCommand(const RunCommandContext& context)
{
    return context.processRunning ? C::Resume : C::Start;
}

namespace {

// The run's layer is stopped and the controller reports it so, or switches a sensor or source of
// it, after which it reports it stopped again.
bool layerHeldStopped(const RunCommandContext& c)
{
    return isStoppedState(c.stateText) || (c.processStopped && isSwitchingState(c.stateText));
}

// START and RESUME need the machine, the link, the controller configured from the machine's file
// and no alarm.
CommandVerdict plantReady(const RunCommandContext& c)
{
    if (!c.machineChosen)
        return {false, kNoMachine};
    if (!c.linkUp)
        return {false, kNotLinked};
    if (!c.configurationHeld)
        return {false, kNotConfigured};
    if (c.alarmPending)
        return {false, kAlarm};
    return {};
}

// START and RESUME write the layer and process groups: after a RESET or a lost link they wait
// until those groups are connected again, or the command's writes would be lost.
CommandVerdict groupsReady(const RunCommandContext& c)
{
    if (CommandVerdict ready = plantReady(c); !ready)
        return ready;
    if (c.processGroupsPending)
        return {false, kProcessGroupsPending};
    return {};
}

CommandVerdict startReady(const RunCommandContext& c)
{
    if (CommandVerdict ready = groupsReady(c); !ready)
        return ready;
    if (!c.runSheetLoaded)
        return {false, kNoRunSheet};
    if (c.runSheetOpening)
        return {false, kRunSheetOpening};
    if (c.stateText == "Manual Mode")
        return {false, kManualMode};
    return {};
}

// RESUME continues a layer stopped by STOP, by the controller or at a layer end, once the
// controller reports it stopped (or switches a sensor or source of the stopped layer: RESUME then
// waits for the switch to end).
CommandVerdict resumeReady(const RunCommandContext& c)
{
    if (CommandVerdict ready = groupsReady(c); !ready)
        return ready;
    if (!c.processStopped)
        return {false, kLayerRuns};
    if (!layerHeldStopped(c))
        return {false, kNotStoppedYet};
    return {};
}

CommandVerdict resetReady(const RunCommandContext& c);

// STOP needs the link and a layer the controller may be depositing: not while the first layer
// is prepared or after the process ended, nor while START, RESUME or RESET is offered. A
// controller holding a layer in a stopped state (a chip change) takes STOP before RESUME. Between
// two layers the layer's end has stopped the run, yet the controller may begin the next layer
// before the monitor hears of it (it reads the controller's state again only once the upload is
// over): STOP is offered through the change and, until RESUME, holds the layer uploaded meanwhile.
CommandVerdict stopReady(const RunCommandContext& c)
{
    if (c.alarmPending)
        return {false, kAlarm};
    if (!c.linkUp)
        return {false, kNotLinked};
    if (c.startLayerPending)
        return {false, kFirstLayerPending};
    const bool layerChange = (c.phase == P::NextLayer || c.phase == P::LayerEnding) && !c.stopHeld;
    if (c.processStopped && !layerChange)
        return {false, kLayerStopped};
    if (c.stateText == "Process End")
        return {false, kNoLayerDeposits};
    if (commandAllowed(c, startCommand(c)) || resetReady(c))
        return {false, kNoLayerDeposits};
    return {};
}

// RESET ends a run the controller has stopped (while START or RESUME is offered) or finished;
// with the link lost it restarts the controller.
CommandVerdict resetReady(const RunCommandContext& c)
{
    if (c.alarmPending)
        return {false, kAlarm};
    if (c.phase == P::LinkLost)
        return {};
    // RESET restarts the controller's groups itself: it does not wait for them.
    RunCommandContext groupsAside = c;
    groupsAside.processGroupsPending = false;
    if (layerHeldStopped(c) && commandAllowed(groupsAside, startCommand(c)))
        return {};
    if (c.linkUp && c.stateText == "Process End")
        return {};
    return {false, kResetNeedsStop};
}

} // namespace

CommandVerdict commandAllowed(const RunCommandContext& context, OperatorCommand command)
{
    if (CommandVerdict verdict = commandAllowed(context.phase, command); !verdict)
        return verdict;
    switch (command) {
    case C::Start:
        return startReady(context);
    case C::Resume:
        return resumeReady(context);
    case C::Stop:
        return stopReady(context);
    case C::Reset:
        return resetReady(context);
    default:
        return {};
    }
}

bool waitsForSwitch(const RunCommandContext& context, OperatorCommand command)
{
    return (command == C::Resume || command == C::Reset) && context.processRunning &&
           context.processStopped && isSwitchingState(context.stateText);
}

RunButtons runButtonsOf(const RunCommandContext& context)
{
    RunButtons buttons;
    buttons.startCaption = context.processRunning && context.processStopped ? "RESUME" : "START";
    buttons.startEnabled = commandAllowed(context, startCommand(context)).allowed;
    buttons.resetEnabled = commandAllowed(context, C::Reset).allowed;
    buttons.stopEnabled = commandAllowed(context, C::Stop).allowed;
    return buttons;
}
