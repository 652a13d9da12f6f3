#include "MonitorFakes.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/model/VirtualClock.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// One write (or a switch of group 0, group -1: item 1 connected, 0 disconnected) and the step
// counter's value when it was made.
struct StepWrite
{
    int step = 0;
    int group = 0;
    int item = 0;
    std::string value;
    bool operator==(const StepWrite&) const = default;
};

void PrintTo(const StepWrite& w, std::ostream* os)
{
    *os << "{" << w.step << ": G" << w.group << "[" << w.item << "] = \"" << w.value << "\"}";
}

constexpr int kGroup0Switch = -1;

// The sequencer over a recording controller client with every group connected, in virtual time.
struct Sequencer : SequencerRig
{
    Sequencer()
    {
        state.RunSheetName = "AR-Coat";
        state.RunNumber = "7";
        controller.connectToServer();
    }

    // Runs 25 ms ticks until the sequencer and the end-of-layer sequence are idle, recording each
    // write with the counter of the sequence that made it.
    std::vector<StepWrite> run(const std::function<void(int tick)>& onTick = {})
    {
        std::vector<StepWrite> out;
        std::size_t seen = controller.writes().size();
        bool group0 = controller.group(0).isConnected();
        for (int tick = 1; tick < 2000 && (seq.active() || scheduler.isEnabled("LayerTermination")); ++tick) {
            clock.advance(scheduler, 25ms);
            const int step = scheduler.isEnabled("LayerTermination") || state.TerminateLayerStep >= 0
                                 ? state.TerminateLayerStep
                                 : state.CommandStep;
            ticks = tick;
            if (tick == 1)
                busyAfterFirstTick = state.SequencerBusy;
            if (controller.group(0).isConnected() != group0) {
                group0 = !group0;
                out.push_back({step, kGroup0Switch, group0 ? 1 : 0, ""});
            }
            for (; seen < controller.writes().size(); ++seen) {
                const auto& w = controller.writes()[seen];
                out.push_back({step, w.group, w.index, w.value});
            }
            if (onTick)
                onTick(tick);
        }
        return out;
    }

    int ticks = 0;
    bool busyAfterFirstTick = false;
};

std::string tag(int group, int item)
{
    return "g" + std::to_string(group) + "-" + std::to_string(item);
}

// A layer parameter set whose every text names its group and item.
void fillLayer(MonitorState& s, bool secondMaterial, bool thirdMaterial)
{
    for (int k = 0; k <= 62; ++k)
        s.LayerParameterSet.Group3[static_cast<std::size_t>(k)] = tag(3, k);
    for (int k = 0; k <= 16; ++k) {
        s.LayerParameterSet.Group4[static_cast<std::size_t>(k)] = secondMaterial ? tag(4, k) : "";
        s.LayerParameterSet.Group5[static_cast<std::size_t>(k)] = thirdMaterial ? tag(5, k) : "";
    }
    for (int k = 62; k <= 65; ++k)
        s.LayerParameterSet.Group6[static_cast<std::size_t>(k)] = secondMaterial ? tag(6, k) : "";
}

// The writes of an upload as the controller must receive them.
std::vector<StepWrite> uploadWrites(bool secondMaterial, bool thirdMaterial)
{
    std::vector<StepWrite> w{{3, kGroup0Switch, 0, ""}, {15, 3, 62, tag(3, 62)}};
    for (int k = 0; k <= 61; ++k)
        w.push_back({16 + k, 3, k, tag(3, k)});
    if (secondMaterial) {
        for (int k = 0; k <= 16; ++k)
            w.push_back({500 + k, 4, k, tag(4, k)});
        for (int k = 62; k <= 65; ++k)
            w.push_back({455 + k, 6, k, tag(6, k)});
    }
    if (thirdMaterial)
        for (int k = 0; k <= 16; ++k)
            w.push_back({530 + k, 5, k, tag(5, k)});
    w.push_back({89, kGroup0Switch, 1, ""});
    return w;
}

