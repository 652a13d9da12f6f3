// START, STOP and RESET in virtual time over a recording controller.
#include "monitor/model/run/RunControl.h"

#include "monitor/model/JobNames.h"
#include "common/DataFolders.h"
#include "link/ControllerItems.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/MonitorFakes.h"
#include "monitor/model/MonitorState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

struct RecordingRunDisplay : RunControlDisplay
{
    std::vector<std::string> messages;
    std::vector<std::string> calls;

    void showInformation(const std::string& text) override { messages.push_back(text); }
    void showStarting() override { calls.push_back("starting"); }
    void showFreshRun() override { calls.push_back("fresh"); }
    void showResume(int l) override { calls.push_back("resume " + std::to_string(l)); }
    void showManualTargetItems() override { calls.push_back("target items"); }
    void clearDataChart() override { calls.push_back("clear chart"); }
    void lockRunPages(bool locked) override { calls.push_back(locked ? "lock" : "unlock"); }
    void showStopped(int l, bool deposit) override
    {
        calls.push_back("stopped " + std::to_string(l) + (deposit ? " deposit" : ""));
    }
    void disableRunButtons() override { calls.push_back("buttons off"); }
    void showIdle() override { calls.push_back("idle"); }
    void resetOpticalTest() override { calls.push_back("reset om"); }
    void noteResetProblem(const std::string& line) override { messages.push_back(line); }
    void showOperatorNote(const std::string& line) override { notes.push_back(line); }

    std::vector<std::string> notes;
};

struct RunRig : MonitorRig
{
    RunRig() : folders(deriveDataFolders(tmp.path()))
    {
        fs::create_directories(folders.LogDataFolder);
        fs::create_directories(folders.LogEventFolder);
        state.Status.DMStateText = "Standby";
        state.RunStateText = "Standby";
        state.RunNumber = "R1";
        state.RunSheetName = "RS";
        controller.connectToServer();
        logging.openAtCreation();
        scheduler.addJob(job::kNextLayer, 100ms, [this] { ++nextLayerTicks; });
    }

    // The controller holds the computer's configuration and its heartbeat rises, so the link
    // watchdog connects the process groups.
    void linkUp()
    {
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        scheduler.addJob(
            "heartbeat", 300ms, [this] { controller.deliverDataChange(0, 5, std::to_string(++heartbeat)); },
            true);
        clock.advance(scheduler, 2s);
    }

    RunServerControl server()
    {
        RunServerControl s;
        s.quit = [this] { events.push_back("quit " + std::to_string(state.ResetStep)); };
        s.hasExited = [this] { return serverEnded; };
        s.launch = [this] {
            events.push_back("launch " + std::to_string(state.ResetStep));
            return launchProblem;
        };
        s.launchOutcome = [this] { return launchOutcome; };
        s.raisePriority = [this] {
            events.push_back("priority");
            return priorityGranted;
        };
        return s;
    }

    std::vector<fs::path> files(const std::string& folder) const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder tmp{"runcontrol"};
    DataFolders folders;
    NoSamples samples;
    DataLogging logging{state, scheduler, clock, folders, samples, samples};
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer{state, scheduler, jobs.clients(), sequencerDisplay};
    RecordingRunDisplay display;
    std::vector<std::string> events;
    std::string launchProblem;
    bool serverEnded = true;
    ServerLaunchOutcome launchOutcome;
    bool priorityGranted = true;
    int layers = 3;
    int nextLayerTicks = 0;
    long long heartbeat = 100;
    RunControl run{state,     scheduler, clock,
                   sequencer, logging,   controller,
                   server(),  display,   [this] { return layers; }};
};

} // namespace

