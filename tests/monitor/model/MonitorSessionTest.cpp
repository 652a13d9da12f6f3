// The monitor session without a window: the run's parts over recording clients in virtual time.
#include "monitor/model/MonitorSession.h"

#include "common/DataFolders.h"
#include "common/SourceSensorFile.h"
#include "link/ControllerItems.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/MonitorFakes.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/ProcessCheck.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/model/optical/OpticalSignalFit.h"
#include "support/FakeSerialPort.h"
#include "support/TempFolder.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The controller's server program, not running unless a test says so.
struct NoProcesses : ProcessCheck
{
    bool running = false;
    bool IsProcessRunning(const std::string&) override { return running; }
};

// A session as the app makes it, with nothing attached: no window, no display.
struct SessionRig
{
    // With `cable`, the session has a serial port to the controller.
    explicit SessionRig(bool cable = false) : cable(cable), folders(deriveDataFolders(tmp.path()))
    {
        fs::create_directories(folders.LogDataFolder);
        fs::create_directories(folders.LogEventFolder);
        fs::create_directories(folders.LogFolder);
        session.logging().openAtCreation();
    }

    MonitorSessionLinks links()
    {
        MonitorSessionLinks l;
        l.controller = &controller;
        l.companion = &companion;
        l.remote = &remote;
        l.serialPort = cable ? &serial : nullptr;
        l.watchdogCheck = &network;
        l.connectCheck = &network;
        l.processes = &processes;
        l.runServer.quit = [] {};
        l.runServer.launch = [] { return std::string(); };
        l.runServer.raisePriority = [] { return true; };
        l.controllerAddress = "10.0.0.5";
        return l;
    }

    // The controller linked, configured from the monitor's machine and alive: its heartbeat rises
    // every 300 ms.
    void linkUp()
    {
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        state.MonitorMachine = "M1";
        state.FileLastIOAssignment = state.CtrlLastIOAssignment;
        state.FileLastSourceSensorConfig = state.CtrlLastSourceSensorConfig;
        controller.connectToServer();
        controller.deliverDataChange(0, 24, "Standby");
        session.scheduler().addJob(
            "heartbeat", 300ms, [this] { controller.deliverDataChange(0, 5, std::to_string(++heartbeat)); },
            true);
        clock.advance(session.scheduler(), 2s);
    }

    bool cable = false;
    TempFolder tmp{"session"};
    DataFolders folders;
    MonitorState state;
    VirtualClock clock;
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    FakeHostCheck network;
    NoProcesses processes;
    FakeSerialPort serial;
    MonitorSession session{state, clock, folders, links()};
    long long heartbeat = 100;
};

TEST(MonitorSession, ARunStartsLogsAndStopsWithNoWindowAttached)
{
    SessionRig r;
    r.linkUp();
    ASSERT_TRUE(r.state.LinkLabelOn);
    EXPECT_EQ(r.session.phase(), RunPhase::Idle);
    r.session.setRunNumber("R7");
    r.session.process().RunLayerCount = 2;
    r.state.DataLogMode = 1; // the logs sample while a run is in progress
    r.controller.clearWrites();

    ASSERT_TRUE(r.session.start().allowed);
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_EQ(r.state.CommandStep, int(CommandBlock::Start));
    // START arms the steps to the first layer.
    EXPECT_EQ(r.session.phase(), RunPhase::NextLayer);
    // The run's own log pair, named by the run sheet.
    EXPECT_EQ(r.session.logging().dataLogPath().filename().string(),
              r.session.logging().RunLogTitle + ".dml");
    EXPECT_TRUE(fs::exists(r.session.logging().eventLogPath()));
    // The layer's preparation finds no run sheet material: nothing of it goes to the controller,
    // the run stops with the STOP block.
    r.clock.advance(r.session.scheduler(), 5s);
    EXPECT_FALSE(r.controller.writes().empty());
    EXPECT_TRUE(r.state.ProcessStopped);
    EXPECT_EQ(r.session.phase(), RunPhase::Stopped);

    // The logs' fields come from the session: the run number and the link indicator.
    r.session.logging().waitLogsWritten();
    DataLogReader data(r.session.logging().dataLogPath());
    ASSERT_GE(data.recordCount(), 3u);
    const TDataLogRecord last = data.read(data.recordCount() - 1).record;
    EXPECT_EQ(last.RunNumber, "R7");
    EXPECT_EQ(last.CommLink, 1);
    EventLogReader events(r.session.logging().eventLogPath());
    ASSERT_GE(events.recordCount(), 1u);
    EXPECT_EQ(events.read(events.recordCount() - 1).record.RunNumber, "R7");

    // The phase went from idle through the start to the stop, each change one the table knows.
    const auto& trail = r.session.phaseTrail();
    ASSERT_GE(trail.size(), 3u);
    EXPECT_EQ(trail.front(), RunPhase::Idle);
    EXPECT_EQ(trail.back(), RunPhase::Stopped);
    for (std::size_t i = 1; i < trail.size(); ++i)
        EXPECT_TRUE(runPhaseTransitionAllowed(trail[i - 1], trail[i]))
            << runPhaseName(trail[i - 1]) << " -> " << runPhaseName(trail[i]);
}

