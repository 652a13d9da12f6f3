#pragma once

#include <string>
#include <string_view>

// Where a coating run is, as one value. The monitor's session reads it from the run's state (the
// flags the log records show stay as they are); commandAllowed() is the one place that says which
// operator command is allowed in which phase, and why not. It lives here, below the window folders,
// so that the main window's menu rules read the same phase.
enum class RunPhase
{
    Idle,        // no run; the controller linked or not
    Connecting,  // Connect waits for the controller's server program
    Uploading,   // a command sequence or configuration upload runs outside a run
    Starting,    // START pressed: the first layer is being prepared and uploaded
    Depositing,  // the controller runs a layer
    Stopped,     // STOP (or the controller) stopped the layer; RESUME continues it
    LayerEnding, // the end-of-layer sequence runs
    NextLayer,   // the steps between two layers
    Resetting,   // RESET steps through its sequence
    OMTest,      // the optical-monitor test simulates the run sheet
    ProcessEnd,  // the last layer has ended
    LinkLost,    // the link to the controller is down
    Recovering,  // the link is back without the run's layer: the operator chooses the way on
};
inline constexpr int kRunPhaseCount = 13;

// The operator's commands that the phase governs.
enum class OperatorCommand
{
    Start,
    Resume,
    Stop,
    Reset,
    ConfirmTarget, // Confirm of a manual thickness target
    CrystalSwitch,
    ConfigUpload,
    OMTestStart,
    Close,        // closing the run sheet
    CloseMonitor, // closing the monitor window
};
inline constexpr int kOperatorCommandCount = 10;

std::string_view runPhaseName(RunPhase phase);
std::string_view operatorCommandName(OperatorCommand command);

// What the phase is read from.
struct RunPhaseInputs
{
    bool processRunning = false;
    bool processStopped = false;
    bool resetInProgress = false;
    bool omTestMode = false;
    bool linkUp = false;        // the controller link exists
    bool linkIndicator = false; // the watchdog sees the controller alive
    bool waitingForServer = false;
    bool sequencerBusy = false;
    bool nextLayerRunning = false;
    bool layerEnding = false;
    bool processEnded = false;
    bool waysOnOffered = false; // the controller came back without the run's layer
    std::string stateText; // the controller's state
};

RunPhase runPhaseOf(const RunPhaseInputs& in);

// The transitions a run makes; any other is a fault of the code that changed the state.
bool runPhaseTransitionAllowed(RunPhase from, RunPhase to);

// Allowed, or the text the window shows for the refusal.
struct CommandVerdict
{
    bool allowed = true;
    std::string refusal;
    explicit operator bool() const { return allowed; }
};

CommandVerdict commandAllowed(RunPhase phase, OperatorCommand command);