TEST(RunControl, StartRefusesABlankRunNumberAndTheLinkTimeOutWithoutSideEffects)
{
    struct Case
    {
        std::string run, state;
        bool message;
    };
    for (const Case& c :
         {Case{"", "Standby", true}, Case{"   ", "Standby", true}, Case{"R1", "Time Out", false}}) {
        RunRig r;
        r.state.RunNumber = c.run;
        r.state.RunStateText = c.state;
        const auto dataBefore = r.files(r.folders.LogDataFolder);
        r.run.start();
        EXPECT_EQ(r.display.messages.size(), c.message ? 1u : 0u) << c.run << c.state;
        if (c.message)
            EXPECT_EQ(r.display.messages[0], RunControl::kRunNumberMessage);
        EXPECT_TRUE(r.display.calls.empty());
        EXPECT_FALSE(r.state.ProcessRunning);
        EXPECT_FALSE(r.sequencer.active());
        EXPECT_EQ(r.files(r.folders.LogDataFolder), dataBefore);
    }
}

// The link came back (after RESET the server program reconnects) and the monitor's tick has not yet
// replaced the "Time Out" caption by the controller's state: START goes ahead.
TEST(RunControl, StartRightAfterTheLinkCameBackIsNotRefusedAsATimeOut)
{
    RunRig r;
    r.linkUp();
    r.state.LinkUp = true;
    r.state.RunStateText = "Time Out";
    r.run.start();
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_TRUE(r.display.messages.empty());
}

TEST(RunControl, FreshStartCreatesBothLogsUnderOneStampQueuesTheStartBlockAndArmsTheFirstLayer)
{
    RunRig r;
    r.state.RunNumber = " 7"; // a blank and one digit is a run number
    r.state.StartLayer = 2;
    r.clock.advance(r.scheduler, 999ms); // the stamp is read just before a second turns
    r.run.start();
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_FALSE(r.state.ProcessStopped);
    EXPECT_TRUE(r.state.Layer.StartLayerPending);
    EXPECT_EQ(r.state.Layer.CurrentLayer, 2);
    EXPECT_EQ(r.state.RunMode, "Auto");
    EXPECT_EQ(r.state.NextLayerState, -1);
    // The run's and the layer's clocks both start now.
    EXPECT_EQ(r.state.Layer.ProcessStartTime, r.clock.dateTime());
    EXPECT_EQ(r.state.Layer.LayerStartTime, r.clock.dateTime());
    EXPECT_TRUE(r.scheduler.isEnabled(job::kNextLayer));
    EXPECT_TRUE(r.sequencer.active());
    EXPECT_EQ(r.state.CommandStep, int(CommandBlock::Start));
    EXPECT_EQ(r.display.calls, (std::vector<std::string>{"starting", "fresh", "clear chart", "lock"}));
    // The process and layer clocks start now.
    EXPECT_EQ(r.state.Layer.ProcessStartTime, r.clock.dateTime());
    EXPECT_EQ(r.state.Layer.LayerStartTime, r.clock.dateTime());

    const fs::path data = r.logging.dataLogPath().filename();
    const fs::path events = r.logging.eventLogPath().filename();
    EXPECT_EQ(data, events);
    EXPECT_EQ(data.string(), r.logging.RunLogTitle + ".dml");
    EXPECT_TRUE(data.string().starts_with("RS D-"));
    EXPECT_TRUE(fs::exists(r.logging.dataLogPath()));
    EXPECT_TRUE(fs::exists(r.logging.eventLogPath()));
}

TEST(RunControl, AStartLayerPastTheLastLayerIsRefusedBeforeAnythingIsCreated)
{
    RunRig r;
    r.state.StartLayer = 4;
    const auto dataBefore = r.files(r.folders.LogDataFolder);
    const auto eventsBefore = r.files(r.folders.LogEventFolder);
    r.run.start();
    ASSERT_EQ(r.display.messages.size(), 1u);
    EXPECT_NE(r.display.messages[0].find("layer 3"), std::string::npos) << r.display.messages[0];
    EXPECT_FALSE(r.state.ProcessRunning);
    EXPECT_FALSE(r.sequencer.active());
    EXPECT_TRUE(r.display.calls.empty());
    EXPECT_EQ(r.files(r.folders.LogDataFolder), dataBefore);
    EXPECT_EQ(r.files(r.folders.LogEventFolder), eventsBefore);
}

