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

// The phase's part of the verdict.
CommandVerdict commandAllowed(RunPhase phase, OperatorCommand command);

// The message log's line for a refused command: "RESUME refused: " and the reason on one line.
std::string refusalNote(OperatorCommand command, const std::string& reason);

// What besides the phase decides the run buttons: whether the plant is ready for a run and what
// the controller reports. The monitor's session fills it from its own state.
struct RunCommandContext
{
    RunPhase phase = RunPhase::Idle;
    bool processRunning = false;    // START's button runs RESUME
    bool processStopped = false;    // the layer is stopped: START's button reads "RESUME"
    bool linkUp = false;
    bool machineChosen = false;     // the monitor has a machine
    bool configurationHeld = false; // the controller holds the machine's I/O and source/sensor lists
    bool alarmPending = false;      // the controller's alarm waits for Reset Alarm
    bool processGroupsPending = false; // the layer and process groups a run writes are not connected yet
    bool runSheetLoaded = false;    // a run sheet with layers
    bool runSheetOpening = false;
    bool startLayerPending = false; // a fresh START waits for its first layer
    bool stopHeld = false;          // the operator's STOP holds the run's layer until RESUME, RESET or START
    std::string stateText;          // the run's state as the state panel shows it
};

// The stopped states: "Process Stopped", "Process Stopped - Sensor Fail" and the three
// malfunction states.
bool isStoppedState(const std::string& stateText);

// The states a controller passes through by itself while a sensor's head or a source moves; they
// end on their own, and the controller's state before them comes back.
bool isSwitchingState(const std::string& stateText);

// A command the controller cannot take until its switch has ended: RESUME and RESET of a layer
// stopped while a sensor or source switches. The session holds it until the switch is over.
bool waitsForSwitch(const RunCommandContext& context, OperatorCommand command);

// START's button runs RESUME while a run is in progress.
OperatorCommand startCommand(const RunCommandContext& context);

// The one verdict for an operator command: the phase's, then what the run buttons wait for. The
// monitor's run buttons show it, and clicks, remote commands and the status decoding ask it.
CommandVerdict commandAllowed(const RunCommandContext& context, OperatorCommand command);

// The run buttons as the verdicts draw them.
struct RunButtons
{
    std::string startCaption = "START"; // "RESUME" while the run's layer is stopped
    bool startEnabled = false, resetEnabled = false, stopEnabled = false;
};

RunButtons runButtonsOf(const RunCommandContext& context);