TEST(MonitorSession, APhaseChangeTheTableDoesNotKnowIsLoggedAsAFault)
{
    SessionRig r;
    r.linkUp();
    ASSERT_EQ(r.session.phase(), RunPhase::Idle);
    // A deposit with no START before it, written past the phase machine: the session answers the
    // phase it kept until its phase job finds the change, which is no transition of a run either.
    // The fixture's setter moves the kept phase too; the kept one is put back, so it is stale.
    const RunPhaseMachine kept = r.state.Phase;
    setRunFlags(r.state, [](RunFlags& f) { f.ProcessRunning = true; });
    r.state.Phase = kept;
    r.state.Status.DMStateText = "Deposit";
    EXPECT_EQ(r.session.phase(), RunPhase::Idle);
    r.clock.advance(r.session.scheduler(), 200ms);
    EXPECT_EQ(r.session.phase(), RunPhase::Depositing);
    const auto& log = r.state.Messages.lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run phase fault: Idle to Depositing was not followed where it was made."), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run phase fault: Idle to Depositing is no transition of a run."), 1);
}

TEST(MonitorSession, ARefusedCommandChangesNothingAndIsShownByTheAttachedWindow)
{
    SessionRig r;
    r.linkUp();
    r.session.setRunNumber("R7");
    r.session.process().RunLayerCount = 2;

    struct Shown : RunControlDisplay
    {
        std::vector<std::string> messages;
        void showInformation(const std::string& text) override { messages.push_back(text); }
        void showStarting() override {}
        void showFreshRun() override {}
        void showResume(int) override {}
        void showManualTargetItems() override {}
        void clearDataChart() override {}
        void lockRunPages(bool) override {}
        void showStopped(int, bool) override {}
        void disableRunButtons() override {}
        void showIdle() override {}
        void resetOpticalTest() override {}
        void noteResetProblem(const std::string&) override {}
        void showOperatorNote(const std::string&) override {}
    } shown;
    MonitorSessionDisplays displays;
    displays.run = &shown;
    r.session.attach(displays);
    // The controller reports its process stopped, so RESET is offered. RESET runs its sequence:
    // START, a second RESET and STOP are refused meanwhile.
    r.controller.deliverDataChange(0, 24, "Process Stopped");
    r.clock.advance(r.session.scheduler(), 300ms);
    ASSERT_EQ(r.state.RunStateText, "Process Stopped");
    ASSERT_TRUE(r.session.reset().allowed);
    ASSERT_TRUE(r.state.ResetInProgress);
    ASSERT_EQ(r.session.phase(), RunPhase::Resetting);
    const auto dataLog = r.session.logging().dataLogPath();
    EXPECT_FALSE(r.session.start().allowed);
    EXPECT_FALSE(r.state.ProcessRunning);
    EXPECT_EQ(r.session.logging().dataLogPath(), dataLog);
    EXPECT_FALSE(r.session.reset().allowed);
    ASSERT_EQ(shown.messages.size(), 2u);
    EXPECT_EQ(shown.messages[0], "RESET is in progress; wait until it has finished.");
    EXPECT_EQ(shown.messages[1], shown.messages[0]);
    EXPECT_FALSE(r.session.stop().allowed);
    EXPECT_FALSE(r.state.ProcessStopped);
    EXPECT_EQ(shown.messages.size(), 3u);

    // Detached, the session goes on and shows nothing.
    r.session.detach();
    r.clock.advance(r.session.scheduler(), 3s);
    EXPECT_EQ(shown.messages.size(), 3u);
}