TEST(RunControl, StartWhileADataFileIsBusyStartsOnTheFirstTickAfterItClearsWithoutNewLogs)
{
    RunRig r;
    r.state.DMFileBusy = true;
    const std::size_t logsBefore = r.files(r.folders.LogDataFolder).size();
    r.run.start();
    const fs::path data = r.logging.dataLogPath();
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_TRUE(r.scheduler.isEnabled(RunControl::kStartRetryJob));
    EXPECT_FALSE(r.scheduler.isEnabled(job::kNextLayer));

    r.clock.advance(r.scheduler, 350ms); // three retries while busy
    EXPECT_FALSE(r.scheduler.isEnabled(job::kNextLayer));
    r.state.DMFileBusy = false;
    r.clock.advance(r.scheduler, 50ms); // the fourth tick finds it clear
    EXPECT_FALSE(r.scheduler.isEnabled(RunControl::kStartRetryJob));
    EXPECT_TRUE(r.scheduler.isEnabled(job::kNextLayer));
    EXPECT_EQ(r.logging.dataLogPath(), data);
    EXPECT_EQ(r.files(r.folders.LogDataFolder).size(), logsBefore + 1);
    EXPECT_EQ(std::count(r.display.calls.begin(), r.display.calls.end(), "fresh"), 1);
}

// A layer stopped at 0.7951 kA and resumed to a confirmed target goes on from the thickness reached:
// the controller gets the reached thickness as the initial and measured thickness, never 0.
TEST(RunControl, StopThenResumeWithAManualTargetSendsItAndKeepsTheTermination)
{
    struct Case
    {
        std::string termination, expected;
    };
    for (const Case& c : {Case{"T&P", "T&P"}, Case{"Auto", "Crystal"}}) {
        RunRig r;
        r.linkUp();
        ASSERT_TRUE(r.controller.group(3).isConnected());
        r.run.start();
        while (r.sequencer.active())
            r.clock.advance(r.scheduler, 25ms);
        r.state.RunStateText = "Deposit";
        r.state.Status.ThicknessMeasured = 0.7951;
        r.run.stop();
        EXPECT_TRUE(r.state.ProcessStopped);
        EXPECT_EQ(r.display.calls.back(), "stopped 1 deposit");
        EXPECT_EQ(r.state.CommandStep, int(CommandBlock::Stop));
        while (r.sequencer.active())
            r.clock.advance(r.scheduler, 25ms);

        r.state.LayerParameterSet.Group3[10] = c.termination;
        // The manual target, as both the run buttons and the sequencer read it.
        r.state.ManualTarget = "12.5";
        r.controller.clearWrites();
        r.run.start();
        EXPECT_FALSE(r.state.ProcessStopped);
        EXPECT_EQ(r.state.CommandStep, int(CommandBlock::Resume));
        EXPECT_DOUBLE_EQ(r.state.Status.LayerXtalTarget, 12.5);
        EXPECT_EQ(r.state.LayerParameterSet.Group3[10], c.expected);
        while (r.sequencer.active())
            r.clock.advance(r.scheduler, 25ms);
        EXPECT_EQ(r.controller.value(3, 5), "12.5");
        EXPECT_EQ(r.controller.value(3, 10), c.expected);
        EXPECT_EQ(r.controller.value(3, 4), "0.795");
        EXPECT_EQ(r.controller.value(3, 6), "0.000");
        EXPECT_EQ(r.controller.value(3, 7), "0.795");
        EXPECT_EQ(r.state.LayerParameterSet.Group3[4], "0.795");
        EXPECT_EQ(r.controller.value(3, 59), "1");
        EXPECT_DOUBLE_EQ(r.state.Status.ThicknessMeasured, 0.7951);
        EXPECT_EQ(std::count(r.display.calls.begin(), r.display.calls.end(), "fresh"), 1);
    }
}

TEST(RunControl, StopOutsideDepositLeavesTheTitlesAlone)
{
    RunRig r;
    r.state.RunStateText = "Ramp 1";
    r.run.stop();
    EXPECT_EQ(r.display.calls.back(), "stopped 0");
}