TEST(CommandSequencer, EachBlockWritesItsItemsAtItsSteps)
{
    struct Case
    {
        const char* name;
        std::function<void(Sequencer&)> start;
        std::vector<StepWrite> writes;
        int lastStep;
        int ticks;
    };
    const auto block = [](CommandBlock b, std::function<void(Sequencer&)> setUp = {}) {
        return [b, setUp](Sequencer& s) {
            if (setUp)
                setUp(s);
            s.seq.startBlock(b);
        };
    };
    const std::vector<Case> cases = {
        {"one-material upload",
         block(CommandBlock::LayerUpload, [](Sequencer& s) { fillLayer(s.state, false, false); }),
         uploadWrites(false, false), 91, 91},
        {"three-material upload",
         block(CommandBlock::LayerUpload, [](Sequencer& s) { fillLayer(s.state, true, true); }),
         uploadWrites(true, true), 91, 91 + 22 + 18},
        {"start",
         block(CommandBlock::Start),
         {{101, 3, 3, "0"},
          {102, 6, 59, "1"},
          {103, 0, 41, "1"},
          {104, 0, 26, "0"},
          {105, 0, 27, "0"},
          {106, 0, 2, "AR-Coat  Run# 7"}},
         115,
         24},
        {"resume from the current thickness",
         block(CommandBlock::Resume, [](Sequencer& s) { s.state.Status.ThicknessMeasured = 1.2344; }),
         {{126, 0, 26, "0"}, {127, 0, 27, "0"}, {128, 3, 4, "1.234"}, {129, 3, 59, "1"}},
         139,
         24},
        // A confirmed target: the layer goes on from the thickness reached, never from 0.
        {"resume to a manual target",
         block(CommandBlock::Resume,
               [](Sequencer& s) {
                   fillLayer(s.state, false, false);
                   s.state.Status.ThicknessMeasured = 0.7951;
                   s.state.ManualTarget = "2.5";
               }),
         {{126, 0, 26, "0"},
          {127, 0, 27, "0"},
          {128, 3, 4, "0.795"},
          {129, 3, 5, "g3-5"},
          {130, 3, 6, "g3-6"},
          {131, 3, 7, "0.795"},
          {132, 3, 10, "g3-10"},
          {133, 3, 59, "1"}},
         139,
         24},
        {"stop", block(CommandBlock::Stop), {{151, 3, 59, "0"}, {152, 0, 26, "1"}}, 162, 16},
        {"stop with an alarm reset",
         block(CommandBlock::Stop, [](Sequencer& s) { s.state.ResetAlarmRequest = true; }),
         {{151, 6, 15, "1"}, {152, 0, 26, "1"}},
         162,
         16},
        {"reset",
         block(CommandBlock::Reset),
         {{175, 0, 41, "0"}, {176, 0, 26, "0"}, {177, 0, 27, "0"}, {179, 6, 60, "0"}},
         186,
         13},
        {"reset of a simulating controller",
         block(CommandBlock::Reset, [](Sequencer& s) { s.state.Status.SimulationMode = true; }),
         {{175, 0, 41, "0"}, {176, 0, 26, "0"}, {177, 0, 27, "0"}, {178, 0, 42, "0"}, {179, 6, 60, "0"}},
         186,
         13},
        {"crystal switch 3", block(CommandBlock::CrystalSwitch3), {{239, 6, 13, "1"}}, 249, 21},
        {"manual flag", [](Sequencer& s) { s.seq.sendManualFlag(20, 1); }, {{302, 6, 20, "1"}}, 312, 21},
        {"process end", block(CommandBlock::ProcessEnd), {{323, 6, 60, "1"}}, 333, 21},
        {"System 1", block(CommandBlock::System1), {{344, 6, 61, "1"}}, 354, 9},
        {"end of layer", [](Sequencer& s) { s.seq.terminateLayer(); }, {{10, 3, 6, "0"}}, -1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sequencer s;
        c.start(s);
        EXPECT_EQ(s.run(), c.writes);
        EXPECT_TRUE(s.busyAfterFirstTick);
        EXPECT_FALSE(s.state.SequencerBusy);
        EXPECT_EQ(s.ticks, c.ticks);
        EXPECT_EQ(c.lastStep < 0 ? s.state.TerminateLayerStep : s.state.CommandStep, c.lastStep);
        EXPECT_FALSE(s.state.ResetAlarmRequest);
        EXPECT_TRUE(s.seqDisplay.failures.empty());
        EXPECT_FALSE(s.scheduler.isEnabled("CommandSteps"));
    }
}

TEST(CommandSequencer, CommandsAskedForDuringABlockWaitTheirTurnInOrder)
{
    Sequencer s;
    EXPECT_THROW(s.seq.startBlock(static_cast<CommandBlock>(5)), std::invalid_argument);
    EXPECT_FALSE(s.seq.active());
    fillLayer(s.state, true, false);
    s.seq.startBlock(CommandBlock::LayerUpload);
    bool configUploadRan = false;
    const auto writes = s.run([&](int tick) {
        if (tick == 10) {
            s.seq.startBlock(CommandBlock::CrystalSwitch1);
            s.seq.sendManualFlag(20, 1);
            s.seq.sendManualFlag(21, 0);
            // Another sequence holding the busy flag for a while, then a block behind it.
            s.seq.whenIdle([&] {
                configUploadRan = true;
                s.state.SequencerBusy = true;
            });
            s.seq.startBlock(CommandBlock::ProcessEnd);
        }
        if (configUploadRan && s.state.SequencerBusy && s.state.CommandStep == 312) {
            EXPECT_TRUE(s.controller.writes().back() == (RecordingOpcClient::Write{6, 21, "0"}));
            s.state.SequencerBusy = false; // the other sequence's end
        }
    });
    auto expected = uploadWrites(true, false);
    expected.push_back({197, 6, 11, "1"});
    expected.push_back({302, 6, 20, "1"});
    expected.push_back({302, 6, 21, "0"});
    expected.push_back({323, 6, 60, "1"});
    EXPECT_EQ(writes, expected);
    EXPECT_TRUE(configUploadRan);
    ASSERT_TRUE(s.seq.lastOutcome());
    EXPECT_TRUE(s.seq.lastOutcome()->ok);
}

// An operator's STOP during a layer upload goes before the blocks that wait and leaves the layer
// stopped at the upload's end; a STOP made before an upload is sent again after it, since the
// upload's AUTO-Deposition would start the layer. RESUME lifts it.
TEST(CommandSequencer, AStopGoesFirstAndHoldsOverALayerUpload)
{
    Sequencer s;
    fillLayer(s.state, false, false);
    s.seq.startBlock(CommandBlock::LayerUpload);
    const auto during = s.run([&](int tick) {
        if (tick == 10) {
            s.seq.startBlock(CommandBlock::CrystalSwitch1);
            // as STOP does
            setRunFlags(s.state, [](RunFlags& f) { f.ProcessStopped = true; });
            s.seq.startBlock(CommandBlock::Stop);
        }
    });
    const auto at = [&](const std::vector<StepWrite>& writes, const StepWrite& w) {
        return std::find(writes.begin(), writes.end(), w) - writes.begin();
    };
    const auto stopWrite = StepWrite{152, 0, 26, "1"};
    const auto switchWrite = StepWrite{197, 6, 11, "1"};
    const auto uploadEnd = StepWrite{89, kGroup0Switch, 1, ""};
    ASSERT_LT(at(during, stopWrite), std::ptrdiff_t(during.size()));
    EXPECT_LT(at(during, uploadEnd), at(during, stopWrite));
    EXPECT_LT(at(during, stopWrite), at(during, switchWrite));
    EXPECT_TRUE(s.state.ProcessStopped);

    // The stop holds: the next upload is followed by a stop of its own.
    s.seq.startBlock(CommandBlock::LayerUpload);
    const auto after = s.run();
    EXPECT_LT(at(after, uploadEnd), at(after, stopWrite));
    EXPECT_LT(at(after, stopWrite), std::ptrdiff_t(after.size()));
    EXPECT_TRUE(s.state.ProcessStopped);

    // RESUME lifts it: the upload after it leaves the layer going.
    s.seq.startBlock(CommandBlock::Resume);
    s.run();
    s.seq.startBlock(CommandBlock::LayerUpload);
    const auto resumed = s.run();
    EXPECT_EQ(at(resumed, stopWrite), std::ptrdiff_t(resumed.size()));
    EXPECT_FALSE(s.state.ProcessStopped);
}

// The link jobs and the sequencer together, with a rising heartbeat and the controller holding the
// computer's configuration, so the watchdog runs and the process groups are connected.
struct LinkedSequencer : MonitorRig
{
    LinkedSequencer()
    {
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        controller.connectToServer();
        scheduler.addJob(
            "heartbeat", 300ms, [this] { controller.deliverDataChange(0, 5, std::to_string(++count)); },
            true);
        clock.advance(scheduler, 2s);
    }
    RecordingSequencerDisplay display;
    CommandSequencer seq{state, scheduler, jobs.clients(), display};
    long long count = 100;
};

TEST(CommandSequencer, AGroupLostDuringTheUploadFailsItAndStopsTheRun)
{
    LinkedSequencer l;
    ASSERT_TRUE(l.state.LinkUp);
    ASSERT_TRUE(l.controller.group(3).isConnected());
    fillLayer(l.state, false, false);
    l.state.Status.DMStateText = "Deposit";
    l.seq.startBlock(CommandBlock::LayerUpload);
    int tick = 0;
    std::size_t writesAtDrop = 0;
    while (l.seq.active() && ++tick < 500) {
        l.clock.advance(l.scheduler, 25ms);
        if (l.state.CommandStep == 40 && writesAtDrop == 0) {
            l.controller.group(3).disconnectFromServer();
            writesAtDrop = l.controller.writes().size();
        }
    }
    ASSERT_TRUE(l.seq.lastOutcome());
    // The last block is the stop the failure queued, which lost its Group3 write too.
    EXPECT_EQ(l.seq.lastOutcome()->block, CommandBlock::Stop);
    ASSERT_EQ(l.display.failures.size(), 2u);
    EXPECT_EQ(l.display.failures[0], "Layer upload failed: writes to Group3 were lost; the run was stopped");
    EXPECT_EQ(l.display.failures[1], "STOP failed: writes to Group3 were lost");
    EXPECT_TRUE(l.state.ProcessStopped);
    EXPECT_EQ(l.state.Status.DMStateText, "Initializing Next Layer");
    // After the drop only the stop block's group 0 write went out.
    ASSERT_EQ(l.controller.writes().size(), writesAtDrop + 1);
    EXPECT_EQ(l.controller.writes().back(), (RecordingOpcClient::Write{0, 26, "1"}));
    EXPECT_TRUE(l.controller.group(0).isConnected());

    // Over the upload's own group 0 disconnect the watchdog kept quiet.
    l.clock.advance(l.scheduler, 3s);
    EXPECT_TRUE(l.state.LinkUp);
    EXPECT_FALSE(l.linkDisplay.timeOut);
    EXPECT_EQ(l.state.MsgLog.size(), 1u);
}

// The controller's client gone in the middle of an upload: every write left is lost, so the rest
// of the upload and the stop its failure queues run at once, failed as they would have, and the
// busy flag is down for the link watchdog, which sees the loss on its next tick (and so would see
// the controller come back) instead of standing still for the two blocks' remaining 1.8 s.
TEST(CommandSequencer, ABlockWhoseClientIsGoneEndsAtOnceForTheWatchdogToSeeTheLink)
{
    LinkedSequencer l;
    ASSERT_TRUE(l.state.LinkUp);
    fillLayer(l.state, false, false);
    l.state.Status.DMStateText = "Deposit";
    l.seq.startBlock(CommandBlock::LayerUpload);
    while (l.state.CommandStep < 40)
        l.clock.advance(l.scheduler, 25ms);
    const std::size_t writes = l.controller.writes().size();
    l.controller.disconnectFromServer();
    l.clock.advance(l.scheduler, 50ms);
    EXPECT_FALSE(l.seq.active());
    EXPECT_FALSE(l.state.SequencerBusy);
    EXPECT_EQ(l.controller.writes().size(), writes);
    EXPECT_EQ(l.display.failures, (std::vector<std::string>{"Layer upload failed: writes to Group3 were lost; the run was stopped",
                                                            "STOP failed: writes to Group3 were lost"}));
    EXPECT_TRUE(l.state.ProcessStopped);
    l.clock.advance(l.scheduler, 500ms);
    EXPECT_TRUE(std::ranges::any_of(l.state.MsgLog, [](const std::string& line) { return line.starts_with("Disconnected"); }));
}

// The operator's STOP of a depositing layer with the layer group gone: its writes are lost and the
// controller goes on depositing. The layer is taken as running again (not held stopped while it
// grows unwatched), the message says the STOP follows, and the STOP is due once, when the groups
// are back and no block runs. RESUME, RESET or START forget a lost STOP, and a STOP that went
// through leaves none.
TEST(CommandSequencer, AStopWhoseWritesAreLostLeavesTheLayerRunningAndIsDueOnceTheGroupsAreBack)
{
    const auto stopWithLayerGroupGone = [](Sequencer& s) {
        s.state.Status.DMStateText = "Deposit";
        setRunFlags(s.state, [](RunFlags& f) { f.ProcessRunning = true; });
        ASSERT_EQ(s.state.Phase.phase(), RunPhase::Depositing);
        s.controller.group(3).disconnectFromServer();
        // as STOP does
        ASSERT_TRUE(enterPhase(s.state, RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; }));
        s.seq.startBlock(CommandBlock::Stop);
        s.run();
    };
    {
        Sequencer s;
        stopWithLayerGroupGone(s);
        EXPECT_EQ(s.seqDisplay.failures,
                  std::vector<std::string>{"STOP failed: writes to Group3 were lost; it is sent again when the link is back"});
        EXPECT_FALSE(s.state.ProcessStopped);
        EXPECT_EQ(s.state.Phase.phase(), RunPhase::Depositing);
        EXPECT_TRUE(s.seq.stopHeld());
        EXPECT_FALSE(s.seq.takeLostStop());
        s.controller.group(3).connectToServer();
        s.seq.sendManualFlag(20, 1);
        EXPECT_FALSE(s.seq.takeLostStop()); // not while a block runs
        s.run();
        EXPECT_TRUE(s.seq.takeLostStop());
        EXPECT_FALSE(s.seq.takeLostStop());
    }
    for (const CommandBlock forgets : {CommandBlock::Resume, CommandBlock::Reset, CommandBlock::Start, CommandBlock::Stop}) {
        SCOPED_TRACE(CommandSequencer::blockName(forgets));
        Sequencer s;
        stopWithLayerGroupGone(s);
        s.controller.group(3).connectToServer();
        s.seq.startBlock(forgets);
        s.run();
        EXPECT_FALSE(s.seq.takeLostStop());
    }
}

