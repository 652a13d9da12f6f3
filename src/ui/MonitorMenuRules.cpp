/*
 * Computes which monitor controls are enabled, visible or recoloured from a snapshot, without
 * touching a control. evaluateMonitorMenus works out the process buttons, then the configuration,
 * then the panels, which take the finished process buttons as input. The results start from their
 * defaults and the rules fill them in, so an optional that no rule sets stays empty. The only
 * state carried from one tick to the next is the caller's simulationResetTicks counter.
 */
#include "ui/MonitorMenuRules.h"

#include "common/ConfigurationHeld.h"

namespace {

// A single space is the header's initial value in the snapshot; both texts mean there are no
// images to step through.
bool isEmptyHeader(const std::string& caption)
{
    return caption == " " || caption == "0 of 0";
}

} // namespace

MonitorProcessButtons monitorProcessButtons(const MonitorSnapshot& s)
{
    const RunButtons run = runButtonsOf(s.Run);
    MonitorProcessButtons b;
    b.JvXPB5Enabled = run.startEnabled;
    b.JvXPB5Caption = run.startCaption;
    b.Enable_MEEnabled = run.startEnabled;
    b.JvXPB6Enabled = run.resetEnabled;
    b.JvXPB7Enabled = run.stopEnabled;
    b.ConfirmEnabled = s.SetTTEnabled && s.NewTTCaption != " ";
    return b;
}

MonitorConfiguration monitorConfiguration(const MonitorSnapshot& s)
{
    MonitorConfiguration c;
    const ConfigurationHeld held = configurationHeld(s.LinkUp, s.CtrlLastIOAssignment, s.FileLastIOAssignment,
                                                     s.CtrlLastSourceSensorConfig, s.FileLastSourceSensorConfig);
    c.JvLED5On = held.ioAssignment;
    c.JvLED6On = held.sourceSensorConfig;
    c.ControllerConfigured = held.both();
    // Both write buttons stay disabled unless the link is up, no process runs and no upload is
    // under way (step -1). Each is then offered only while its own part of the configuration is
    // not held.
    if (s.LinkUp && !s.ProcessRunning && s.UploadConfigStep == -1) {
        c.Write_IOEnabled = !c.JvLED5On;
        c.Write_SSEnabled = !c.JvLED6On;
    }
    c.UnlockTableButtonsEnabled = !s.LinkUp;
    c.SaveMachineConfigEnabled = !s.LinkUp && !s.NoMachineLoaded;
    return c;
}

