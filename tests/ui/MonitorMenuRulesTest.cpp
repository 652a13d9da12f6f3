/*
 * Checks how a snapshot of the monitor is turned into the enabled states, lamps and captions of
 * its menus. Each test takes a ready, stopped monitor, changes the few fields it is about and
 * compares the evaluated state. The tick count is the one thing carried from one evaluation to the
 * next: the caller owns it and passes it by reference. A test that does not look at it starts it
 * at 0.
 */
#include "ui/MonitorMenuRules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A monitor with a machine loaded, the link up, the controller configured from the machine's
// file and a run sheet of three layers, stopped.
MonitorSnapshot readyMonitor()
{
    MonitorSnapshot s;
    s.LinkUp = true;
    s.Panel82Color = MonitorColor::Green;
    s.Panel39Color = MonitorColor::Green;
    // Controller and file stamps are set equal, which stands for a configuration that matches; a
    // test makes one side differ to break the match.
    s.CtrlLastIOAssignment = s.FileLastIOAssignment = "2026-12-01 10:00";
    s.CtrlLastSourceSensorConfig = s.FileLastSourceSensorConfig = "2026-12-01 10:05";
    s.NoMachineLoaded = false;
    s.RunLayerCount = 3;
    s.CurrentLayer = 1;
    // A reference, so these writes land in the snapshot that is returned.
    RunCommandContext& run = s.Run;
    run.linkUp = run.machineChosen = run.configurationHeld = run.runSheetLoaded = true;
    run.stateText = "Process Stopped";
    return s;
}

TEST(MonitorMenuRules, DifferingIOStampBlocksStartAndOffersTheUpload)
{
    MonitorSnapshot s = readyMonitor();
    s.CtrlLastIOAssignment = "2026-11-30 09:00";
    // The stamps and the run's context are separate fields, so both are changed to describe the
    // same mismatch.
    s.Run.configurationHeld = false;
    int ticks = 0;
    const MonitorMenuState state = evaluateMonitorMenus(s, ticks);
    EXPECT_FALSE(state.process.JvXPB5Enabled);
    EXPECT_FALSE(state.process.Enable_MEEnabled);
    EXPECT_FALSE(state.configuration.JvLED5On);
    EXPECT_TRUE(state.configuration.JvLED6On);
    EXPECT_TRUE(state.configuration.Write_IOEnabled);
    EXPECT_FALSE(state.configuration.Write_SSEnabled);
    EXPECT_FALSE(state.configuration.ControllerConfigured);

    // The same during an upload or a process: no upload offered.
    s.UploadConfigStep = 2;
    EXPECT_FALSE(monitorConfiguration(s).Write_IOEnabled);
    // Back to -1, so that the running process alone can withhold the upload in the next check.
    s.UploadConfigStep = -1;
    s.ProcessRunning = true;
    EXPECT_FALSE(monitorConfiguration(s).Write_IOEnabled);
}

// The process buttons show the run's verdict, START's caption with them.
struct ProcessCase
{
    const char* name;
    // Applied to a fresh readyMonitor(), so a row states only its differences and no row affects
    // another.
    std::function<void(MonitorSnapshot&)> change;
    bool start, reset, stop;
    const char* startCaption = "START";
};

TEST(MonitorMenuRules, ProcessButtonsFollowTheirRows)
{
    const ProcessCase cases[] = {
        {"stopped, ready to start", [](MonitorSnapshot&) {}, true, true, false},
        {"stopped while a reset runs", [](MonitorSnapshot& s) { s.Run.phase = RunPhase::Resetting; }, false,
         false, false},
        {"stopped in a run that can resume",
         [](MonitorSnapshot& s) {
             // The run counts as running and stopped at once: start is enabled under the caption
             // RESUME while stop stays disabled.
             s.Run.phase = RunPhase::Stopped;
             s.ProcessRunning = s.Run.processRunning = s.Run.processStopped = true;
             s.Run.stateText = "Source/Sensor Malfunctioning";
         },
         true, true, false, "RESUME"},
        {"depositing",
         [](MonitorSnapshot& s) {
             s.Run.phase = RunPhase::Depositing;
             s.ProcessRunning = s.Run.processRunning = true;
             s.Run.stateText = "Deposit";
         },
         false, false, true},
        {"link going down",
         [](MonitorSnapshot& s) {
             s.LinkUp = s.Run.linkUp = false;
             s.Run.configurationHeld = false;
         },
         false, false, false},
    };
    for (const ProcessCase& c : cases) {
        MonitorSnapshot s = readyMonitor();
        c.change(s);
        int ticks = 0;
        const MonitorMenuState state = evaluateMonitorMenus(s, ticks);
        EXPECT_EQ(state.process.JvXPB5Enabled, c.start) << c.name;
        EXPECT_EQ(state.process.Enable_MEEnabled, c.start) << c.name;
        EXPECT_EQ(state.process.JvXPB6Enabled, c.reset) << c.name;
        EXPECT_EQ(state.process.JvXPB7Enabled, c.stop) << c.name;
        EXPECT_EQ(state.process.JvXPB5Caption, c.startCaption) << c.name;
    }
}

