/*
 * Exercises the simulated deposition of the optical-monitor test, first piecewise and then as a
 * whole five-layer run. In the short tests a rig calls MonitorTick directly or lets the virtual
 * clock fire it, and reads the results back from the shared MonitorState, the error-analysis sheet
 * and the recording display. The last test joins next-layer sequence, layer set-up, monitor loop
 * and command sequencer over one state and one scheduler, so that each layer's end has to lead to
 * the next layer's start. Thickness in the state is in kA, in the sheets in nm, a factor of 100.
 */
#include "monitor/model/run/OMTestSimulation.h"

#include "monitor/model/JobNames.h"
#include "LayerFixture.h"
#include "LoopFakes.h"
#include "MonitorFakes.h"

#include "core/vurazo/MaterialLookup.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/run/MonitorLoop.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace std::chrono_literals;

namespace {

// The loop in the optical-monitor test over one "Auto" layer depositing, a fixed seed, and the
// simulated signal's job as a one-shot counter.
struct SimRig : SequencerRig
{
    SimRig()
    {
        state.OMTestMode = true;
        state.RandomSeed = 4711;
        state.Layer.CurrentLayer = 1;
        // Target in kA and rate in A/s. A tick stands for 200 ms, so this rate adds 2.0 / 5000 =
        // 0.0004 kA a tick and the 2.0 kA target is far beyond the few ticks that most tests make.
        state.Status.LayerXtalTarget = 2.0;
        state.Layer.LayerRateSetPoint = 2.0;
        process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Auto");
        // Thickness grows only in this run state. With another text a tick resets rate and timer
        // instead, as OutsideDepositTheLayerClockRestarts shows.
        state.RunStateText = MonitorLoop::kOMTestDepositState;
        scheduler.addJob(job::kOMTestSignal, 20ms, [this] {
            ++signalRuns;
            // Switching itself off makes signalRuns count how often the loop armed the job, not
            // how many 20 ms periods have passed.
            scheduler.setEnabled(job::kOMTestSignal, false);
        });
    }

    MonitorProcessModel process = newMonitorProcessModel();
    RecordingLoopDisplay display;
    CountingEvaluation evaluation;
    // Stays below process, display and evaluation: members are initialised in the order of
    // declaration, and the loop is built from these.
    MonitorLoop loop{state, scheduler, clock, process, seq, display, evaluation};
    int signalRuns = 0;
};

} // namespace

TEST(OMTestSimulation, RateDrawsStayInTheirRangeAndDiffer)
{
    SimRig rig;
    // In percent of the set point: 2.0 A/s with 10 % gives draws from 1.8 up to, but not
    // including, 2.2. On a grid of four decimals the largest is 2.1999.
    rig.state.RateVariation = 10.0;
    OMTestSimulation& sim = rig.loop.simulation();
    sim.seedRun();
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        const double r = sim.drawRate(); // all at one clock time
        ASSERT_GE(r, 1.8);
        ASSERT_LE(r, 2.1999 + 1e-12);
        // A rate times 10000 must be a whole number, which holds the draws to four decimals.
        EXPECT_DOUBLE_EQ(r * 10000.0, std::round(r * 10000.0));
        seen.insert(r);
    }
    // The range has 4000 grid values, of which 2000 even draws hit about 1570 different ones. More
    // than 1000 therefore leaves ample room, yet fails for a generator that repeats itself at a
    // standing clock.
    EXPECT_GT(seen.size(), 1000u);
    EXPECT_LT(*seen.begin(), 1.81);
    EXPECT_GT(*seen.rbegin(), 2.19);

    // The same seed gives the same run.
    sim.seedRun();
    const double first = sim.drawRate();
    sim.seedRun();
    EXPECT_EQ(sim.drawRate(), first);
}

