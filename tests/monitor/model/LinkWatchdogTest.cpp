#include "MonitorFakes.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The monitor's link jobs over a recording controller client, driven in virtual time. The
// controller is connected with all its groups, the serial link is up and one heartbeat has
// arrived, so the watchdog runs.
struct Link : MonitorRig
{
    Link()
    {
        state.SerialLinkUp = true;
        controller.connectToServer();
        heartbeat(100);
        run(200ms); // the decoding's first tick starts the watchdog
    }
    void heartbeat(long long count) { controller.deliverDataChange(0, 5, std::to_string(count)); }
    void run(std::chrono::milliseconds span) { clock.advance(scheduler, span); }
    // Runs whole watchdog ticks.
    void ticks(int n) { run(500ms * n); }
    const std::string& lastLine() const { return state.MsgLog.back(); }

};

TEST(LinkWatchdog, AFrozenHeartbeatDropsTheLinkAfterEightTicks)
{
    Link link;
    ASSERT_TRUE(link.scheduler.isEnabled("LinkWatchdog"));
    link.ticks(1);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_TRUE(link.linkDisplay.linkShownUp);
    link.ticks(6);
    EXPECT_TRUE(link.state.LinkUp);
    link.ticks(1);
    EXPECT_FALSE(link.state.LinkUp);
    EXPECT_TRUE(link.linkDisplay.timeOut);
    EXPECT_TRUE(link.lastLine().starts_with("Disconnected - VCX-20 NOT Responding: 100  900  "))
        << link.lastLine();

    // It stays down while the counter stands still, and comes back when it moves.
    const auto lines = link.state.MsgLog.size();
    link.ticks(10);
    EXPECT_FALSE(link.state.LinkUp);
    EXPECT_EQ(link.state.MsgLog.size(), lines);
    link.heartbeat(101);
    link.ticks(1);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_TRUE(link.lastLine().starts_with("Connected: "));
}

TEST(LinkWatchdog, ARisingHeartbeatKeepsTheLinkAndTheSequencerPausesTheChecks)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.ticks(30);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_EQ(link.state.MsgLog.size(), 1u);
    EXPECT_EQ(link.network.echoes, 30);

    link.state.SequencerBusy = true;
    link.network.answer = false;
    link.ticks(10);
    EXPECT_EQ(link.network.echoes, 30);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_EQ(link.state.WatchdogTicks, 0);
}

// A controller client that fails to connect, or loses its connection, is shown and logged once
// with the cause and retried on the watchdog's ticks; "Connected" comes only with the link up.
TEST(LinkWatchdog, AClientFailureIsLoggedOnceWithItsCauseAndRetried)
{
    MonitorRig rig;
    rig.state.SerialLinkUp = true;
    int failures = 0;
    const auto handler = rig.controller.onFailure;
    rig.controller.onFailure = [&](const std::string& cause) {
        ++failures;
        handler(cause);
    };
    rig.controller.setRefusal("the server refused the connection");
    rig.controller.connectToServer();
    rig.clock.advance(rig.scheduler, 2500ms);
    EXPECT_EQ(failures, 6); // the first attempt and one on each of five watchdog ticks
    ASSERT_EQ(rig.state.MsgLog.size(), 1u);
    EXPECT_TRUE(rig.state.MsgLog[0].starts_with("Disconnected - the server refused the connection: "))
        << rig.state.MsgLog[0];
    EXPECT_EQ(rig.linkDisplay.problems,
              std::vector<std::string>{"The link to the controller failed: the server refused the connection."});
    EXPECT_FALSE(rig.state.LinkUp);

    // The server answers: the retry connects, the heartbeat brings the link up.
    rig.controller.setRefusal("");
    long long count = 100;
    rig.scheduler.addJob(
        "heartbeat", 300ms,
        [&] {
            if (rig.controller.isConnected())
                rig.controller.deliverDataChange(0, 5, std::to_string(++count));
        },
        true);
    rig.clock.advance(rig.scheduler, 2s);
    ASSERT_TRUE(rig.state.LinkUp);
    ASSERT_EQ(rig.state.MsgLog.size(), 2u);
    EXPECT_TRUE(rig.state.MsgLog[1].starts_with("Connected: "));
    EXPECT_EQ(rig.state.LinkFailure, "");

    // The server closes the connection while its probe is gone too: the log names the closing.
    rig.network.answer = false;
    rig.controller.failConnection("the server closed the connection");
    rig.clock.advance(rig.scheduler, 1500ms);
    ASSERT_EQ(rig.state.MsgLog.size(), 3u);
    EXPECT_TRUE(rig.state.MsgLog[2].starts_with("Disconnected - the server closed the connection: "))
        << rig.state.MsgLog[2];
    EXPECT_TRUE(rig.linkDisplay.timeOut);
    rig.network.answer = true;
    rig.clock.advance(rig.scheduler, 2s);
    EXPECT_TRUE(rig.state.LinkUp);
    EXPECT_EQ(rig.state.MsgLog.size(), 4u);
}

