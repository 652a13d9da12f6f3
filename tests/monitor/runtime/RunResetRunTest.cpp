// RESET against the controller simulator: the reset and System 1 blocks go out, the server quits at
// step 13, a server runs again at step 20 on the same state folder and the link is back at step 34.
#include "common/DataFolders.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SimulatorLauncher.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "SimulatorLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Logs that sample nothing and show nothing.
struct NoSamples : LogSampleSource, LogDisplay
{
    LogInputs logInputs() const override { return {}; }
    std::vector<std::string> remoteItemValues() const override { return {}; }
    void showDataLogCount(std::size_t) override {}
    void showEventLogCount(std::size_t) override {}
    void refreshChartDateTitle() override {}
    void appendRemoteChartPoint(const RemoteChartPoint&) override {}
    void showChartDataSize(const std::string&) override {}
};

// Collects reset problems and operator notes in one list and drops the rest, so the single
// comparison at the end of the test also catches a note that nobody expected.
struct IdleDisplay : RunControlDisplay
{
    std::vector<std::string> notes;
    void showInformation(const std::string&) override {}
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
    void noteResetProblem(const std::string& line) override { notes.push_back(line); }
    void showOperatorNote(const std::string& line) override { notes.push_back(line); }
};

} // namespace

TEST(RunResetRun, ResetRestartsTheSimulatorOnItsStateFolderAndReconnects)
{
    TempFolder stateFolder("resetrun");
    TempFolder logs("resetlogs");
    const QString socket = uniqueSocketName("resetrun");
    // Both servers get the same arguments. The shared socket name lets the client find the second
    // one, and the shared state folder lets it carry on from what the first one left.
    const QStringList arguments{
        "--socket",     socket, "--state-dir",    QString::fromStdString(stateFolder.path().string()),
        "--probe-port", "0",    "--heartbeat-ms", "100"};
    auto sim = std::make_unique<SimulatorProcess>(arguments);
    ASSERT_TRUE(sim->start());
    // Filled by the launch callback but owned by the test, so the new server outlives the
    // callback. Declared before the link and RunControl, it is also destroyed after them.
    std::unique_ptr<SimulatorProcess> restarted;

    SimulatorLink link(socket, sim->reported("probe-port"));
    WallClock& clock = link.clock;
    TimerScheduler& scheduler = link.scheduler;
    SocketOpcClient& controller = link.controller;
    MonitorState& state = link.state;
    MonitorJobs& jobs = link.jobs;
    state.ControllerConfigured = true;
    state.RunStateText = "Standby";
    state.RunNumber = "R1";
    state.RunSheetName = "RS";
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer(state, scheduler, jobs.clients(), sequencerDisplay);
    const DataFolders folders = deriveDataFolders(logs.path());
    // The log folders have to exist before the logs are opened below.
    std::filesystem::create_directories(folders.LogDataFolder);
    std::filesystem::create_directories(folders.LogEventFolder);
    NoSamples samples;
    // One object serves as sample source and as display, hence the argument given twice.
    DataLogging logging(state, scheduler, clock, folders, samples, samples);
    logging.openAtCreation();
    IdleDisplay display;
    std::vector<int> quitSteps, launchSteps;
    // RunControl reaches the server through these callbacks alone. They capture locals of the test
    // by reference, so those locals must stay declared ahead of run.
    RunServerControl server;
    server.quit = [&] {
        // Keeps the step at which the call came, so that the order of the sequence can be checked
        // after it has finished.
        quitSteps.push_back(state.ResetStep);
        quitLinkServer(socket.toStdString());
    };
    // An empty string reports success, any other text is the reason for the failure.
    server.launch = [&]() -> std::string {
        launchSteps.push_back(state.ResetStep);
        // The first process object goes before the second one starts, as both use the same socket
        // name and state folder.
        sim.reset();
        restarted = std::make_unique<SimulatorProcess>(arguments);
        return restarted->start() ? std::string() : std::string("not started");
    };
    // Refuses on purpose, to bring about the note that is expected at the end.
    server.raisePriority = [] { return false; };
    RunControl run(state, scheduler, clock, sequencer, logging, controller, server, display,
                   [] { return 3; });

    controller.connectToServer();
    // RESET sends command blocks to the controller, so the test starts it only with the link up
    // and group 6 connected.
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp && controller.group(6).isConnected(); }, 8000));

    run.reset();
    run.reset(); // a second call during the sequence changes nothing
    // The two calls follow each other without the event loop running in between, so the sequence
    // still stands at its first step. From here on the timer carries it forward during the waits.
    EXPECT_EQ(state.ResetStep, 1);
    ASSERT_TRUE(waitUntil([&] { return !state.ResetInProgress; }, 10000));
    // Both blocks went out whole before the server was stopped.
    ASSERT_TRUE(sequencer.lastOutcome());
    // lastOutcome holds the block that finished last. System1 here means that it came after the
    // reset block; the ok flag below speaks for System1 only.
    EXPECT_EQ(sequencer.lastOutcome()->block, CommandBlock::System1);
    EXPECT_TRUE(sequencer.lastOutcome()->ok) << sequencer.lastOutcome()->message;
    // Comparing with a list of one element checks the step and also that the callback ran once, so
    // the second reset() queued no second sequence.
    EXPECT_EQ(quitSteps, std::vector<int>{13});
    EXPECT_EQ(launchSteps, std::vector<int>{20});
    ASSERT_NE(restarted, nullptr);
    EXPECT_TRUE(state.OpcServerLaunched);
    // Waited for on its own, since the end of the reset sequence does not by itself prove that
    // group 0 is connected again.
    ASSERT_TRUE(waitUntil([&] { return controller.group(0).isConnected(); }, 8000));
    EXPECT_EQ(state.ResetStep, 0);
    // The priority refusal is noted once.
    EXPECT_EQ(display.notes, std::vector<std::string>{"The monitor's process priority could not be raised."});
}