TEST(MonitorSession, ItsSerialLinkAndTableSummaryShowOnTheAttachedWindowOnly)
{
    SessionRig r(true);
    struct Shown : TableSummaryBuilder, SerialLinkDisplay
    {
        int summaries = 0;
        std::vector<std::string> errors;
        void makeTableSummary() override { ++summaries; }
        void showSerialError(const std::string& text) override { errors.push_back(text); }
    } shown;
    MonitorSessionDisplays displays;
    displays.tableSummary = &shown;
    displays.serial = &shown;
    r.session.attach(displays);
    r.serial.current.baudRate = 9600; // the settings the link accepts

    // The heartbeat opens the port at its first tick and sees the line signals.
    r.clock.advance(r.session.scheduler(), 700ms);
    EXPECT_TRUE(r.serial.isOpen());
    EXPECT_TRUE(r.state.SerialLinkUp);
    // A pulled cable is reported once on the window.
    r.serial.cable = false;
    r.clock.advance(r.session.scheduler(), 1s);
    ASSERT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.errors[0], SerialLink::kDisconnectedText);
    EXPECT_FALSE(r.state.SerialLinkUp);
    // With the link down the table summary is built once, on the window.
    r.session.summaryTables().press();
    r.clock.advance(r.session.scheduler(), 1s);
    EXPECT_EQ(shown.summaries, 1);

    // Detached, the session's parts go on and show nothing.
    r.session.detach();
    r.serial.cable = true;
    r.clock.advance(r.session.scheduler(), 1s);
    EXPECT_TRUE(r.state.SerialLinkUp);
    r.serial.cable = false;
    r.session.summaryTables().press();
    r.clock.advance(r.session.scheduler(), 2s);
    EXPECT_EQ(shown.errors.size(), 1u);
    EXPECT_EQ(shown.summaries, 1);
    EXPECT_FALSE(r.state.SerialLinkUp);
}