// The run's own hold of a layer whose writes are lost is kept apart from the operator's STOP: it
// says it is sent again, is due once the groups are back and no block runs, and leaves the run's
// flags alone. Holds and STOPs that go through are counted apart.
TEST(CommandSequencer, AHoldWhoseWritesAreLostIsDueOnceTheGroupsAreBack)
{
    Sequencer s;
    s.state.Status.DMStateText = "Deposit";
    setRunFlags(s.state, [](RunFlags& f) { f.ProcessRunning = true; });
    s.seq.holdLayer();
    s.run();
    EXPECT_EQ(s.seq.holdsWritten(), 1u);
    EXPECT_EQ(s.seq.stopsWritten(), 0u);
    s.controller.group(3).disconnectFromServer();
    s.seq.holdLayer();
    s.run();
    EXPECT_EQ(s.seqDisplay.failures,
              std::vector<std::string>{"STOP failed: writes to Group3 were lost; it is sent again when the link is back"});
    EXPECT_EQ(s.seq.holdsWritten(), 1u);
    EXPECT_FALSE(s.seq.stopHeld());
    EXPECT_FALSE(s.state.ProcessStopped);
    EXPECT_FALSE(s.seq.takeLostStop());
    EXPECT_FALSE(s.seq.takeLostHold());
    s.controller.group(3).connectToServer();
    s.seq.sendManualFlag(20, 1);
    EXPECT_FALSE(s.seq.takeLostHold()); // not while a block runs
    s.run();
    EXPECT_TRUE(s.seq.takeLostHold());
    EXPECT_FALSE(s.seq.takeLostHold());
    s.seq.startBlock(CommandBlock::Stop);
    s.run();
    EXPECT_EQ(s.seq.stopsWritten(), 1u);
    EXPECT_EQ(s.seq.holdsWritten(), 1u);
}

