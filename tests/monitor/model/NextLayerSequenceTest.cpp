/*
 * Steps the next-layer sequence through virtual time and checks when its state changes, what it
 * leaves on a recording display and in the monitor state, and which job it switches on at the end.
 * A test sets the layer and flags in a Rig, arms the sequence last, and then moves the clock until
 * the sequence's own job is off. Controller writes go through the command sequencer, which needs
 * its own stretch of clock time before they can be checked. The cases cover a start layer, a
 * normal layer change, the end of the run, a refused layer and manual mode.
 */
#include "monitor/model/run/NextLayerSequence.h"

#include "monitor/model/JobNames.h"
#include "LayerFixture.h"
#include "MonitorFakes.h"

#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The sequence over the layer fixture's run, a sequencer on a recording controller with every
// group connected, and stand-ins for the jobs it hands over to, in virtual time.
struct Rig : SequencerRig
{
    Rig()
    {
        // Connected before a test starts, so that the blocks the sequencer runs later reach the
        // recording controller and can be looked up in its writes.
        controller.connectToServer();
        // The three jobs have empty bodies, as the tests look only at whether they are enabled and
        // at their period. The 1 s given here differs from the periods the sequence sets, 400 ms
        // for the set-up and 500 ms for the fit, so a missing change would show.
        scheduler.addJob(job::kOpticalLayerSetup, 1s, [] {});
        scheduler.addJob(job::kOMTestLayerHandOver, 1s, [] {});
        scheduler.addJob(job::kOpticalFit, 1s, [] {});
        layers.process.runSheetName = "RS";
        state.MonitorMaterial = "TiO2"; // the monitor material, the manual layer's
    }

    void arm(int state, const std::string& mode)
    {
        // The parameter hides the member of the same name, hence the explicit this.
        setRunFlags(this->state, [&](RunFlags& f) {
            f.NextLayerState = state;
            f.RunMode = mode;
        });
        scheduler.start(job::kNextLayer, 100ms);
    }
    // Runs in 10 ms steps until the sequence is off; returns the times (ms after arming) at which
    // its state changed.
    std::vector<long> run()
    {
        std::vector<long> ticks;
        const auto start = clock.now();
        int last = state.NextLayerState;
        // The 1000 steps of 10 ms limit the run to 10 s of virtual time, so a sequence that never
        // switches itself off ends the loop instead of hanging the test.
        for (int i = 0; i < 1000 && scheduler.isEnabled(job::kNextLayer); ++i) {
            clock.advance(scheduler, 10ms);
            // A tick that leaves the state as it was adds no entry. Where repeated ticks matter,
            // as with busy material files, a test has to watch the due times itself.
            if (state.NextLayerState != last)
                ticks.push_back(static_cast<long>((clock.now() - start).count()));
            last = state.NextLayerState;
        }
        return ticks;
    }
    // Runs the sequencer's blocks to their end.
    void runSequencer()
    {
        // The limit is 4000 steps of 25 ms, or 100 s of virtual time.
        for (int i = 0; i < 4000 && seq.active(); ++i)
            clock.advance(scheduler, 25ms);
    }
    bool wrote(int group, int item) const
    {
        // Looks for a write to the item with whatever value; a test that cares about the value or
        // the number of writes goes through the list itself.
        for (const auto& w : controller.writes())
            if (w.group == group && w.index == item)
                return true;
        return false;
    }

    LayerFixture layers{&state};
    RecordingNextLayerDisplay display;
    // Declared last because it is built from the layer fixture and the display above it, besides
    // the members of the base.
    NextLayerSequence sequence{state, scheduler, clock, layers.process, layers.preparation, seq, display};
};

} // namespace