TEST(OMTestSimulation, WithoutVariationTheThicknessGrowsByTheRate)
{
    SimRig rig;
    // Has five decimals on purpose: the loop must round it to 2.3457 before using it, and both the
    // shown rate and the growth must come from the rounded value.
    rig.state.Layer.LayerRateSetPoint = 2.34567;
    double expected = 0.0;
    for (int i = 1; i <= 50; ++i) {
        rig.loop.MonitorTick();
        // Summed tick by tick like the simulation, because the comparison below is exact; 50 times
        // the step in one product could differ in the last bits.
        expected += 2.3457 / 5000.0;
        ASSERT_EQ(rig.state.Status.RateMeasured, 2.3457);
        ASSERT_EQ(rig.state.Status.ThicknessMeasured, expected);
        ASSERT_EQ(rig.state.Status.DepositTimer, 200 * i);
    }
    EXPECT_EQ(rig.display.text("Panel35"), "2.3");
    // Progress is in thousandths of the target: after 50 ticks the thickness is 0.023457 kA, and
    // 1000 * 0.023457 / 2.0 = 11.7 rounds to 12.
    EXPECT_EQ(rig.display.progress, std::lround(1000.0 * expected / 2.0));
    EXPECT_EQ(rig.evaluation.omTestCalls, 50);
    EXPECT_EQ(rig.display.points.size(), 50u);
    // Row bookkeeping: delta and deposited thickness in nm, S/N 80 without noise.
    const GridSheet& g = rig.process.F1Book9;
    EXPECT_NEAR(g.number(1, ErrorCol::DepositedThickness), expected * 100.0, 1e-9);
    EXPECT_NEAR(g.number(1, ErrorCol::DeltaThickness), (expected - 2.0) * 100.0, 1e-9);
    EXPECT_EQ(g.number(1, ErrorCol::SignalToNoise), 80.0);
}

TEST(OMTestSimulation, SignalToNoiseAndScaledThickness)
{
    struct Case
    {
        double noise, signal, expected;
    };
    // Without noise the ratio is set to 80 dB whatever the signal, even 0. With noise it is 20
    // log10(signal / noise), here 50 / 0.01 = 5000, or about 73.98 dB.
    const Case cases[] = {{0.0, 50.0, 80.0}, {0.0, 0.0, 80.0}, {0.01, 50.0, 20.0 * std::log10(5000.0)}};
    for (const Case& c : cases) {
        SimRig rig;
        rig.state.OMSignalNoise = c.noise;
        rig.state.Status.OMSignal = c.signal;
        rig.state.Status.ThicknessMeasured = 1.5;
        rig.process.F1Book9.setNumber(1, ErrorCol::CrystalTooling, 1.2);
        rig.process.F1Book9.setNumber(1, ErrorCol::OpticalTooling, 0.9);
        rig.loop.simulation().recordErrorAnalysis();
        const GridSheet& g = rig.process.F1Book9;
        EXPECT_NEAR(g.number(1, ErrorCol::SignalToNoise), c.expected, 1e-9) << c.noise;
        // The 1.5 kA are 150 nm; optical over crystal tooling scales them to 150 * 0.9 / 1.2 =
        // 112.5 nm.
        EXPECT_NEAR(g.number(1, ErrorCol::ScaledOMThickness), 150.0 * 0.9 / 1.2, 1e-9);
    }
    EXPECT_NEAR(20.0 * std::log10(5000.0), 73.98, 0.005);

    // A zero signal with noise leaves the cell as it was.
    SimRig rig;
    rig.state.OMSignalNoise = 0.01;
    // A value that neither the formula nor the noise-free 80 would give, so an overwritten cell
    // shows. The logarithm of a zero signal has no finite value to store.
    rig.process.F1Book9.setNumber(1, ErrorCol::SignalToNoise, 12.5);
    rig.loop.simulation().recordErrorAnalysis();
    EXPECT_EQ(rig.process.F1Book9.number(1, ErrorCol::SignalToNoise), 12.5);
}

