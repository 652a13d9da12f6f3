#pragma once

// The rules by which the main window's menu timer gates the deposition monitor's controls while
// the monitor is the topmost child. Plain values in, plain values out: the monitor window fills a
// snapshot of its state and controls, the timer evaluates it and the monitor applies the result.
// No Qt here, so the rules are tested and measured without a window.

#include "common/RunPhase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Colours as 0xBBGGRR values; the button face is the system colour the panels use for "nothing".
namespace MonitorColor {
inline constexpr std::uint32_t Red = 255;
inline constexpr std::uint32_t Green = 65280;
inline constexpr std::uint32_t ButtonFace = 0x8000000F;
} // namespace MonitorColor

// Everything the rules read. Names are those of the monitor's state variables and controls.
struct MonitorSnapshot
{
    // Runtime state of the monitor's unit.
    bool LinkUp = false;
    bool ProcessRunning = false;
    bool PredictionRunning = false;
    // The monitor session's run phase and what the run buttons' verdict reads besides it
    // (common/RunPhase.h): the process buttons show the verdict, the panels read the run's state.
    RunCommandContext Run;
    bool StartLayerPending = false;
    int RunLayerCount = 0;
    int CurrentLayer = 0;
    bool RunSheetUsesOM = false;
    bool OMTestMode = false;
    bool OMFitReady = false;
    bool AutoTerminationOff = false;
    int UploadConfigStep = -1; // -1: no configuration upload runs
    bool NoMachineLoaded = true;
    bool LogViewerFileOpen = false;
    bool LoggingPaused = false;
    // Configuration stamps of the controller and of the machine's source/sensor file.
    std::string CtrlLastIOAssignment;
    std::string CtrlLastSourceSensorConfig;
    std::string FileLastIOAssignment;
    std::string FileLastSourceSensorConfig;

    // The shell's values.
    int CommMode = 0; // 0 local link, otherwise remote
    bool MonitorRunSheetOpening = false;
    bool WaitingForOpcServer = false;

    // Controls as they stand before the tick.
    std::uint32_t Panel82Color = MonitorColor::ButtonFace; // default machine panel
    std::uint32_t Panel39Color = MonitorColor::ButtonFace; // link status panel
    bool SetTTEnabled = false;
    std::string NewTTCaption = " ";
    std::string PageControl1ActivePage; // object name: "TabSheet1", "TabSheet4", "TabSheet28", ...
    std::string PageControl2ActivePage; // "TabSheet13", ...
    int PageControl2ActiveIndex = 0;
    std::string PageControl7ActivePage; // "TabSheet31", ...
    bool Image1Visible = false;
    std::string JvGHP80Caption = " "; // image counter header
    int JvCheckLB1ItemIndex = -1;     // selected entry of the machine's material list, -1 none
    bool JvCheckLB1SelectedChecked = false;
    std::string JvCheckLB1SelectedText;
    std::string JvEdit25Text;          // material name
    bool LogSaveWindowVisible = false; // the log-save progress window
    bool Client3Active = false;        // companion-server client
    bool TimerCRunning = false;        // connect timer
    std::string Run_ModeCaption = "VCX-20 Simulation Mode";
    bool Sim1Active = false;
    bool Sim1Visible = false;
    bool ActServerEnabled = false;
    bool Client2Group2Established = false;
    bool System1Running = false;
    std::string ProcessTableModeCell; // process table F1Book3, cell (CurrentLayer, 9)
    bool Box4Checked = false;
    std::optional<double> Panel36Number; // the number Panel36 shows, when it shows one
    double Chart2RightAxisMaximum = 0.0;
    bool Panel97Visible = false;
    int FileListBox1ItemIndex = -1; // selected machine, -1 none
    std::string JvEdit28Text;
    std::string JvEd28Text;
    std::string SetupOpticalMonitorCell; // set-up grid F1Book1, cell (10, 11): "Yes" or "No"
};

// START, RESET, STOP and their companions.
struct MonitorProcessButtons
{
    bool JvXPB5Enabled = false; // START / RESUME
    std::string JvXPB5Caption = "START";
    bool Enable_MEEnabled = false;
    bool JvXPB6Enabled = false; // RESET
    bool JvXPB7Enabled = false; // STOP
    bool ConfirmEnabled = false;
};