TEST(NextLayerSequence, StartLayerRunsTheStatesOnTimeAndHandsOverToTheSetUp)
{
    Rig rig;
    rig.state.Layer.CurrentLayer = 1;
    // This flag separates a start layer from a layer end: with it layer 1 itself is prepared,
    // without it the sequence advances to layer 2. The sequence clears it.
    rig.state.Layer.StartLayerPending = true;
    rig.arm(-1, "Auto");
    // Eight changes lead from -1 to 9 by way of 0, 3, 4, 5, 6, 7 and 8; the states 1 and 2 do not
    // occur.
    EXPECT_EQ(rig.run(), (std::vector<long>{100, 200, 500, 1000, 1500, 2000, 2500, 2700}));

    const LayerRunState& l = rig.state.Layer;
    EXPECT_EQ(rig.state.NextLayerState, 9);
    EXPECT_EQ(l.CurrentLayer, 1); // the start layer itself, no advance
    EXPECT_FALSE(l.StartLayerPending);
    EXPECT_EQ(l.LayerStartTime, std::chrono::system_clock::time_point{}); // START stamps it
    EXPECT_EQ(rig.display.startSignal, "35.125");
    EXPECT_DOUBLE_EQ(l.LayerStartSignal, 35.125);
    EXPECT_DOUBLE_EQ(rig.state.TermSignal, 35.125);
    EXPECT_EQ(l.OMSampleTick, 1);
    EXPECT_EQ(rig.scheduler.period(job::kOpticalFit), 500ms);
    EXPECT_EQ(rig.display.layerMaterial, "SiO2");
    EXPECT_EQ(rig.display.title, "Layer 1      SiO2");
    EXPECT_EQ(rig.display.trendClears, 1);
    EXPECT_DOUBLE_EQ(rig.display.rate, 5.0);
    EXPECT_DOUBLE_EQ(rig.display.thicknessTarget, 1.234);
    // The top of the power scale lies ten percent above 45.5, at 50.05.
    EXPECT_NEAR(rig.display.powerTop, 1.1 * 45.5, 1e-5);
    EXPECT_EQ(rig.state.LayerParameterSet.Group3[0], "SiO2");
    EXPECT_FALSE(rig.state.DMFileBusy);

    EXPECT_TRUE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
    EXPECT_EQ(rig.scheduler.period(job::kOpticalLayerSetup), 400ms);
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kOMTestLayerHandOver));
    EXPECT_EQ(l.OMSetupTick, 0);
}