TEST(RunControl, ResetStepsThroughItsSequenceOnItsOwnJobAndIgnoresOtherCalls)
{
    RunRig r;
    r.run.start();
    std::vector<CommandBlock> blocks;
    const auto tickUntil = [&](std::chrono::milliseconds t) {
        while (r.clock.now() < t) {
            r.clock.advance(r.scheduler, 25ms);
            const auto& last = r.sequencer.lastOutcome();
            if (last && (blocks.empty() || blocks.back() != last->block))
                blocks.push_back(last->block);
        }
    };
    tickUntil(1s);
    const auto start = r.clock.now();
    r.state.Layer.ProcessEnded = true;
    r.run.reset();
    EXPECT_TRUE(r.state.ResetInProgress);
    EXPECT_FALSE(r.state.ProcessRunning);
    EXPECT_FALSE(r.state.Layer.ProcessEnded);
    EXPECT_EQ(r.state.ResetStep, 1);
    EXPECT_EQ(r.display.calls.back(), "unlock");
    // Another caller during the sequence changes nothing.
    r.run.reset();
    r.run.reset();
    EXPECT_EQ(r.state.ResetStep, 1);

    tickUntil(start + 1150ms);
    EXPECT_EQ(r.state.ResetStep, 12);
    r.run.reset();
    EXPECT_EQ(r.state.ResetStep, 12);
    EXPECT_TRUE(r.controller.isConnected());
    tickUntil(start + 1250ms);
    EXPECT_FALSE(r.controller.isConnected());
    EXPECT_EQ(blocks,
              (std::vector<CommandBlock>{CommandBlock::Start, CommandBlock::Reset, CommandBlock::System1}));
    tickUntil(start + 3400ms);
    EXPECT_EQ(r.events, (std::vector<std::string>{"quit 13", "launch 20", "priority"}));
    EXPECT_TRUE(r.state.OpcServerLaunched);
    EXPECT_FALSE(r.state.ResetInProgress);
    EXPECT_FALSE(r.state.SequencerBusy);
    EXPECT_EQ(r.state.ResetStep, 0);
    EXPECT_FALSE(r.scheduler.isEnabled(RunControl::kResetJob));
    EXPECT_TRUE(r.controller.isConnected());
    EXPECT_TRUE(r.controller.group(0).isConnected());
    EXPECT_EQ(r.display.calls.back(), "reset om");
    EXPECT_TRUE(r.display.messages.empty());
}

// The watchdog stands still through RESET: the client's drop and the link's return are both in
// the connection log, once each RESET.
TEST(RunControl, ResetsDropAndReconnectOfTheClientAreLogged)
{
    RunRig r;
    r.linkUp();
    ASSERT_TRUE(r.state.LinkUp);
    ASSERT_EQ(r.state.MsgLog.size(), 1u);
    for (int round = 1; round <= 2; ++round) {
        r.run.reset();
        r.clock.advance(r.scheduler, 6s);
        ASSERT_FALSE(r.state.ResetInProgress);
        ASSERT_TRUE(r.state.LinkUp);
        ASSERT_EQ(r.state.MsgLog.size(), 1u + 2u * round);
        EXPECT_TRUE(r.state.MsgLog[2 * round - 1].starts_with("Disconnected: ")) << r.state.MsgLog[2 * round - 1];
        EXPECT_TRUE(r.state.MsgLog[2 * round].starts_with("Connected: ")) << r.state.MsgLog[2 * round];
    }
}

TEST(RunControl, AFailedServerStartAndARefusedPriorityAreNotedOnceAndTheSequenceGoesOn)
{
    RunRig r;
    r.launchProblem = "the program could not be started";
    r.priorityGranted = false;
    for (int round = 0; round < 2; ++round) {
        r.run.reset();
        r.clock.advance(r.scheduler, 3500ms);
        EXPECT_EQ(r.state.ResetStep, 0);
        EXPECT_FALSE(r.state.ResetInProgress);
    }
    EXPECT_FALSE(r.state.OpcServerLaunched);
    EXPECT_EQ(r.display.messages,
              (std::vector<std::string>{"Server start failed: the program could not be started",
                                        "The monitor's process priority could not be raised.",
                                        "Server start failed: the program could not be started"}));
    EXPECT_EQ(r.state.MsgLog.size(), 2u);
}