TEST(MonitorSession, ItsLiveStatusAndRemoteCommandsShowOnTheAttachedWindowOnly)
{
    SessionRig r;
    r.linkUp();
    struct Shown : IoIndicatorDisplay, ItemListDisplay, RunMirrorWindow
    {
        std::map<int, bool> outputs;
        int itemRefreshes = 0;
        std::vector<int> flagRows;
        std::vector<RemoteCommand> commandsShown;
        void showIoLed(IoTable table, int n, bool on) override
        {
            if (table == IoTable::Outputs)
                outputs[n] = on;
        }
        void showLastLayer(LastLayerPanel, const std::string&) override {}
        void showItemRows(const std::vector<int>& rows) override { itemRefreshes += rows.empty() ? 0 : 1; }
        void showRemoteStatus(const RemoteRunStatus&) override {}
        void showRemoteCommandRun(RemoteCommand command, const std::string& failure) override
        {
            EXPECT_EQ(failure, "");
            commandsShown.push_back(command);
        }
        void showFlagRow(int row) override { flagRows.push_back(row); }
    } shown;
    MonitorSessionDisplays displays;
    displays.ioIndicators = &shown;
    displays.itemList = &shown;
    displays.runMirror = &shown;
    r.session.attach(displays);

    // An output of the controller lights its LED and renews its row of the item list.
    r.controller.deliverDataChange(0, StatusItem::kFirstOutput, "True");
    r.clock.advance(r.session.scheduler(), 400ms);
    EXPECT_TRUE(shown.outputs[1]);
    EXPECT_GE(shown.itemRefreshes, 1);
    // A remote START, which the run's verdict allows now (a run sheet is loaded), is run by the
    // session and shown on the window; its flag is taken back.
    r.session.process().RunLayerCount = 2;
    r.session.setRunNumber("R7");
    r.companion.connectToServer();
    r.companion.deliverDataChange(1, 0, "1");
    r.clock.advance(r.session.scheduler(), 400ms);
    ASSERT_EQ(shown.commandsShown, std::vector<RemoteCommand>{RemoteCommand::Start});
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_EQ(r.companion.value(1, 0), "0");
    EXPECT_EQ(shown.flagRows, (std::vector<int>{0, 0}));

    // Detached, the jobs go on and show nothing; the session still runs a remote command.
    r.session.detach();
    r.controller.deliverDataChange(0, StatusItem::kFirstOutput, "False");
    r.companion.deliverDataChange(1, 2, "1");
    r.clock.advance(r.session.scheduler(), 400ms);
    EXPECT_TRUE(shown.outputs[1]);
    EXPECT_EQ(shown.commandsShown.size(), 1u);
    EXPECT_EQ(r.companion.value(1, 2), "0");

    // The optical monitor's options set the session's fit.
    r.session.opticalOptions().SpinE2Change(4.0);
    EXPECT_EQ(r.session.opticalJobs().fit().settings().extrapolationFactor, 4.0);
}

TEST(MonitorSession, ItAloneKeepsTheConfiguredFlagByTheControllersStamps)
{
    SessionRig r;
    MonitorState& s = r.state;
    const auto look = [&r] { r.clock.advance(r.session.scheduler(), 200ms); };
    look();
    EXPECT_FALSE(s.ControllerConfigured);
    // Linked, with both of the controller's stamps equal to the file's.
    s.LinkUp = true;
    s.CtrlLastIOAssignment = s.FileLastIOAssignment = "io-1";
    s.CtrlLastSourceSensorConfig = s.FileLastSourceSensorConfig = "ss-1";
    look();
    EXPECT_TRUE(s.ControllerConfigured);
    // A file saved anew, then uploaded; the link lost.
    s.FileLastSourceSensorConfig = "ss-2";
    look();
    EXPECT_FALSE(s.ControllerConfigured);
    s.CtrlLastSourceSensorConfig = "ss-2";
    look();
    EXPECT_TRUE(s.ControllerConfigured);
    s.LinkUp = false;
    look();
    EXPECT_FALSE(s.ControllerConfigured);
}

// Disconnect holds until the operator connects again: a heartbeat that arrived just before the
// click, not yet decoded, neither restarts the link watchdog nor reopens the controller's client.
TEST(MonitorSession, DisconnectHoldsUntilTheOperatorConnectsAgain)
{
    SessionRig r;
    struct GrantingHost : ConnectionHost
    {
        void showWarning(const std::string&) override {}
        void showError(const std::string&) override {}
        bool askUserAccess(const std::string&, const std::string&) override { return true; }
        void loadDefaultMachine() override {}
        void MapManualPanelInputs() override {}
        void showStatusText(const std::string&) override {}
        void showDisconnected() override {}
        void connectionLogChanged() override {}
    } host;
    MonitorSessionDisplays displays;
    displays.connection = &host;
    r.session.attach(displays);
    r.processes.running = true;
    r.linkUp();
    ASSERT_TRUE(r.state.LinkLabelOn);
    r.state.MsgLog.push_back("Connected: 15.12.2026 14:50:00");

    r.controller.deliverDataChange(0, 5, std::to_string(++r.heartbeat));
    r.session.connection().ConnectionClick();
    ASSERT_FALSE(r.state.LinkLabelOn);
    r.clock.advance(r.session.scheduler(), 10s);
    EXPECT_FALSE(r.controller.isActive());
    EXPECT_FALSE(r.state.LinkLabelOn);
    EXPECT_FALSE(r.state.LinkUp);
    EXPECT_TRUE(r.state.MsgLog.back().starts_with("Disconnected: ")) << r.state.MsgLog.back();

    // Connect brings it back.
    r.session.connection().ConnectionClick();
    r.clock.advance(r.session.scheduler(), 3s);
    EXPECT_TRUE(r.state.LinkLabelOn);
    EXPECT_TRUE(r.state.MsgLog.back().starts_with("Connected: ")) << r.state.MsgLog.back();
    r.session.detach();
}