// The end-of-layer command names the layer its steps began in, though the steps to the next layer
// (begun by the controller's report of the end) move the run's layer on meanwhile.
TEST(CommandSequencer, TheLayerEndGivenIsTheLayerTheEndBeganIn)
{
    Sequencer s;
    s.state.Layer.CurrentLayer = 1;
    s.seq.terminateLayer();
    s.run([&](int tick) {
        if (tick == 3)
            s.state.Layer.CurrentLayer = 2;
    });
    EXPECT_EQ(s.seq.layerEndGiven(), 1);
}

TEST(CommandSequencer, EndOfLayerInTheOpticalMonitorTestStartsTheNextLayer)
{
    Sequencer s;
    s.scheduler.addJob(
        "OpticalFit", 500ms, [] {}, true);
    s.scheduler.addJob("NextLayer", 1s, [] {});
    s.state.OMTestMode = true;
    s.state.OMFitReady = true;
    s.state.TermSignal = 42.5;
    s.seq.terminateLayer();
    s.run();
    EXPECT_FALSE(s.state.OMFitReady);
    EXPECT_DOUBLE_EQ(s.state.Status.OMSignal, 42.5);
    EXPECT_FALSE(s.scheduler.isEnabled("OpticalFit"));
    EXPECT_EQ(s.seqDisplay.runState, "End of Layer - OM Test");
    EXPECT_EQ(s.state.NextLayerState, -1);
    EXPECT_EQ(s.state.RunMode, "Auto");
    EXPECT_TRUE(s.scheduler.isEnabled("NextLayer"));
    EXPECT_EQ(s.scheduler.period("NextLayer"), 100ms);
}

TEST(CommandSequencer, ProcessStopCounterEndsAtThree)
{
    Sequencer s;
    s.state.Status.ProcessStopStep = 0;
    ASSERT_TRUE(s.scheduler.start("ProcessStop"));
    s.clock.advance(s.scheduler, 2s);
    EXPECT_EQ(s.state.Status.ProcessStopStep, 3);
    EXPECT_FALSE(s.scheduler.isEnabled("ProcessStop"));
}

} // namespace