// RESET starts the server program only once the old one has ended and goes on only once the new
// one is ready or has failed; a failed start is reported with the program's own reason in the
// connection log and the status bar. A program that does not end, or does not get ready, is given
// up after 10 s each.
TEST(RunControl, ResetWaitsForTheServersEndAndStartAndReportsAFailedStart)
{
    RunRig r;
    const auto advanceTo = [&](std::chrono::milliseconds t) { r.clock.advance(r.scheduler, t - r.clock.now()); };
    const std::string reason = "the program ended with exit status 3: stratavue-sim: another server already uses sv-1";
    r.serverEnded = false;
    r.launchOutcome = {ServerLaunchOutcome::Phase::Starting, {}};
    const auto start = r.clock.now();
    r.run.reset();
    advanceTo(start + 3s);
    EXPECT_EQ(r.events, std::vector<std::string>{"quit 13"});
    EXPECT_EQ(r.state.ResetStep, RunControl::kServerLaunchStep - 1);
    r.serverEnded = true;
    advanceTo(start + 3150ms);
    EXPECT_EQ(r.events, (std::vector<std::string>{"quit 13", "launch 20", "priority"}));
    // Held while the new program starts.
    advanceTo(start + 6s);
    EXPECT_EQ(r.state.ResetStep, RunControl::kServerLaunchStep);
    EXPECT_TRUE(r.state.ResetInProgress);
    r.launchOutcome = {ServerLaunchOutcome::Phase::Failed, reason};
    advanceTo(start + 9s);
    EXPECT_FALSE(r.state.ResetInProgress);
    EXPECT_FALSE(r.state.OpcServerLaunched);
    EXPECT_EQ(r.display.messages, std::vector<std::string>{"Server start failed: " + reason});
    ASSERT_FALSE(r.state.MsgLog.empty());
    EXPECT_TRUE(r.state.MsgLog.back().starts_with("Server start failed: " + reason + " ")) << r.state.MsgLog.back();

    // Neither the end nor the start ever comes: 10 s for each, then the sequence goes on.
    r.events.clear();
    r.display.messages.clear();
    r.serverEnded = false;
    r.launchOutcome = {ServerLaunchOutcome::Phase::Starting, {}};
    const auto again = r.clock.now();
    r.run.reset();
    advanceTo(again + 11s);
    EXPECT_EQ(r.events, std::vector<std::string>{"quit 13"});
    advanceTo(again + 11500ms);
    EXPECT_EQ(r.events, (std::vector<std::string>{"quit 13", "launch 20", "priority"}));
    advanceTo(again + 30s);
    EXPECT_FALSE(r.state.ResetInProgress);
    EXPECT_EQ(r.display.messages,
              (std::vector<std::string>{
                  "The controller's server program did not end within 10 s of being asked to quit.",
                  "Server start failed: the program did not report ready within 10 s"}));

    // A program that ends and gets ready goes on without a word.
    r.display.messages.clear();
    r.serverEnded = true;
    r.launchOutcome = {};
    r.run.reset();
    r.clock.advance(r.scheduler, 4s);
    EXPECT_FALSE(r.state.ResetInProgress);
    EXPECT_TRUE(r.state.OpcServerLaunched);
    EXPECT_TRUE(r.display.messages.empty());
}