// Connect takes the alarm output from the machine's I/O assignment: the last output assigned
// "Alarm". While that output is on, the run's verdict refuses START, STOP and RESET.
TEST(MonitorSession, ConnectTakesTheAlarmOutputAndTheAlarmRefusesTheRunButtons)
{
    SessionRig r;
    std::vector<TSourceSensorRecord> records(kSourceSensorRecordCount);
    records[2].OutputFunction = "Alarm";
    records[6].OutputFunction = "Alarm";
    records[9].OutputFunction = "Deposit";
    fs::create_directories(r.folders.DMMC_FilesFolder);
    writeSourceSensorFile(fs::path(r.folders.DMMC_FilesFolder) / "M1.ssf", records);
    r.state.MonitorMachine = "M1";
    r.processes.running = true;
    r.session.connection().ConnectionClick();
    EXPECT_EQ(r.state.AlarmOutput, 7);

    r.linkUp();
    const std::string alarm = "The controller's alarm is set; press Reset Alarm first.";
    const auto output = [&r](int n, const char* value) {
        r.controller.deliverDataChange(0, StatusItem::kFirstOutput + n - 1, value);
        r.clock.advance(r.session.scheduler(), 500ms);
    };
    const auto refusal = [&r](OperatorCommand c) { return r.session.allowed(c).refusal; };
    // Output 3 also reads "Alarm", but the alarm output is the last one.
    output(3, "True");
    EXPECT_NE(refusal(OperatorCommand::Start), alarm);
    output(7, "True");
    EXPECT_EQ(refusal(OperatorCommand::Start), alarm);
    EXPECT_EQ(refusal(OperatorCommand::Reset), alarm);
    EXPECT_FALSE(r.session.runButtons().startEnabled);
    // A depositing layer: STOP too waits for the alarm's reset.
    setRunFlags(r.state, [](RunFlags& f) { f.ProcessRunning = true; });
    r.controller.deliverDataChange(0, 24, "Deposit");
    output(7, "True");
    EXPECT_EQ(refusal(OperatorCommand::Stop), alarm);
    EXPECT_FALSE(r.session.runButtons().stopEnabled);
    output(7, "False");
    EXPECT_TRUE(r.session.allowed(OperatorCommand::Stop).allowed) << refusal(OperatorCommand::Stop);
    EXPECT_TRUE(r.session.runButtons().stopEnabled);

    // A machine without an alarm output leaves none from the machine before.
    SessionRig plain;
    records[2].OutputFunction = records[6].OutputFunction = "";
    fs::create_directories(plain.folders.DMMC_FilesFolder);
    writeSourceSensorFile(fs::path(plain.folders.DMMC_FilesFolder) / "M1.ssf", records);
    plain.state.MonitorMachine = "M1";
    plain.state.AlarmOutput = 7;
    plain.processes.running = true;
    plain.session.connection().ConnectionClick();
    EXPECT_EQ(plain.state.AlarmOutput, 0);
}

} // namespace