// A server that sends frames the client cannot take is tried again after pauses that double up to
// 30 s, not on every tick; once the link has been up the pauses start over.
TEST(LinkWatchdog, AFaultyServerIsRetriedAfterGrowingPauses)
{
    for (const std::string& cause :
         {std::string(linkfailure::kGarbled),
          std::string(linkfailure::kStalledFrame) + ": only 524292 of its 1048580 bytes came within 5 s"}) {
        SCOPED_TRACE(cause);
        MonitorRig rig;
        rig.state.SerialLinkUp = true;
        std::vector<std::chrono::milliseconds> attempts;
        const auto handler = rig.controller.onFailure;
        rig.controller.onFailure = [&](const std::string& c) {
            attempts.push_back(rig.clock.now());
            handler(c);
        };
        rig.controller.setRefusal(cause);
        rig.controller.connectToServer();
        rig.clock.advance(rig.scheduler, 130s);
        const std::vector<std::chrono::milliseconds> pauses = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
        ASSERT_GE(attempts.size(), pauses.size() + 1);
        for (std::size_t i = 0; i < pauses.size(); ++i) {
            const auto gap = attempts[i + 1] - attempts[i];
            EXPECT_GE(gap, pauses[i]) << i;
            EXPECT_LT(gap, pauses[i] + 500ms) << i; // the next watchdog tick after the pause
        }
        EXPECT_EQ(rig.state.MsgLog.size(), 1u); // logged once per cause

        // The server is sound again: the link comes up at the next attempt.
        rig.controller.setRefusal("");
        long long count = 100;
        rig.scheduler.addJob(
            "heartbeat", 300ms,
            [&] {
                if (rig.controller.isConnected())
                    rig.controller.deliverDataChange(0, 5, std::to_string(++count));
            },
            true);
        rig.clock.advance(rig.scheduler, 32s);
        ASSERT_TRUE(rig.state.LinkUp);
        // A new fault after the link was up waits the first pause only.
        rig.controller.failConnection(cause);
        rig.clock.advance(rig.scheduler, 900ms);
        EXPECT_FALSE(rig.controller.isActive());
        rig.clock.advance(rig.scheduler, 700ms);
        EXPECT_TRUE(rig.controller.isActive());
    }
}

struct CauseCase
{
    const char* line;
    std::function<void(Link&)> fault;
};

TEST(LinkWatchdog, LogsTheCauseOfALossAndKeepsTheRun)
{
    const CauseCase cases[] = {
        {"Disconnected Network Cable: ", [](Link& l) { l.network.answer = false; }},
        {"Disconnected: ", [](Link& l) { l.controller.group(0).disconnectFromServer(); }},
        {"Disconnected RS232 Cable (VCX-31 port): ", [](Link& l) { l.state.SerialLinkUp = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Link link;
        long long count = 100;
        link.scheduler.addJob(
            "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
        link.ticks(2);
        ASSERT_TRUE(link.state.LinkUp);
        setRunFlags(link.state, [](RunFlags& f) { f.ProcessRunning = true; });
        c.fault(link);
        link.ticks(1);
        EXPECT_FALSE(link.state.LinkUp);
        EXPECT_TRUE(link.linkDisplay.timeOut);
        EXPECT_TRUE(link.lastLine().starts_with(c.line)) << link.lastLine();
        EXPECT_TRUE(link.state.ProcessRunning);
        link.ticks(3);
        EXPECT_EQ(link.state.MsgLog.size(), 2u); // one line per loss
    }
}

TEST(LinkWatchdog, ALinkHeldDownByTheSerialPortAloneSaysWhyOnce)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.state.SerialLinkUp = false;
    link.state.SerialLinkProblem = "the serial port /dev/ttyS0 shows none of the modem line signals CTS, DSR, RING, RLSD";
    link.ticks(6);
    EXPECT_FALSE(link.state.LinkUp);
    ASSERT_EQ(link.state.MsgLog.size(), 1u);
    EXPECT_TRUE(link.lastLine().starts_with("Disconnected - " + link.state.SerialLinkProblem + ": "))
        << link.lastLine();
    ASSERT_EQ(link.linkDisplay.problems.size(), 1u);
    EXPECT_NE(link.linkDisplay.problems[0].find(link.state.SerialLinkProblem), std::string::npos);
    EXPECT_NE(link.linkDisplay.problems[0].find("\"Check line status\" to \"No\""), std::string::npos);

    link.state.SerialLinkUp = true;
    link.state.SerialLinkProblem.clear();
    link.ticks(1);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_TRUE(link.lastLine().starts_with("Connected: "));
}

// The state panel follows the link in the watchdog's own step: "Time Out" as the link goes, the
// controller's state again on the tick that shows the link up (not on a later loop tick).
TEST(LinkWatchdog, TheStateShownComesBackWithTheLink)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.controller.deliverDataChange(0, 24, "Deposit");
    link.ticks(2);
    ASSERT_TRUE(link.state.LinkUp);
    setRunFlags(link.state, [](RunFlags& f) { f.ProcessRunning = true; });
    link.network.answer = false;
    link.ticks(1);
    ASSERT_FALSE(link.state.LinkUp);
    EXPECT_EQ(link.state.RunStateText, "Time Out");
    EXPECT_TRUE(link.linkDisplay.timeOut);

    link.network.answer = true;
    for (int tick = 0; tick < 10 && !link.linkDisplay.linkShownUp; ++tick)
        link.run(100ms);
    ASSERT_TRUE(link.linkDisplay.linkShownUp);
    EXPECT_EQ(link.state.RunStateText, "Deposit");
    EXPECT_FALSE(link.linkDisplay.timeOut);
    EXPECT_EQ(link.linkDisplay.stateBack, std::vector<std::string>{"Deposit"});
    // While the link stays up nothing more is shown for its return.
    link.ticks(3);
    EXPECT_EQ(link.linkDisplay.stateBack.size(), 1u);
}

// The log's last line says what the link is: after a failed server start (a line that is no
// connection event) the link's coming up is logged; one line per return, none while it stays up.
TEST(LinkWatchdog, TheLinksReturnAfterAFailedServerStartIsLogged)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.state.MsgLog.push_back("Server start failed: permission denied 15.12.2026 08:00:00");
    link.ticks(3);
    ASSERT_TRUE(link.state.LinkUp);
    ASSERT_EQ(link.state.MsgLog.size(), 2u);
    EXPECT_TRUE(link.lastLine().starts_with("Connected: ")) << link.lastLine();
}

