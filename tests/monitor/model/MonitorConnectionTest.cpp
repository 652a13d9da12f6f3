// Connect and Disconnect and the server-start countdown over a recording client, fake checks and
// a virtual clock.
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/ProcessCheck.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/MonitorFakes.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// Ignores the name asked for and answers with one flag. The launch function of the fixture sets
// that flag, so a started server appears to be running from then on.
struct FakeProcesses : ProcessCheck
{
    bool running = false;
    bool IsProcessRunning(const std::string&) override { return running; }
};

// Takes the place of the window: texts and calls are recorded, and the request for user access is
// answered from grant. With grant false by default, a disconnect is refused until a test allows
// it.
struct RecordingHost : ConnectionHost
{
    std::vector<std::string> warnings, errors, statusTexts;
    bool grant = false;
    int passwordAsks = 0;
    int machineLoads = 0;
    int disconnectedShown = 0;
    // The connection's steps on the window, in order.
    std::vector<std::string> steps;
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    void showError(const std::string& text) override { errors.push_back(text); }
    bool askUserAccess(const std::string&, const std::string&) override
    {
        ++passwordAsks;
        return grant;
    }
    void loadDefaultMachine() override
    {
        ++machineLoads;
        steps.push_back("load machine");
    }
    void MapManualPanelInputs() override { steps.push_back("map manual panel"); }
    void showStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void showDisconnected() override { ++disconnectedShown; }
    void connectionLogChanged() override {}
};

// Builds a connection over fakes, with time moving just when a test advances the clock. Tests set
// the flags, click, advance in steps of the countdown and then look at the clients, the host and
// the jobs that are enabled.
class MonitorConnectionTest : public ::testing::Test
{
protected:
    MonitorConnectionTest()
    {
        scheduler.addJob(MonitorConnection::kCountdownJob, MonitorConnection::kCountdownPeriod,
                         [this] { connection.Timer5Timer(); });
        // The lock works as a one-shot timer: its job switches itself off at its first run, so
        // without this line it would stay enabled.
        scheduler.addJob(MonitorConnection::kConnectLockJob, MonitorConnection::kConnectLockPeriod,
                         [this] { scheduler.setEnabled(MonitorConnection::kConnectLockJob, false); });
        // The watchdog has an empty body because the tests look at whether it is enabled; what it
        // would do to the state is set by hand where needed.
        scheduler.addJob(StatusDecoder::kWatchdogJob, 500ms, [] {});
        clients.setUp();
    }

    // The functions capture the fixture and read its fields when they are called. A test can
    // therefore change installed, launchWorks or outcome after the connection has been built.
    ControllerServer server()
    {
        ControllerServer s;
        s.programName = "stratavue-sim";
        s.installed = [this] { return installed; };
        s.launch = [this]() -> std::string {
            // Counted before the failure check, so a start that fails also counts as a launch. An
            // empty text means success and any other text is the reason for the failure.
            ++launches;
            if (!launchWorks)
                return "the program could not be started";
            processes.running = true;
            return {};
        };
        s.launchOutcome = [this] { return outcome; };
        s.raisePriority = [this] { return priorityAllowed; };
        return s;
    }

    // The monitor's default machine is set.
    static MonitorState withMachine(const std::string& machine)
    {
        // The machine has to be in the state before the members below are built from it, so it is
        // set in a function and not in the constructor's body.
        MonitorState s;
        s.MonitorMachine = machine;
        return s;
    }

    VirtualClock clock;
    TimerScheduler scheduler{clock};
    MonitorState state = withMachine("M1");
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
    FakeHostCheck network;
    FakeProcesses processes;
    RecordingHost host;
    bool installed = true;
    bool launchWorks = true;
    bool priorityAllowed = true;
    int launches = 0;
    ServerLaunchOutcome outcome;
    // Declared last because it is built from the members above, including the server functions
    // that refer to the flags.
    MonitorConnection connection{state,     clients,  scheduler, clock,      network,
                                 processes, server(), host,      "127.0.0.1"};
};

// Takes one obstacle at a time, with whatever is checked earlier in order, and expects one message
// and no start. An unset machine and a dead network give warnings, a missing program gives an
// error.
TEST_F(MonitorConnectionTest, RefusesWithoutMachineNetworkOrServerProgram)
{
    struct Case
    {
        const char* name;
        std::string machine;
        bool answers;
        bool installed;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no default machine", "", true, true, {MonitorConnection::kNoDefaultMachineText}, {}},
        {"no network", "M1", false, true, {MonitorConnection::kNoNetworkText}, {}},
        {"not installed", "M1", true, false, {}, {MonitorConnection::kNotInstalledText}},
    };
    for (const Case& c : cases) {
        // Assigning a new value empties the records while the object stays the one the connection
        // was given.
        host = RecordingHost();
        state.MonitorMachine = c.machine;
        network.answer = c.answers;
        installed = c.installed;
        connection.ConnectionClick();
        EXPECT_EQ(host.warnings, c.warnings) << c.name;
        EXPECT_EQ(host.errors, c.errors) << c.name;
        EXPECT_FALSE(controller.isActive()) << c.name;
        EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kCountdownJob)) << c.name;
        EXPECT_EQ(launches, 0) << c.name;
    }
    // The network check tries three times before it gives up.
    EXPECT_EQ(network.echoes, 3 + 1);
}