// Another run sheet and a RESET both leave the idle monitor showing no source of the last layer.
TEST(MonitorSession, AnotherRunSheetOrAResetPutsTheSourcePanelsBackAsBeforeAnyLayer)
{
    const std::pair<const char*, std::function<void(SessionRig&)>> ways[] = {
        {"another run sheet", [](SessionRig& r) { r.session.runSheetChanged(); }},
        {"RESET",
         [](SessionRig& r) {
             r.linkUp();
             r.session.process().RunLayerCount = 2;
             r.controller.deliverDataChange(0, 24, "Process Stopped");
             r.clock.advance(r.session.scheduler(), 300ms);
             const CommandVerdict verdict = r.session.reset();
             ASSERT_TRUE(verdict.allowed) << verdict.refusal;
         }},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        SessionRig r;
        struct Panels : LayerPanelDisplay
        {
            std::map<std::string, std::string> text;
            std::map<std::string, bool> active;
            std::map<int, std::string> titles;
            void showText(const std::string& control, const std::string& t) override { text[control] = t; }
            void showHeading(const std::string& control, const std::string& t, bool on) override
            {
                text[control] = t;
                active[control] = on;
            }
            void updateSelector(const std::string&, const Selector&) override {}
            void setEnabled(const std::string&, bool) override {}
            void showGasFlow(const std::string&, bool) override {}
            void showRateChartTitle(int chart, const std::string& title) override { titles[chart] = title; }
            void showCurrentLayer(int) override {}
        } panels;
        MonitorSessionDisplays displays;
        displays.layerPanels = &panels;
        r.session.attach(displays);
        // A co-deposited layer on sources 2 and 4 laid out, as at the end of its upload.
        LayerParameters& set = r.state.LayerParameterSet;
        set.Group3[8] = "1";
        set.Group3[19] = "2";
        set.Group4[6] = "4";
        set.Group5[6] = "0";
        r.state.ScreenItemsTick = 0;
        r.session.scheduler().start(job::kLayerPanelRefresh);
        r.clock.advance(r.session.scheduler(), 100ms);
        ASSERT_EQ(panels.text["Source_Y"], "Source 4");
        panels.text["Rate_X"] = "12.3";

        act(r);
        for (const char* axis : {"X", "Y", "Z"}) {
            SCOPED_TRACE(axis);
            EXPECT_EQ(panels.text["Source_" + std::string(axis)], "Source " + std::string(axis));
            EXPECT_FALSE(panels.active["Source_" + std::string(axis)]);
            EXPECT_EQ(panels.text["Rate_" + std::string(axis)], " ");
        }
        EXPECT_EQ(panels.titles[7], "Source Y Rate (\u00C5/sec)");
        EXPECT_EQ(r.state.Panels.text("Rate_X"), " ");
    }
}

TEST(MonitorSession, RemoteStartAndResetLockAndFreeTheOMTestPageWithoutAWindow)
{
    SessionRig r;
    r.linkUp();
    r.state.Status.SimulationMode = true; // the controller's simulation mode
    r.session.process().RunLayerCount = 2;
    r.session.setRunNumber("R7");
    r.companion.connectToServer();
    ASSERT_TRUE(r.session.omTest().panel().exportEnabled);

    // A remote START: the production run fills the error-analysis rows, so the test's page locks.
    r.companion.deliverDataChange(1, 0, "1");
    r.clock.advance(r.session.scheduler(), 400ms);
    ASSERT_TRUE(r.state.ProcessRunning);
    EXPECT_FALSE(r.session.omTest().panel().exportEnabled);
    EXPECT_FALSE(r.session.omTest().panel().start);
    EXPECT_FALSE(r.session.omTest().panel().cellEditing);

    // The run stops (its layer has no material) and the controller reports its process stopped;
    // a remote RESET frees the page again.
    r.clock.advance(r.session.scheduler(), 5s);
    ASSERT_TRUE(r.state.ProcessStopped);
    r.controller.deliverDataChange(0, 24, "Process Stopped");
    r.clock.advance(r.session.scheduler(), 300ms);
    ASSERT_TRUE(r.session.allowed(OperatorCommand::Reset).allowed);
    r.companion.deliverDataChange(1, 1, "1");
    r.clock.advance(r.session.scheduler(), 400ms);
    EXPECT_EQ(r.companion.value(1, 1), "0");
    EXPECT_TRUE(r.session.omTest().panel().exportEnabled);
    EXPECT_TRUE(r.session.omTest().panel().start);
}