MonitorPanels monitorPanels(const MonitorSnapshot& s, const MonitorProcessButtons& process,
                            int& simulationResetTicks)
{
    MonitorPanels p;
    const std::string& status = s.Run.stateText;
    const bool startEnabled = process.JvXPB5Enabled;
    // The start button can be enabled under another caption, so rules that need a fresh start test
    // the caption as well.
    const bool startReadsStart = runButtonsOf(s.Run).startCaption == "START";

    if (s.PageControl1ActivePage == "TabSheet28") {
        p.ImageButtonsEnabled = s.Image1Visible;
        p.UpDownEnabled = !isEmptyHeader(s.JvGHP80Caption);
    }

    // Without a selected entry all four buttons keep their default, disabled.
    if (s.JvCheckLB1ItemIndex >= 0) {
        const bool isEditedMaterial = s.JvCheckLB1SelectedText == s.JvEdit25Text;
        p.JvXPB1Enabled = !s.JvCheckLB1SelectedChecked;
        p.JvXPB2Enabled = s.JvCheckLB1SelectedChecked;
        p.JvXPB3Enabled = isEditedMaterial;
        p.JvXPB4Enabled = s.JvCheckLB1SelectedChecked && isEditedMaterial;
    }

    p.MainMenusEnabled = !((s.LinkUp && s.ProcessRunning) || s.PredictionRunning || s.WaitingForOpcServer ||
                           s.LogSaveWindowVisible);

    // A local copy, because the simulation reset below may hide the indicator and the table rules
    // further down must already see it hidden.
    bool sim1Visible = s.Sim1Visible;
    if (s.LinkUp) {
        simulationResetTicks = 0;
        p.ConnectButtonEnabled = false;
        p.DisconnectButtonEnabled = !s.ProcessRunning;
        p.Run_ModeEnabled = true;
    } else {
        if (s.CommMode != 0) {
            p.ConnectButtonEnabled = !s.Client3Active;
            p.DisconnectButtonEnabled = !p.ConnectButtonEnabled;
        } else {
            p.ConnectButtonEnabled = !s.TimerCRunning;
            p.DisconnectButtonEnabled = false;
        }
        p.Run_ModeEnabled = false;
        // Counting from 0, the 26th tick with the link down passes the test below and restores the
        // simulation caption. If the caption is already right, the 27th tick wraps the count to 0.
        // A tick with the link up also clears it.
        if (++simulationResetTicks > 26)
            simulationResetTicks = 0;
        if (s.Run_ModeCaption != "&VCX-20 Simulation Mode" && s.Run_ModeCaption != "VCX-20 Simulation Mode" &&
            simulationResetTicks > 25) {
            p.Run_ModeCaption = "VCX-20 Simulation Mode";
            p.stopSim1 = s.Sim1Active;
            p.hideSim1Sim2 = true;
            sim1Visible = false;
            simulationResetTicks = 0;
        }
    }

    // Allowed when a fresh start is possible, or when start, reset and stop are all disabled.
    p.Xtal_Auto_ManualEnabled = (startEnabled && startReadsStart) ||
                                (!startEnabled && !process.JvXPB6Enabled && !process.JvXPB7Enabled);

    p.PC_ServerEnabled = !s.ActServerEnabled && s.Client2Group2Established;
    p.LogSeriesButtonsEnabled = !(s.ProcessRunning || s.LogViewerFileOpen || s.LoggingPaused);

    // The session reads the alarm output's item while both indicators are lit.
    p.Res_AlarmEnabled = s.Run.alarmPending;
    p.AlarmPanelColor = p.Res_AlarmEnabled ? MonitorColor::Red : MonitorColor::ButtonFace;

    p.ChangeSourceButtonsEnabled = !s.ProcessRunning && startEnabled && startReadsStart;

    const bool onIOAssignment =
        s.PageControl1ActivePage == "TabSheet4" && s.PageControl7ActivePage == "TabSheet31";
    // An empty run sheet locks tables and plots except on the I/O assignment page; a running
    // process or a visible simulation indicator locks them there too.
    if ((s.RunLayerCount == 0 && !onIOAssignment) || s.ProcessRunning || sim1Visible) {
        p.TablesEnabled = false;
        p.PlotsEnabled = false;
    } else {
        p.TablesEnabled = !s.System1Running;
        p.PlotsEnabled = s.RunSheetUsesOM && s.PageControl2ActiveIndex == 1;
    }
    p.Panel194Enabled = sim1Visible;

    p.Open_DLFVisible =
        (s.CommMode == 0 && !s.ProcessRunning) || (s.CommMode == 1 && s.Panel39Color == MonitorColor::Red);

    if (s.ProcessRunning || s.OMTestMode) {
        if (s.ProcessTableModeCell == "Manual" || s.ProcessTableModeCell == "Auto") {
            p.OM_StopVisible = s.AutoTerminationOff;
            p.OM_StopEnabled = status == "Deposit" || status == "Deposit - OM Test";
        }
    }

    // Widens the axis once the reading exceeds it, with a tenth of headroom: a reading of 200 on
    // an axis ending at 150 gives 0 to 220 in steps of about 36.7. The optional is tested before
    // it is dereferenced.
    if (s.Box4Checked && s.ProcessRunning && s.ProcessTableModeCell != "Crystal" &&
        s.ProcessTableModeCell != "T&P" && status == "Deposit" && s.Panel36Number &&
        *s.Panel36Number > s.Chart2RightAxisMaximum) {
        MonitorAxisRange axis;
        axis.minimum = 0.0;
        axis.maximum = 1.1 * *s.Panel36Number;
        axis.increment = (axis.maximum - axis.minimum) / 6.0;
        p.Chart2RightAxis = axis;
    }

    // Panel97 forces the process page, so the error analysis rule at the end must judge by that
    // page and not by the one in the snapshot.
    std::string page1 = s.PageControl1ActivePage;
    if (s.Panel97Visible) {
        p.showProcessPage = true;
        page1 = "TabSheet1";
    }

    p.Save_Mat_NotesEnabled = p.JvXPB2Enabled && p.JvXPB3Enabled;
    p.Page12TabVisible = s.FileListBox1ItemIndex >= 0 && !s.ProcessRunning;

    const bool linkGreen = s.Panel39Color == MonitorColor::Green;
    const bool machineGreen = s.Panel82Color == MonitorColor::Green;
    // On the local link pages 8 and 9 are left unset, so they stay as they are.
    if (s.CommMode == 0) {
        p.Page11TabVisible = linkGreen && machineGreen;
    } else if (linkGreen) {
        p.Page8TabVisible = false;
        p.Page9TabVisible = false;
        p.Page11TabVisible = !s.JvEdit28Text.empty() && s.JvEdit28Text == s.JvEd28Text;
    } else {
        p.Page8TabVisible = true;
        p.Page9TabVisible = true;
        p.Page11TabVisible = false;
    }

    p.TabSheet13Visible = !linkGreen && s.RunLayerCount > 0 && s.SetupOpticalMonitorCell == "Yes";

    p.TabSheet11Visible = linkGreen && machineGreen;
    if (p.TabSheet11Visible)
        p.HardwarePanelsEnabled = !s.ProcessRunning;

    p.resetFitDisplay = !s.OMFitReady;
    p.Page10TabVisible = !s.ProcessRunning;
    p.OMErrorAnalysisMenusVisible =
        s.RunLayerCount > 0 && page1 == "TabSheet1" && s.PageControl2ActivePage == "TabSheet13";
    return p;
}

MonitorMenuState evaluateMonitorMenus(const MonitorSnapshot& s, int& simulationResetTicks)
{
    MonitorMenuState state;
    // Must come before the panels, which read its start, reset and stop states.
    state.process = monitorProcessButtons(s);
    state.configuration = monitorConfiguration(s);
    state.panels = monitorPanels(s, state.process, simulationResetTicks);
    return state;
}
