// The monitor's link runtime against the controller simulator, driven by the program's timer:
// connect, decode, lose the controller during a run and get it back.
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/ServerProcessCheck.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string& group0Item(int index)
{
    return opcGroupItems(OpcClientKind::Controller, 0).at(static_cast<std::size_t>(index));
}

bool hasLineStarting(const std::vector<std::string>& log, const std::string& prefix)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(MonitorLink, KeepsTheRunThroughALostControllerAndActsOnOneLayerEnd)
{
    TempFolder stateFolder("monlink");
    const QString socket = uniqueSocketName("monlink");
    auto simulator = [&](const QString& probePort) {
        return std::make_unique<SimulatorProcess>(QStringList{
            "--socket", socket, "--state-dir", QString::fromStdString(stateFolder.path().string()),
            "--probe-port", probePort, "--heartbeat-ms", "100"});
    };
    auto sim = simulator("0");
    ASSERT_TRUE(sim->start());
    const int probePort = sim->reported("probe-port");
    ASSERT_GT(probePort, 0);

    ServerProcessCheck processes(socket.toStdString());
    EXPECT_TRUE(processes.IsProcessRunning("stratavue-sim"));
    EXPECT_TRUE(processes.IsProcessRunning("TEST_MONITOR_RUNTIME")); // other programs by the process list

    WallClock clock;
    TimerScheduler scheduler(clock);
    SchedulerTimer timer(scheduler, clock);
    int nextLayerRuns = 0;
    // Next-layer sequencing stands in as a job that counts its starts and ends at once.
    scheduler.addJob("NextLayer", std::chrono::milliseconds(250), [&] {
        ++nextLayerRuns;
        scheduler.setEnabled("NextLayer", false);
    });

    SocketOpcClient controller(OpcClientKind::Controller);
    SocketOpcClient companion(OpcClientKind::Companion);
    SocketOpcClient remote(OpcClientKind::Remote);
    controller.setLocalSocketName(socket.toStdString());
    companion.setLocalSocketName(uniqueSocketName("nocompanion").toStdString());
    TcpProbeCheck network(static_cast<std::uint16_t>(probePort));
    MonitorState state;
    state.SerialLinkUp = true;
    state.MonitorCalibration.PressureAdj = 11.0;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs(state, scheduler, clock, controller, companion, remote, network, statusDisplay,
                     linkDisplay, "127.0.0.1");

    // Connect: the first heartbeat starts the watchdog, which finds the link up.
    controller.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 8000));
    ASSERT_EQ(SimulatorProcess::controlRun({"set", QString::fromStdString(group0Item(14)), "2047.5"}, socket)
                  .output,
              "ok\n");
    ASSERT_TRUE(waitUntil([&] { return statusDisplay.pressure == "5.000"; }));
    EXPECT_NEAR(state.Status.ChamberPressure, 1e-6, 1e-15);

    // A run in progress, as START leaves it.
    jobs.clients().WriteGroupItem(0, 41, "1");
    setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    ASSERT_TRUE(waitUntil([&] { return state.Items.text(41) == "True"; }));

    sim->stop();
    ASSERT_TRUE(waitUntil([&] { return !state.LinkUp && linkDisplay.timeOut; }, 5000));
    EXPECT_TRUE(hasLineStarting(state.MsgLog, "Disconnected"));
    EXPECT_FALSE(processes.IsProcessRunning("stratavue-sim"));
    waitUntil([] { return false; }, 1200);
    EXPECT_TRUE(state.ProcessRunning);
    EXPECT_FALSE(state.LinkUp);

    // The controller comes back on the same state: the watchdog reopens the client.
    sim = simulator(QString::number(probePort));
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; }, 8000));
    EXPECT_TRUE(state.MsgLog.back().starts_with("Connected: ")) << state.MsgLog.back();
    EXPECT_TRUE(state.ProcessRunning);

    // Count the layer-end deliveries on the way into the cache.
    int layerEndDeliveries = 0;
    DataChangeHandler store = controller.group(0).onDataChange;
    controller.group(0).onDataChange = [&](int index, const std::string& value, ItemQuality q,
                                           ItemClock::time_point stamp) {
        if (index == 44 && value == "True")
            ++layerEndDeliveries;
        store(index, value, q, stamp);
    };
    ASSERT_EQ(
        SimulatorProcess::controlRun({"set", QString::fromStdString(group0Item(44)), "1"}, socket).output,
        "ok\n");
    ASSERT_TRUE(waitUntil([&] { return nextLayerRuns == 1; }));
    // A refresh of the group delivers the same report again.
    controller.group(0).setActive(false);
    waitUntil([] { return false; }, 300);
    controller.group(0).setActive(true);
    ASSERT_TRUE(waitUntil([&] { return layerEndDeliveries >= 2; }));
    waitUntil([] { return false; }, 800);
    EXPECT_EQ(nextLayerRuns, 1);
    EXPECT_EQ(state.NextLayerState, -1);
    EXPECT_EQ(state.RunMode, "Auto");
}

} // namespace