TEST(LinkWatchdog, ReopensTheControllerClientWhenItsServerReturns)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.ticks(2);
    setRunFlags(link.state, [](RunFlags& f) { f.ProcessRunning = true; });
    link.controller.dropConnection();
    link.network.answer = false;
    link.ticks(2);
    EXPECT_FALSE(link.controller.isActive());
    EXPECT_FALSE(link.state.LinkUp);
    link.network.answer = true;
    link.ticks(3);
    EXPECT_TRUE(link.state.LinkUp);
    EXPECT_TRUE(link.controller.group(0).isConnected());
    EXPECT_FALSE(link.controller.group(3).isConnected()); // left to the group switching
    EXPECT_TRUE(link.lastLine().starts_with("Connected: "));
    EXPECT_TRUE(link.state.ProcessRunning);
}

TEST(LinkWatchdog, MirrorsTheManualPanelIntoSelectManualOncePerChange)
{
    Link link;
    link.state.ControllerConfigured = true; // the process groups, group 6 among them, are connected
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    link.ticks(10);
    EXPECT_EQ(link.controller.writes(), (std::vector<RecordingOpcClient::Write>{{6, 0, "0"}}));
    link.state.CrystalManualMode = true;
    link.ticks(10);
    EXPECT_EQ(link.controller.writes(), (std::vector<RecordingOpcClient::Write>{{6, 0, "0"}, {6, 0, "1"}}));
}

TEST(GroupSwitching, ConnectsOneGroupSetAtATime)
{
    Link link;
    long long count = 100;
    link.scheduler.addJob(
        "heartbeat", 300ms, [&] { link.heartbeat(++count); }, true);
    auto connected = [&](int g) { return link.controller.group(g).isConnected(); };

    link.ticks(2);
    for (int g : {3, 4, 5, 6})
        EXPECT_FALSE(connected(g)) << g;
    EXPECT_TRUE(connected(1) && connected(2));
    EXPECT_TRUE(link.state.ConfigGroupsLatch);

    link.state.CtrlLastIOAssignment = link.state.FileLastIOAssignment = "io";
    link.state.CtrlLastSourceSensorConfig = link.state.FileLastSourceSensorConfig = "ss";
    link.state.ControllerConfigured = true;
    link.ticks(1);
    EXPECT_FALSE(connected(1) || connected(2));
    for (int g : {3, 4, 5, 6})
        EXPECT_TRUE(connected(g)) << g;
    // Connected once: a group dropped since is not connected again while the latch holds.
    link.controller.group(4).disconnectFromServer();
    link.ticks(4);
    EXPECT_FALSE(connected(4));
    // RESET clears the latch and holds START until the groups are back; the next tick switches
    // again, and START is free once every group it writes is connected.
    link.state.ProcessGroupsPending = true;
    link.ticks(1);
    EXPECT_TRUE(link.state.ProcessGroupsPending);
    link.state.ProcessGroupsLatch = false;
    link.ticks(1);
    EXPECT_TRUE(connected(4));
    EXPECT_FALSE(link.state.ProcessGroupsPending);

    // A RESET whose restarted server takes the client back only after the switch's tick: the switch
    // is made again once the client is back, and START is free.
    link.controller.setRefusal("Connection refused");
    link.controller.disconnectFromServer();
    link.state.ProcessGroupsLatch = false;
    link.state.ProcessGroupsPending = true;
    link.ticks(2);
    EXPECT_FALSE(connected(3));
    link.controller.setRefusal("");
    link.controller.connectWithoutGroups();
    link.controller.group(0).connectToServer();
    link.ticks(2);
    for (int g : {3, 4, 5, 6})
        EXPECT_TRUE(connected(g)) << g;
    EXPECT_FALSE(link.state.ProcessGroupsPending);
}

} // namespace