// Without any machine configuration the usual steps lead to an empty list: Connect says what to
// make first, and where; a folder with a machine (save leftovers and files with extensions aside)
// gets the usual steps.
TEST_F(MonitorConnectionTest, WithoutAnyMachineConnectNamesWhatToMakeFirst)
{
    TempFolder machines("machines");
    connection.machineFolder = machines.path().string() + "/";
    state.MonitorMachine.clear();
    const struct
    {
        const char* file;
        const char* text;
    } steps[] = {{nullptr, MonitorConnection::kNoMachineYetText},
                 {"notes.txt", MonitorConnection::kNoMachineYetText},
                 {"M1", MonitorConnection::kNoDefaultMachineText}};
    // Files pile up from step to step: the folder is empty, then holds notes.txt, then notes.txt
    // and M1. Just the name without an extension counts as a machine and changes the warning.
    for (const auto& step : steps) {
        if (step.file != nullptr)
            std::ofstream(machines.path() / step.file) << "x";
        host = RecordingHost();
        connection.ConnectionClick();
        EXPECT_EQ(host.warnings, std::vector<std::string>{step.text}) << (step.file ? step.file : "empty");
    }
    // The text has to lead the user through the menus, so the names of the places in it are
    // checked along with the choice of message.
    const std::string text = MonitorConnection::kNoMachineYetText;
    for (const char* place : {"'Open Coating Machine Manager'", "'Materials & Files'",
                              "'Set Default Machine Configuration - Deposition Monitor'", "New > Run Sheet"})
        EXPECT_NE(text.find(place), std::string::npos) << place;
}

TEST_F(MonitorConnectionTest, RunningServerConnectsAtOnceAndLogsARefusedPriorityOnce)
{
    processes.running = true;
    priorityAllowed = false;
    // Enabled beforehand so that the check below proves that connecting switches the watchdog off.
    scheduler.setEnabled(StatusDecoder::kWatchdogJob, true);
    connection.ConnectionClick();
    EXPECT_TRUE(controller.isConnected());
    EXPECT_TRUE(controller.group(0).isConnected());
    // The manual panel is mapped onto the loaded machine's assignment.
    EXPECT_EQ(host.steps, (std::vector<std::string>{"load machine", "map manual panel"}));
    EXPECT_TRUE(scheduler.isEnabled(MonitorConnection::kConnectLockJob));
    EXPECT_FALSE(scheduler.isEnabled(StatusDecoder::kWatchdogJob));
    EXPECT_EQ(launches, 0);
    // "Connected" waits for the link to be up (the watchdog's line), not the client's connection.
    EXPECT_TRUE(state.MsgLog.empty());
    // The client is connected, so this click is a request to disconnect, which the host refuses by
    // default. The link stays, and the message about the priority is not added again.
    connection.ConnectionClick();
    EXPECT_EQ(state.Messages.lines().size(), 1u);
    EXPECT_TRUE(state.MsgLog.empty());
    clock.advance(scheduler, 5000ms);
    EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kConnectLockJob));
}

TEST_F(MonitorConnectionTest, CountdownLaunchesOnTheFirstTickAndConnectsOnTheEighth)
{
    connection.ConnectionClick();
    ASSERT_TRUE(scheduler.isEnabled(MonitorConnection::kCountdownJob));
    clock.advance(scheduler, 500ms);
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(state.WaitingForOpcServer);
    EXPECT_EQ(host.statusTexts.back(), MonitorConnection::kStartingText);
    // A second Connect during the wait only resets the counter.
    connection.ConnectionClick();
    // The launch has marked the server as running, so the wait is staged again by hand from here:
    // client disconnected, load count at zero, server absent.
    EXPECT_EQ(host.machineLoads, 1);
    controller.disconnectFromServer();
    host.machineLoads = 0;
    // A counter other than 0 makes the reset by the next click visible.
    connection.OpcStartWaitTicks = 1;
    processes.running = false;
    connection.ConnectionClick();
    EXPECT_EQ(connection.OpcStartWaitTicks, 0);
    processes.running = true;
    // Setting the counter to 1 puts the countdown just past its launching tick. Six ticks in 3000
    // ms bring it to 7 without a connection, and the next 500 ms give the eighth, which connects.
    // The launch count therefore stays at 1.
    connection.OpcStartWaitTicks = 1;
    clock.advance(scheduler, 3000ms);
    EXPECT_FALSE(controller.isActive());
    clock.advance(scheduler, 500ms);
    EXPECT_TRUE(controller.isConnected());
    EXPECT_EQ(host.machineLoads, 1);
    EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kCountdownJob));
    EXPECT_FALSE(state.WaitingForOpcServer);
    EXPECT_EQ(host.statusTexts.back(), "");
    EXPECT_EQ(launches, 1);
}