// The loop's tick flag alternates between 1 and 0, and the signal job is armed on the ticks that
// leave it at 0. By the next tick the job has run and switched itself off, hence the opposite
// patterns of the two lists.
TEST(OMTestSimulation, SignalJobEverySecondTick)
{
    SimRig rig;
    std::vector<int> ticks, armed;
    for (int i = 0; i < 6; ++i) {
        rig.clock.advance(rig.scheduler, 200ms);
        ticks.push_back(rig.state.MonitorLoopTick);
        armed.push_back(rig.scheduler.isEnabled(job::kOMTestSignal) ? 1 : 0);
    }
    EXPECT_EQ(ticks, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(armed, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    // The sixth tick has only just armed the job; its third run needs these further 20 ms.
    rig.clock.advance(rig.scheduler, 20ms);
    EXPECT_EQ(rig.signalRuns, 3);
}

TEST(OMTestSimulation, CrystalLayerEndsOnceAtItsTarget)
{
    SimRig rig;
    rig.process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Crystal");
    rig.state.Status.LayerXtalTarget = 1.0;
    rig.state.Layer.LayerRateSetPoint = 5.0;
    rig.state.RateVariation = 2.0;
    int endingTick = 0;
    // The slowest rate, 4.9 A/s, adds 0.00098 kA a tick and needs about 1021 ticks, so 1200 are
    // enough. The clock stands still here, which keeps the termination job from running before it
    // is seen enabled.
    for (int i = 1; i <= 1200 && endingTick == 0; ++i) {
        const double before = rig.state.Status.ThicknessMeasured;
        rig.loop.MonitorTick();
        if (rig.scheduler.isEnabled(job::kLayerTermination)) {
            endingTick = i;
            // Thickness below the threshold before the tick and at or above it afterwards proves
            // that the layer ends on the very first tick that reaches it.
            EXPECT_LT(before, 0.99996);
            EXPECT_GE(rig.state.Status.ThicknessMeasured, 0.99996);
        }
    }
    ASSERT_GT(endingTick, 0);
    // A crystal layer is ended by the loop itself; the optical evaluation must not be asked.
    EXPECT_EQ(rig.evaluation.calls, 0);
    // The sequence runs on; the next ticks do not start it again.
    rig.clock.advance(rig.scheduler, 100ms);
    const int step = rig.state.TerminateLayerStep;
    EXPECT_GE(step, 6);
    rig.loop.MonitorTick();
    // The thickness is still past the threshold, so a loop that started the sequence again would
    // set the step back.
    EXPECT_EQ(rig.state.TerminateLayerStep, step);
}

TEST(OMTestSimulation, ACrystalLayerEndsAtItsTargetNotATickPastIt)
{
    struct Case
    {
        double rate, variation, target;
    };
    // At 20 A/s a tick adds 0.004 kA, so a whole tick too many would show clearly. The 0.0511 kA
    // target is no multiple of the 0.00066 kA that 3.3 A/s adds, so the last step cannot just
    // happen to fit.
    for (const Case c : {Case{20.0, 0.0, 0.12}, Case{7.0, 5.0, 0.1}, Case{3.3, 1.0, 0.0511}}) {
        SCOPED_TRACE(c.rate);
        SimRig rig;
        rig.process.runSheet.F1Book3.setText(1, TermCol::Cutoff, "Crystal");
        rig.state.Status.LayerXtalTarget = c.target;
        rig.state.Layer.LayerRateSetPoint = c.rate;
        rig.state.RateVariation = c.variation;
        double ended = -1.0;
        for (int i = 0; i < 2000 && rig.state.RunStateText == MonitorLoop::kOMTestDepositState; ++i) {
            rig.loop.MonitorTick();
            // The reading is kept only while the target is above zero, so one taken after the
            // target has been cleared cannot replace it. The last check then shows that nothing
            // was deposited afterwards.
            if (rig.state.Status.LayerXtalTarget > 0.0)
                ended = rig.state.Status.ThicknessMeasured;
            rig.clock.advance(rig.scheduler, 200ms);
        }
        ASSERT_EQ(rig.state.RunStateText, "End of Layer - OM Test");
        EXPECT_LE(ended, c.target + 1e-12);
        EXPECT_GE(ended, c.target - OMTestSimulation::kCrystalEndMarginKA);
        EXPECT_NEAR(rig.state.Status.ThicknessMeasured, ended, 1e-12);
    }
}

// A tick outside deposit clears rate, timer and fit and moves the chart's time base up to the
// current chart time, but keeps the thickness. All fields start at values that differ from the
// expected ones, so a tick that does nothing fails.
TEST(OMTestSimulation, OutsideDepositTheLayerClockRestarts)
{
    SimRig rig;
    rig.scheduler.addJob(job::kOpticalFit, 500ms, [] {}, true);
    rig.state.RunStateText = "End of Layer - OM Test";
    rig.state.Status.RateMeasured = 2.0;
    rig.state.Status.DepositTimer = 4000;
    rig.state.Status.ThicknessMeasured = 0.7;
    rig.state.OMFitReady = true;
    rig.state.Layer.OMChartTime = 9000;
    rig.loop.MonitorTick();
    EXPECT_EQ(rig.state.Status.RateMeasured, 0.0);
    EXPECT_EQ(rig.state.Status.DepositTimer, 0);
    EXPECT_EQ(rig.state.Status.ThicknessMeasured, 0.7);
    EXPECT_FALSE(rig.state.OMFitReady);
    EXPECT_FALSE(rig.scheduler.isEnabled(job::kOpticalFit));
    EXPECT_EQ(rig.state.Layer.OMChartTimeBase, 9000);
    EXPECT_EQ(rig.evaluation.calls, 0);
    EXPECT_TRUE(rig.display.points.empty());
}

namespace {

// No predicted curves; every material reads n 1.5.
struct NoCurves : PredictedLayerCurves
{
    std::vector<double> layerSignals(int) const override { return {}; }
};
struct PlainMaterials : MaterialLookup
{
    void load(Library, const std::string&) override {}
    void nkAt(double, double& n, double& k) override
    {
        n = 1.5;
        k = 0.0;
    }
};

// Ends an optical layer once the simulated thickness reaches the layer's thickness.
struct DesignThicknessEvaluation : OpticalLayerEvaluation
{
    // The four pointers are filled in by the test after construction and must be set before the
    // first tick calls evaluate.
    MonitorState* state = nullptr;
    const MonitorProcessModel* process = nullptr;
    CommandSequencer* seq = nullptr;
    TimerScheduler* scheduler = nullptr;
    void evaluate(bool) override
    {
        const int r = state->Layer.CurrentLayer;
        // The sheet holds nm: 101 nm in row 1 gives 1.01 kA.
        const double kA = process->runSheet.F1Book1.number(r, BasicCol::CrystalThickness) / 100.0;
        // The thickness stays above the limit while the end-of-layer sequence runs; without the
        // check of the job, later ticks would start the sequence again.
        if (state->Status.ThicknessMeasured >= kA && !scheduler->isEnabled(job::kLayerTermination))
            seq->terminateLayer();
    }
};

// The displays of one window: the state panel is the loop display's, whichever job writes it.
struct SetupDisplay : RecordingSetupDisplay
{
    RecordingLoopDisplay* loop = nullptr;
    void showRunState(const std::string& text) override { loop->state = text; }
};
struct SequencerShows : RecordingSequencerDisplay
{
    RecordingLoopDisplay* loop = nullptr;
    void showRunState(const std::string& text) override { loop->state = text; }
};

} // namespace

TEST(OMTestSimulation, TestRunsEveryLayerOfTheRunInTurn)
{
    MonitorState state;
    VirtualClock clock;
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    MonitorClients clients{state, scheduler, clock, controller, companion, remote};
    RecordingLoopDisplay display;
    SequencerShows seqDisplay;
    seqDisplay.loop = &display;
    CommandSequencer seq{state, scheduler, clients, seqDisplay};
    LayerFixture layers{&state};
    RecordingNextLayerDisplay nextDisplay;
    NextLayerSequence sequence{state, scheduler, clock, layers.process, layers.preparation, seq, nextDisplay};
    NoCurves curves;
    PlainMaterials materials;
    SetupDisplay setupDisplay;
    setupDisplay.loop = &display;
    OpticalLayerSetup setup{state, scheduler, layers.process, curves, materials, seq, setupDisplay};
    DesignThicknessEvaluation evaluation;
    evaluation.state = &state;
    evaluation.process = &layers.process;
    evaluation.seq = &seq;
    evaluation.scheduler = &scheduler;
    MonitorLoop loop{state, scheduler, clock, layers.process, seq, display, evaluation};

    // Stand-ins for the test's prediction jobs: the layer's first prediction hands over to the
    // set-up; the signal follows the thickness.
    scheduler.addJob(job::kOMTestLayerHandOver, 200ms, [&] {
        // Makes the hand-over run once per arming. The set-up's tick count must be back at 0
        // before its job starts, or the new layer would not begin with the first set-up tick.
        scheduler.setEnabled(job::kOMTestLayerHandOver, false);
        state.Layer.OMSetupTick = 0;
        scheduler.start(job::kOpticalLayerSetup, 400ms);
    });
    scheduler.addJob(job::kOMTestSignal, 20ms, [&] {
        state.Status.OMSignal = 20.0 + 10.0 * state.Status.ThicknessMeasured;
        scheduler.setEnabled(job::kOMTestSignal, false);
    });

    // Ends are recorded when the end-of-layer sequence starts.
    struct End
    {
        int layer;
        double thickness;
    };
    std::vector<End> ends;
    bool wasEnding = false;

    // The test starts at layer 1.
    state.RateVariation = 2.0;
    state.RandomSeed = 99;
    state.OMTestMode = true;
    state.Layer.CurrentLayer = 1;
    state.Layer.StartLayerPending = true;
    state.Status.ThicknessMeasured = 0.0;
    state.Status.LayerXtalTarget = 0.0;
    setRunFlags(state, [](RunFlags& f) {
        f.NextLayerState = -1;
        f.RunMode = "Auto";
    });
    scheduler.start(job::kNextLayer, 100ms);

    // At most 5000 s of virtual time, a bound for a run that gets stuck. Steps of 25 ms are much
    // finer than the 200 ms tick, so an end is noticed before the thickness can move on.
    for (int i = 0; i < 200'000; ++i) {
        clock.advance(scheduler, 25ms);
        const bool ending = scheduler.isEnabled(job::kLayerTermination);
        // Only the change from idle to ending counts, which gives one entry per layer although the
        // job stays enabled over many steps.
        if (ending && !wasEnding)
            ends.push_back({state.Layer.CurrentLayer, state.Status.ThicknessMeasured});
        wasEnding = ending;
        if (!scheduler.isEnabled(job::kNextLayer) && state.Layer.CurrentLayer == 5 && ends.size() == 5 &&
            !ending)
            break;
    }

    ASSERT_EQ(ends.size(), 5u);
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        const End& e = ends[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(e.layer, r);
        if (r == 2) {
            // The crystal layer ends at its target, 1.0 kA.
            EXPECT_GE(e.thickness, 0.99996);
            // At 5 A/s with 2 % variation a tick adds at most 5.1 / 5000 = 0.00102 kA, so an end
            // may overshoot by no more than one tick.
            EXPECT_LT(e.thickness, 0.99996 + 0.00103);
        } else {
            const double kA = (100.0 + r) / 100.0;
            EXPECT_GE(e.thickness, kA);
            EXPECT_LT(e.thickness, kA + 0.00103);
        }
        const GridSheet& g = layers.process.F1Book9;
        // 0.11 nm is just over one tick's growth of 0.102 nm, the most by which the sheet and the
        // recorded end may be apart.
        EXPECT_NEAR(g.number(r, ErrorCol::DepositedThickness), e.thickness * 100.0, 0.11);
        EXPECT_EQ(g.number(r, ErrorCol::SignalToNoise), 80.0);
    }
    EXPECT_EQ(display.state, "End of Layer - OM Test");
    EXPECT_EQ(nextDisplay.endTitle.rfind("Process End", 0), 0u);
}
