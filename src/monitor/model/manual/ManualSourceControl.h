#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class IoAssignmentTables;
class MonitorClients;
class TimerScheduler;
struct MonitorState;

// Colours the manual panel gives its controls.
enum class ManualPanelColor
{
    Red,
    Green,
    Black,
    ButtonFace,      // the system's button face
    Grey,            // a disabled speed button
    InactiveCaption, // the system's inactive-caption colour
};

// What the manual panel's controls wait for besides the monitor's state: the material opened on the
// Materials & Files page and the steps the session runs.
struct ManualPanelReadings
{
    std::string material;           // the material opened on the Materials & Files page
    bool materialDeletable = false; // selected and checked in its list: Delete, and with it Refresh
    bool stepRunning = false;       // a command block, the optical set-up, the next-layer steps or
                                    // the layer panels' refresh runs
    bool manualLayerReady = false;  // the manual layer is prepared: its Power button is enabled
};

// The manual panel after a menu tick; an unset field leaves its control as it is.
struct ManualPanelShown
{
    std::optional<bool> controlsVisible; // ManualM
    std::optional<bool> refreshEnabled;  // XPB12
    std::optional<bool> powerEnabled;    // UD3
    std::optional<std::string> hint;     // empty hides it
    // MANUAL ended with the controller's configuration gone: the panel is locked and the menu
    // offers MANUAL again.
    bool manualLeft = false;
};

// The monitor window's side of the manual source panel and the run panel's up-downs, addressed by
// the controls' window names:
//   up-downs  UD1 (crucible), UD2 (sweep), UD3 (power, tenths of a percent), SX_Cruc, SY_Cruc,
//             SZ_Cruc, SX_Sweep, SY_Sweep, SZ_Sweep, IAD_Ptn;
//   buttons   XPB11 "Power", XPB12 "Refresh", XPB13 "Zero", XPB14 gas "On/Off", XPB15 "Shutter";
//   displays  MaterialN, Crucible, CrucFB, Sweep, GasFlow, SrcPower, Cruc_X, Cruc_Y, Cruc_Z, Sweep_X,
//             Sweep_Y, Sweep_Z, IADptn, the crystal page's thickness Panel36, the header label
//             JvgLabel189;
//   coloured  AVLL1 (power LED), Panel34 (its panel), Mat_Manual (material header), CrucFB, GasFlow,
//             XPB11, XPB15;
//   shown     ManualM.
// The panel only shows: what the run decides by is kept in MonitorState::Panels. The window
// implements it; tests record.
class ManualPanelDisplay
{
public:
    virtual ~ManualPanelDisplay() = default;

    virtual void setPosition(const std::string& control, int position) = 0;
    virtual void setMaximum(const std::string& control, int maximum) = 0;
    virtual void setEnabled(const std::string& control, bool enabled) = 0;
    virtual void showText(const std::string& control, const std::string& text) = 0;
    virtual void setColor(const std::string& control, ManualPanelColor color) = 0;
    virtual void setVisible(const std::string& control, bool visible) = 0;

    // A warning the operator has to acknowledge.
    virtual void showWarning(const std::string& text) = 0;
};

// What Refresh needs of the rest of the monitor: the folder of the machines' source/sensor files.
// The machine and the monitor material's source are the session's (MonitorState), as the
// materials page chose them.
struct ManualSourceInputs
{
    std::filesystem::path machineFolder;
};

// The manual source panel: with the crystal monitor in MANUAL mode the operator drives the source
// of the chosen monitor material by hand (power and its request, the source shutter, thickness
// zero, gas), and sets the crucible and sweep of the layer's sources X, Y and Z and the IAD
// pattern. Every command is one write of a controller item, made only while the link indicator is
// green and the item's group is connected; otherwise the panel still changes its own state.
//
// Jobs: "ManualCommand" (25 ms) runs one panel command per start, "ManualPosition" (25 ms) the position
// sequences, "LeaveManual" (25 ms) the leave-manual sequence, "ManualModeWatch" (100 ms, while MANUAL mode is on)
// the header and crucible watch. The Power and Shutter buttons share the one-second lock-out
// "ManualLockout" of the Hardware Control panel.
class ManualSourceControl
{
public:
    static constexpr const char* kCommandJob = "ManualCommand";
    static constexpr const char* kPositionJob = "ManualPosition";
    static constexpr const char* kLeaveManualJob = "LeaveManual";
    static constexpr const char* kManualModeJob = "ManualModeWatch";