TEST(NextLayerSequence, LayerEndAdvancesAndWaitsForTheMaterialFiles)
{
    Rig rig;
    rig.state.Layer.CurrentLayer = 1;
    rig.state.DMFileBusy = true; // another handler holds a material file until 1.68 s
    rig.arm(-1, "Auto");
    // The state after every tick, found by watching the job's due times.
    std::vector<std::pair<long, int>> states;
    const auto start = rig.clock.now();
    // Moves from one due time to the next, so each pass is exactly one tick and the repeated tries
    // in state 5 are recorded too.
    while (rig.scheduler.isEnabled(job::kNextLayer)) {
        const auto due = *rig.scheduler.nextDue();
        // The tick at 1.65 s still finds the files held; the one due at 1.70 s is the first past
        // 1.68 s and gets through. The later states follow at their usual distances, 200 ms late
        // in total.
        if (due - start >= 1680ms)
            rig.state.DMFileBusy = false;
        rig.clock.advance(rig.scheduler, due - rig.clock.now());
        states.emplace_back(static_cast<long>((rig.clock.now() - start).count()), rig.state.NextLayerState);
        ASSERT_LT(rig.clock.now() - start, 10s);
    }
    // The parameter step tries at 1.5 s and every 50 ms while the files are held, then goes on.
    const std::vector<std::pair<long, int>> expected = {{100, 0},  {200, 3},  {500, 4},  {1000, 5},
                                                        {1500, 5}, {1550, 5}, {1600, 5}, {1650, 5},
                                                        {1700, 6}, {2200, 7}, {2700, 8}, {2900, 9}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(rig.state.Layer.CurrentLayer, 2);
    // The last tick is at 2.9 s, so 2.8 s before it is the first tick.
    EXPECT_EQ(rig.state.Layer.LayerStartTime, rig.clock.dateTime() - 2800ms); // stamped at 0.1 s
    EXPECT_EQ(rig.state.LayerParameterSet.Group3[1], "2");
    EXPECT_EQ(rig.display.startSignal, "-"); // the signal continues from the previous layer
    EXPECT_EQ(rig.display.title, "Layer 2      SiO2");
    EXPECT_TRUE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
}

TEST(NextLayerSequence, AfterTheLastLayerTheProcessEndsOnce)
{
    for (const bool omTest : {false, true}) {
        SCOPED_TRACE(omTest ? "optical-monitor test" : "run");
        Rig rig;
        rig.state.OMTestMode = omTest;
        // Set beforehand so that the outcome is visible: the end of a real run clears the flag,
        // while the optical-monitor test leaves it set.
        setRunFlags(rig.state, [](RunFlags& f) { f.ProcessStopped = true; });
        rig.state.Layer.CurrentLayer = 5;
        rig.arm(-1, "Auto");
        // The sequence switches itself off after the third change, at the point where a further
        // layer would go on to its parameters.
        EXPECT_EQ(rig.run(), (std::vector<long>{100, 200, 500}));
        EXPECT_FALSE(rig.scheduler.isEnabled(job::kNextLayer));
        EXPECT_EQ(rig.display.endTitle, "Process End  -  RS");
        EXPECT_TRUE(rig.display.endOnOptical); // the last row is optically terminated
        // The end write is made by a sequencer block, so the blocks have to finish before the
        // writes are counted.
        rig.runSequencer();
        int endWrites = 0;
        // Counted rather than looked up, because a second end write would be as wrong as none.
        for (const auto& w : rig.controller.writes())
            endWrites += w.group == 6 && w.index == 60 && w.value == "1";
        EXPECT_EQ(endWrites, omTest ? 0 : 1);
        EXPECT_EQ(rig.display.runEnded, omTest ? 0 : 1);
        EXPECT_EQ(rig.state.Layer.ProcessEnded, !omTest);
        EXPECT_EQ(rig.state.ProcessStopped, omTest);
        EXPECT_EQ(rig.state.Layer.CurrentLayer, 5);
        EXPECT_FALSE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
        EXPECT_FALSE(rig.wrote(3, 62));
    }
}

TEST(NextLayerSequence, ALayerThatCannotBePreparedStopsTheRunWithoutUpload)
{
    struct Case
    {
        const char* name;
        std::function<void(Rig&)> setup;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {"unknown material", [](Rig& r) { r.layers.process.runSheet.F1Book6.setText(2, 1, "MgF2"); },
         "' MgF2 '"},
        {"damaged material file",
         [](Rig& r) { std::filesystem::resize_file(monitorMaterialPath(r.layers.folders, "SiO2"), 36 * 40); },
         "is not compatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(rig);
        // The sequence advances from layer 1, so it prepares layer 2, the row in which the first
        // case enters the unknown material.
        rig.state.Layer.CurrentLayer = 1;
        rig.arm(-1, "Auto");
        rig.run();
        // The refusal leaves the state at 6, and the set-up job is never enabled.
        EXPECT_EQ(rig.state.NextLayerState, 6);
        EXPECT_NE(rig.display.refused.find(c.messagePart), std::string::npos) << rig.display.refused;
        // The busy flag has to be released on the failing path as well; a flag left set would make
        // the next parameter step wait, as the layer-end test shows.
        EXPECT_FALSE(rig.state.DMFileBusy);
        EXPECT_FALSE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));
        EXPECT_TRUE(rig.state.ProcessStopped);
        rig.runSequencer();
        EXPECT_TRUE(rig.wrote(0, 26)); // the stop block ran
        EXPECT_FALSE(rig.wrote(3, 62));
        EXPECT_FALSE(rig.wrote(3, 0));
        EXPECT_TRUE(rig.seqDisplay.runState.empty());
    }
}

TEST(NextLayerSequence, ManualLayerSkipsTheLayerStart)
{
    Rig rig;
    rig.state.Layer.CurrentLayer = 3;
    rig.arm(0, "Manual");
    // Starting at 0 leaves out the layer start. The six changes have the same spacing as the last
    // six of a start layer, each 400 ms earlier.
    EXPECT_EQ(rig.run(), (std::vector<long>{100, 600, 1100, 1600, 2100, 2300}));
    EXPECT_EQ(rig.state.Layer.CurrentLayer, 3);
    EXPECT_EQ(rig.display.title, "-");
    EXPECT_EQ(rig.display.trendClears, 0);
    EXPECT_DOUBLE_EQ(rig.display.rate, -1);
    // The material is the one the Rig put into the monitor state, not the SiO2 of the run sheet.
    EXPECT_EQ(rig.state.LayerParameterSet.Group3[0], "TiO2");
    EXPECT_EQ(rig.state.LayerParameterSet.Group3[1], "1");
    EXPECT_TRUE(rig.scheduler.isEnabled(job::kOpticalLayerSetup));

    // In the controller's simulation mode the simulated prediction takes over instead.
    Rig sim;
    sim.state.Status.SimulationMode = true;
    sim.arm(0, "Manual");
    sim.run();
    EXPECT_TRUE(sim.scheduler.isEnabled(job::kOMTestLayerHandOver));
    // The two hand-over jobs exclude each other: exactly one of them is enabled when the sequence
    // ends.
    EXPECT_FALSE(sim.scheduler.isEnabled(job::kOpticalLayerSetup));
}