// The controller's configuration state.
struct MonitorConfiguration
{
    bool JvLED5On = false; // I/O assignment uploaded
    bool JvLED6On = false; // source/sensor configuration uploaded
    bool ControllerConfigured = false;
    bool Write_IOEnabled = false;
    bool Write_SSEnabled = false;
    bool UnlockTableButtonsEnabled = false; // JvXPButton7, JvXPButton8, JvXPButton9
    bool SaveMachineConfigEnabled = false;  // Save_MC1, Save_MC2, Save_MC3
};

struct MonitorAxisRange
{
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
};

// Pages, menus and panels. An empty optional leaves the control as it is.
struct MonitorPanels
{
    std::optional<bool> ImageButtonsEnabled; // JvXPB21, JvXPB22
    std::optional<bool> UpDownEnabled;
    bool JvXPB1Enabled = false;   // New
    bool JvXPB2Enabled = false;   // Open
    bool JvXPB3Enabled = false;   // Save
    bool JvXPB4Enabled = false;   // Delete
    bool MainMenusEnabled = true; // File1, Tools1, Help1
    bool ConnectButtonEnabled = false;
    bool DisconnectButtonEnabled = false;
    bool Run_ModeEnabled = false;
    std::optional<std::string> Run_ModeCaption;
    bool stopSim1 = false;     // stop the simulation indicator
    bool hideSim1Sim2 = false; // hide Sim1 and Sim2
    // MANUAL's exit and the manual panel are the monitor session's (followConfiguration).
    bool Xtal_Auto_ManualEnabled = false;
    bool PC_ServerEnabled = false;
    bool LogSeriesButtonsEnabled = false; // ClearAllS, LoadAllS
    bool Res_AlarmEnabled = false;
    std::uint32_t AlarmPanelColor = MonitorColor::ButtonFace; // Panel272, JvStaticText1
    bool ChangeSourceButtonsEnabled = false;                  // PrS_CXtal, PrS_COMC
    bool TablesEnabled = false;
    bool PlotsEnabled = false;
    bool Panel194Enabled = false;
    bool Open_DLFVisible = false;
    bool OM_StopVisible = false;
    std::optional<bool> OM_StopEnabled;
    std::optional<MonitorAxisRange> Chart2RightAxis;
    bool showProcessPage = false; // PageControl1 to TabSheet1
    bool Save_Mat_NotesEnabled = false;
    bool Page12TabVisible = false;
    std::optional<bool> Page8TabVisible;
    std::optional<bool> Page9TabVisible;
    std::optional<bool> Page11TabVisible;
    bool TabSheet13Visible = false; // and JvXPButton19
    bool TabSheet11Visible = false;
    std::optional<bool> HardwarePanelsEnabled; // EGun_Pnl, System_Pnl, SrcS_Pnl, XtalS_Pnl, MFC_Pnl, OM_Pnl
    bool resetFitDisplay = false;              // Fit_R2 position 900, FFormula and FFDeriv " "
    bool Page10TabVisible = false;             // and Timer_4 running
    bool OMErrorAnalysisMenusVisible = false;  // OpenOMEAF, SaveOMEAF
};

// The result of one tick's monitor branch.
struct MonitorMenuState
{
    MonitorProcessButtons process;
    MonitorConfiguration configuration;
    MonitorPanels panels;
};

// The process buttons: the run buttons' verdict, Confirm by its entry.
MonitorProcessButtons monitorProcessButtons(const MonitorSnapshot& s);
// The controller-configuration table.
MonitorConfiguration monitorConfiguration(const MonitorSnapshot& s);
// The pages, menus and panels table, after the process buttons. simulationResetTicks counts the
// ticks with the link down; the caller keeps it between ticks.
MonitorPanels monitorPanels(const MonitorSnapshot& s, const MonitorProcessButtons& process,
                            int& simulationResetTicks);
// The three tables in their order.
MonitorMenuState evaluateMonitorMenus(const MonitorSnapshot& s, int& simulationResetTicks);