    // The pending command of the command job.
    enum Command
    {
        PowerRequest = 1,
        PowerOnOff = 2,
        Shutter = 3,
        ZeroInitial = 4,
        ZeroFlag = 5,
        Gas = 6,
    };
    // Where the position job's step counter starts for each sequence.
    enum PositionSequence
    {
        CrucibleX = 0,
        CrucibleY = 10,
        CrucibleZ = 20,
        SweepX = 30,
        SweepY = 40,
        SweepZ = 50,
        IadPattern = 60,
    };

    ManualSourceControl(MonitorState& state, TimerScheduler& scheduler, MonitorClients& clients,
                        const IoAssignmentTables& io, ManualPanelDisplay& display, ManualSourceInputs inputs);

    // The panel's idle state: at window creation, and (with the header and ManualM) on reset.
    void LeaveManualMode();
    void ResetManualPanel();

    // Buttons.
    void XPB11Click(); // Power
    void XPB15Click(); // Shutter
    void XPB13Click(); // Zero
    void XPB14Click(); // Gas
    void XPB12Click(); // Refresh

    // The power up-down: one step of a held button (direction +1 or -1; returns the new position),
    // the click that sends the request, the release that ends the acceleration.
    int UD3Changing(int direction);
    void UD3Click();
    void UD3MouseUp();

    // Every other up-down: a change shows the new position in its display (not while a position
    // sequence runs); the release starts that up-down's sequence.
    void positionChanging(const std::string& upDown, int position);
    void positionMouseUp(const std::string& upDown);

    // The main window's crystal monitor command, kept as MonitorState::CrystalManualMode: MANUAL
    // starts the MANUAL-mode watch; AUTO stops it and, when the panel was in use, switches the source's power and
    // gas off (the leave-manual sequence).
    void manualModeChanged(bool manual);
    // MANUAL as the controller's configuration allows it, on each of the main window's menu ticks:
    // with the controller configured the panel in MANUAL offers its controls and one out of it is
    // reset once; without it MANUAL ends (AUTO again, the panel reset). The window draws the result.
    ManualPanelShown followConfiguration(const ManualPanelReadings& readings);
    // The monitor material's name changed on the materials page (kept as
    // MonitorState::MonitorMaterial).
    void JvEdit25ValueChanged(const std::string& material);
    // The materials page selected a machine (empty: none) or changed the monitor material's source
    // (1 to 6): kept as MonitorState::MaterialsPageMachine and MonitorMaterialSource for Refresh.
    void materialsPageMachineChosen(const std::string& machine);
    void monitorMaterialSourceChanged(int source);

    // Job ticks.
    void runPanelCommand();
    void stepPositionSequence();
    void stepLeaveManual();
    void watchManualMode();

    bool ManualPowerOn = false;
    bool ManualGasOn = false;
    double ManualPowerRequest = 0.0;
    int ManualCommand = 0;
    int ManualPosStep = 0;
    int LeaveManualStep = 0;
    bool CruciblePosFeedback = false;
    // Output patterns per source 1..6 (index 0..5) and of the IAD power, from the .ssf.
    std::array<int, 6> SweepPatternCount{1, 1, 1, 1, 1, 1};
    int IADPatternCount = 1;
    // The sweep pattern last sent for each source 1..6 (index 0..5).
    std::array<int, 6> SourceSweepSel{1, 1, 1, 1, 1, 1};

    // The power up-down's step size (1 or 10 tenths) and its count of held steps.
    int powerIncrement() const { return m_powerIncrement; }

private:
    // Shown on the panel and kept in the run's panel state.
    void setPosition(const std::string& upDown, int position);
    void setMaximum(const std::string& upDown, int maximum);
    void setEnabled(const std::string& control, bool enabled);
    void showText(const std::string& control, const std::string& text);
    bool linkGreen() const;
    // One controller write under the panel's rule: link green and the group connected.
    bool write(int group, int item, const std::string& text);
    bool canWrite(int group) const;
    void startCommand(int command);
    void showPowerOff();
    void shutterCommand();
    void startLeaveManual();
    // The leave-manual sequence, when the panel is open on a configured controller.
    void leaveManualWhileOpen();
    void readSourceSensorFile();
    void finishPositionSequence();
    int layerSource(int material) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    MonitorClients& m_clients;
    const IoAssignmentTables& m_io;
    ManualPanelDisplay& m_display;
    ManualSourceInputs m_inputs;
    int m_powerIncrement = 1;
    int m_powerSteps = 0;
    bool m_crucibleBlinkRed = false;
    int m_sequenceStart = 0;
};