// The controller's "process running" flag drops when it ends the run. After a RESET the relaunched
// controller's refresh, asked for before the next START, may arrive just after it: its "not
// running" predates the run and leaves it running.
TEST(RunControl, TheRelaunchedControllersNotRunningFromBeforeTheNextStartLeavesTheRunRunning)
{
    RunRig r;
    r.linkUp();
    r.state.LinkUp = true;
    const auto report = [&](const char* running) {
        r.controller.deliverDataChange(ControllerGroup::kStatus, StatusItem::kProcessRunning, running);
        r.clock.advance(r.scheduler, 400ms); // the status decoding ticks
    };
    r.run.start();
    report("True");
    r.run.reset();
    r.clock.advance(r.scheduler, 500ms);
    report("False"); // the reset block's write
    r.clock.advance(r.scheduler, 4s);
    ASSERT_FALSE(r.state.ResetInProgress);

    r.state.RunNumber = "R2";
    r.run.start();
    ASSERT_TRUE(r.state.ProcessRunning);
    report("False"); // the relaunched controller's refresh
    EXPECT_TRUE(r.state.ProcessRunning);
    // The controller runs the start block's run, then ends it itself.
    report("True");
    EXPECT_TRUE(r.state.ProcessRunning);
    report("False");
    EXPECT_FALSE(r.state.ProcessRunning);

    // A START while the controller still reports running (nothing reset it): its later drop ends
    // the run, though the start block's write changed nothing to report.
    report("True");
    r.state.RunNumber = "R3";
    r.run.start();
    ASSERT_TRUE(r.state.ProcessRunning);
    report("False");
    EXPECT_FALSE(r.state.ProcessRunning);
}

// A layer held for a chip change waits in "Process Stopped": the operator reads what to do, once
// per stop; STOP and RESUME then send AUTO-Deposition "1".
TEST(RunControl, ALayerHeldForAChangeSaysWhatToDo)
{
    RunRig r;
    r.linkUp();
    ASSERT_TRUE(r.controller.group(3).isConnected());
    r.run.start();
    r.clock.advance(r.scheduler, 1s);
    ASSERT_TRUE(r.state.ProcessRunning);
    auto& layer = r.state.LayerParameterSet.Group3;
    layer[LayerItem::kOMChipChange] = "1";
    layer[LayerItem::kXtalChange] = "0";
    layer[LayerItem::kAutoDeposition] = "0";

    // Not yet: the controller still starts the layer.
    r.state.Status.DMStateText = "Process Started";
    r.run.watchChangeWait();
    EXPECT_TRUE(r.display.notes.empty());

    r.state.Status.DMStateText = "Process Stopped";
    r.state.Status.DMStateStartTime = 7s;
    r.run.watchChangeWait();
    r.run.watchChangeWait();
    EXPECT_FALSE(r.state.ProcessStopped);
    ASSERT_EQ(r.display.notes.size(), 1u);
    EXPECT_EQ(r.display.notes[0], "Layer 1 waits for the change of the optical-monitor chip: change the "
                                  "optical-monitor chip, then press STOP and RESUME.");
    EXPECT_EQ(r.state.Messages.lines().back(), r.display.notes[0]);

    r.run.stop();
    r.clock.advance(r.scheduler, 1s);
    ASSERT_TRUE(r.state.ProcessStopped);
    r.controller.clearWrites();
    r.run.start();
    r.clock.advance(r.scheduler, 1s);
    const auto& writes = r.controller.writes();
    EXPECT_NE(std::find(writes.begin(), writes.end(), RecordingOpcClient::Write{3, LayerItem::kAutoDeposition, "1"}),
              writes.end());
    // RESUME takes the note away.
    ASSERT_EQ(r.display.notes.size(), 2u);
    EXPECT_EQ(r.display.notes[1], "");

    // A crystal and a chip change together; a layer asking for none is left alone.
    EXPECT_EQ(RunControl::changeWaitNote(4, true, true),
              "Layer 4 waits for the change of the crystal and the optical-monitor chip: change the crystal and "
              "the optical-monitor chip, then press STOP and RESUME.");
    layer[LayerItem::kOMChipChange] = "0";
    r.state.Status.DMStateStartTime = 9s;
    r.run.watchChangeWait();
    EXPECT_EQ(r.display.notes.size(), 2u);
}