TEST_F(MonitorConnectionTest, FailedLaunchLeavesALineAndEndsTheAttempt)
{
    launchWorks = false;
    connection.ConnectionClick();
    // The first tick's failed start ends the countdown.
    clock.advance(scheduler, 500ms);
    EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kCountdownJob));
    EXPECT_FALSE(state.WaitingForOpcServer);
    // Together with the first 500 ms this reaches the time of the eighth tick, where a countdown
    // still running would have tried to connect.
    clock.advance(scheduler, 3500ms);
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(state.MsgLog.size(), 1u);
    // The log line goes on after this text, so its beginning is compared, while the message strip
    // below holds exactly the text.
    EXPECT_TRUE(state.MsgLog[0].starts_with("Server start failed: the program could not be started"))
        << state.MsgLog[0];
    // The message strip has it too.
    EXPECT_EQ(state.Messages.lines(), std::vector<std::string>{"Server start failed: the program could not be started"});
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kCountdownJob));
    EXPECT_EQ(connection.OpcStartWaitTicks, 0);
}

// A program that starts and ends at once (its socket or probe port taken) is reported with its own
// reason as soon as the countdown sees it, which ends the countdown; the reason stays in the status bar.
TEST_F(MonitorConnectionTest, AProgramThatEndsAtOnceIsReportedWithItsReason)
{
    // The launch itself succeeds here, and the failure arrives later through launchOutcome. This
    // is the other way a start can fail, apart from a launch that returns an error text.
    outcome = {ServerLaunchOutcome::Phase::Starting, {}};
    connection.ConnectionClick();
    clock.advance(scheduler, 500ms);
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(state.MsgLog.empty());
    const std::string reason = "the program ended with exit status 3: stratavue-sim: another server uses sv-1";
    // The process is gone and the outcome says Failed, as for a program that has ended; the next
    // tick must notice it without waiting for the eighth.
    processes.running = false;
    outcome = {ServerLaunchOutcome::Phase::Failed, reason};
    clock.advance(scheduler, 500ms);
    ASSERT_EQ(state.MsgLog.size(), 1u);
    EXPECT_TRUE(state.MsgLog[0].starts_with("Server start failed: " + reason + " ")) << state.MsgLog[0];
    EXPECT_EQ(host.statusTexts.back(), "Server start failed: " + reason);
    // Seen to fail, the start ends the countdown at once.
    EXPECT_FALSE(scheduler.isEnabled(MonitorConnection::kCountdownJob));
    EXPECT_FALSE(state.WaitingForOpcServer);
    // By now 4000 ms have passed, the time of the eighth tick. The failure must not be logged
    // twice, and its reason must not be replaced in the status bar.
    clock.advance(scheduler, 3000ms);
    EXPECT_EQ(state.MsgLog.size(), 1u);
    EXPECT_EQ(host.statusTexts.back(), "Server start failed: " + reason);
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(launches, 1);

    // The next Connect starts over: its countdown shows the start again.
    outcome = {};
    connection.ConnectionClick();
    clock.advance(scheduler, 500ms);
    EXPECT_EQ(host.statusTexts.back(), MonitorConnection::kStartingText);
    EXPECT_EQ(launches, 2);
}

TEST_F(MonitorConnectionTest, DisconnectNeedsAUserPair)
{
    processes.running = true;
    connection.ConnectionClick();
    // The link came up: the watchdog's line.
    state.LinkUp = true;
    state.LinkLabelOn = true;
    state.MsgLog.push_back("Connected: 13.12.2026 04:10:00");
    scheduler.setEnabled(StatusDecoder::kWatchdogJob, true);

    connection.ConnectionClick(); // refused
    EXPECT_EQ(host.passwordAsks, 1);
    EXPECT_TRUE(controller.isConnected());
    EXPECT_TRUE(state.LinkUp);

    // The same click now succeeds: access is asked for at each attempt, and granting it closes the
    // client, clears both link flags and stops the watchdog.
    host.grant = true;
    connection.ConnectionClick();
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(state.LinkUp);
    EXPECT_FALSE(state.LinkLabelOn);
    EXPECT_FALSE(scheduler.isEnabled(StatusDecoder::kWatchdogJob));
    EXPECT_EQ(host.disconnectedShown, 1);
    ASSERT_EQ(state.MsgLog.size(), 2u);
    EXPECT_TRUE(state.MsgLog[1].starts_with("Disconnected: "));
}

TEST_F(MonitorConnectionTest, RemoteModeTogglesTheRemoteClientOnly)
{
    state.CommMode = 1;
    // Without a machine a local connect would stop with a warning. Remote mode must get past that
    // check and the network check, hence no warnings and no echoes below.
    state.MonitorMachine.clear();
    connection.ConnectionClick();
    EXPECT_TRUE(remote.isActive());
    EXPECT_FALSE(controller.isActive());
    // The host still refuses access by default, yet this click closes the remote client, so no
    // user pair is needed in this mode.
    connection.ConnectionClick();
    EXPECT_FALSE(remote.isActive());
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(network.echoes, 0);
}

} // namespace
