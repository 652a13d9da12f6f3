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
    case P::Depositing:
        return to == P::Stopped || to == P::LayerEnding || to == P::NextLayer;
    case P::Stopped:
        return to == P::Starting || to == P::Depositing || to == P::NextLayer || to == P::LayerEnding ||
               to == P::Idle;
    case P::LayerEnding:
        return to == P::NextLayer || to == P::Stopped;
    case P::NextLayer:
        return to == P::Starting || to == P::Depositing || to == P::Stopped || to == P::ProcessEnd ||
               to == P::Idle;
    case P::Resetting:
        return to == P::Idle || to == P::Connecting || to == P::Uploading;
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

CommandVerdict commandAllowed(RunPhase phase, OperatorCommand command)
{
    const auto refuse = [](const char* text) { return CommandVerdict{false, text}; };
    switch (command) {
    case C::Start:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (phase == P::LinkLost)
            return refuse(kLinkLost);
        if (phase == P::Recovering)
            return refuse(kChooseWayOn);
        if (inRun(phase))
            return refuse(kRunInProgress);
        // A run would take over the test's layers and timers without a word.
        if (phase == P::OMTest)
            return refuse(kStartInOMTest);
        return {};
    case C::Resume:
        // A layer end stops the layer too: RESUME is taken during the steps to the next layer, and
        // an uploaded layer may wait for RESUME before the controller deposits it.
        if (phase == P::Stopped || phase == P::NextLayer || phase == P::Starting || phase == P::OMTest)
            return {};
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (phase == P::LinkLost)
            return refuse(kLinkLost);
        if (phase == P::Recovering)
            return refuse(kChooseWayOn);
        if (inRun(phase))
            return refuse(kLayerRuns);
        return refuse(kNoStoppedLayer);
    case C::Stop:
        // STOP is always at hand: whatever the controller does, it can be stopped.
        return {};
    case C::Reset:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        return {};
    case C::ConfirmTarget:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        return {};
    case C::CrystalSwitch:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (phase == P::LinkLost)
            return refuse(kLinkLost);
        return {};
    case C::ConfigUpload:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (inRun(phase))
            return refuse(kUploadInRun);
        return {};
    case C::OMTestStart:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (inRun(phase))
            return refuse(kOMTestInRun);
        if (phase == P::OMTest)
            return refuse(kOMTestRuns);
        return {};
    case C::Close:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (inRun(phase))
            return refuse(kCloseInRun);
        return {};
    case C::CloseMonitor:
        if (phase == P::Resetting)
            return refuse(kResetRuns);
        if (inRun(phase))
            return refuse(kCloseMonitorInRun);
        return {};
    }
    return {};
}