TEST(MonitorMenuRules, LinkDownUnlocksTheTables)
{
    MonitorSnapshot s = readyMonitor();
    s.LinkUp = false;
    int ticks = 0;
    const MonitorMenuState state = evaluateMonitorMenus(s, ticks);
    // Neither lamp is on with the link down, although the stamps still agree; a mismatch with the
    // link up lights JvLED6 instead.
    EXPECT_FALSE(state.configuration.JvLED5On);
    EXPECT_FALSE(state.configuration.JvLED6On);
    EXPECT_FALSE(state.configuration.ControllerConfigured);
    EXPECT_FALSE(state.configuration.Write_IOEnabled);
    EXPECT_TRUE(state.configuration.UnlockTableButtonsEnabled);
    EXPECT_TRUE(state.configuration.SaveMachineConfigEnabled);
    EXPECT_FALSE(state.panels.Run_ModeEnabled);
    EXPECT_TRUE(state.panels.ConnectButtonEnabled); // local link, connect timer idle
    EXPECT_FALSE(state.panels.DisconnectButtonEnabled);
}

TEST(MonitorMenuRules, SimulationResetTicksWrapAfterTwentySixTicks)
{
    MonitorSnapshot s = readyMonitor();
    s.LinkUp = false;
    int ticks = 0;
    // Calls 1 to 26 leave the count at 1 to 26, and the 27th, after the loop, puts it back to 0.
    for (int i = 1; i <= 26; ++i) {
        evaluateMonitorMenus(s, ticks);
        ASSERT_EQ(ticks, i);
    }
    evaluateMonitorMenus(s, ticks);
    EXPECT_EQ(ticks, 0);

    // Out of simulation mode the caption returns to it after 26 ticks, and the count restarts.
    s.Run_ModeCaption = "VCX-20 Hardware Mode";
    s.Sim1Active = s.Sim1Visible = true;
    MonitorMenuState state;
    // The count starts at 0 again. Calls 1 to 25 leave the caption without a value, meaning no
    // change is asked for; the 26th supplies the caption and clears the count in the same call,
    // one call sooner than in the first half.
    for (int i = 1; i <= 25; ++i) {
        state = evaluateMonitorMenus(s, ticks);
        ASSERT_FALSE(state.panels.Run_ModeCaption.has_value()) << i;
    }
    state = evaluateMonitorMenus(s, ticks);
    EXPECT_EQ(state.panels.Run_ModeCaption, "VCX-20 Simulation Mode");
    EXPECT_TRUE(state.panels.stopSim1);
    EXPECT_TRUE(state.panels.hideSim1Sim2);
    EXPECT_FALSE(state.panels.Panel194Enabled); // Sim1 is hidden from then on
    EXPECT_EQ(ticks, 0);

    // The link up resets the count.
    ticks = 12;
    // The count stands at 12, far from its wrap, so a 0 afterwards can only come from the link.
    s.LinkUp = true;
    evaluateMonitorMenus(s, ticks);
    EXPECT_EQ(ticks, 0);
}

TEST(MonitorMenuRules, MaterialButtonsFollowTheSelectedEntry)
{
    struct Case
    {
        int index;
        bool ticked;
        const char* entry;
        bool create, open, save, remove;
    };
    // With an entry selected, an unticked one allows create and a ticked one allows open. Save
    // also needs the entry's text to equal the edit's, and remove needs both the tick and the
    // equal text. For example, ticked "SiO2" against "TiO2" can be opened but neither saved nor
    // removed. Index -1 means no selection and disables all four.
    const Case cases[] = {
        {-1, false, "", false, false, false, false},   {0, true, "TiO2", false, true, true, true},
        {0, true, "SiO2", false, true, false, false},  {1, false, "TiO2", true, false, true, false},
        {1, false, "SiO2", true, false, false, false},
    };
    for (const Case& c : cases) {
        MonitorSnapshot s = readyMonitor();
        s.JvEdit25Text = "TiO2";
        s.JvCheckLB1ItemIndex = c.index;
        s.JvCheckLB1SelectedChecked = c.ticked;
        s.JvCheckLB1SelectedText = c.entry;
        int ticks = 0;
        const MonitorPanels p = evaluateMonitorMenus(s, ticks).panels;
        EXPECT_EQ(p.JvXPB1Enabled, c.create) << c.index << c.entry;
        EXPECT_EQ(p.JvXPB2Enabled, c.open) << c.index << c.entry;
        EXPECT_EQ(p.JvXPB3Enabled, c.save) << c.index << c.entry;
        EXPECT_EQ(p.JvXPB4Enabled, c.remove) << c.index << c.entry;
        // The notes need a ticked entry that also matches the edit, which only the {0, true,
        // "TiO2"} row provides.
        EXPECT_EQ(p.Save_Mat_NotesEnabled, c.open && c.save) << c.index << c.entry;
    }
}

} // namespace
