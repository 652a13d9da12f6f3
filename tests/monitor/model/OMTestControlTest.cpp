/*
 * Runs the control of the optical-monitor test together with the monitor's run machinery in
 * virtual time. The fixture loads a run sheet from files, records the predicted curves as
 * reference traces and wires the parts to recording displays; load has to come first, as it
 * creates the objects the tests use. Button calls then drive simulated deposition, a polling loop
 * notes where layers end, and the results are read from the F1Book9 grid. The last two tests need
 * no files: they build the control on the layer fixture and check the signal-to-noise figure and
 * the continuous simulation.
 */
#include "monitor/model/optical/OMTestControl.h"

#include "monitor/model/JobNames.h"
#include "LayerFixture.h"
#include "LoopFakes.h"
#include "MonitorFakes.h"

#include "common/NumberFormat.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/optical/ErrorAnalysisGrid.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/optical/MonitorPrediction.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The page as the window would show it; the state panel is the loop display's.
struct RecordingTestDisplay : OMTestDisplay
{
    // Not owned. It has to be set before the first run state is shown, since showRunState writes
    // through it without a check.
    RecordingLoopDisplay* loop = nullptr;
    // Overwritten in place by each showPanel, so a reference taken once, as the tests do with p,
    // shows the latest panel after later clicks.
    OMTestPanel shown;
    std::vector<int> chartResets;
    std::vector<std::string> failures;

    void showRunState(const std::string& text) override { loop->state = text; }
    void showPanel(const OMTestPanel& panel) override { shown = panel; }
    void resetCrystalChart(int layer) override { chartResets.push_back(layer); }
    void showTestFailure(const std::string& message) override { failures.push_back(message); }
};

// The predicted curve of every layer as the prediction draws it: the layers' reference traces.
struct RecordedCurves : PredictedLayerCurves, MonitorPredictionSink
{
    std::map<int, std::vector<double>> signals;
    std::vector<double> layerSignals(int row) const override
    {
        // A row that was never predicted gives an empty curve, and the lookup does not add an
        // entry for it.
        const auto it = signals.find(row);
        return it == signals.end() ? std::vector<double>{} : it->second;
    }
    // Also creates the row's entry if there is none. Clearing first makes a repeated prediction
    // replace the curve instead of extending it.
    void clearLayer(int row) override { signals[row].clear(); }
    // Only the signal values are kept; their order in the list stands in for the position along
    // the layer.
    void curvePoint(int row, Point p, unsigned) override { signals[row].push_back(p.y); }
    void predictionRunning(bool) override {}
    void chartRange(double, double) override {}
    void hideLayer(int) override {}
    void turningPoints(int, const std::vector<Point>&) override {}
    void placeLabels(int, int) override {}
};

// Every job that writes the state panel writes the loop display's.
struct SetupShows : RecordingSetupDisplay
{
    RecordingLoopDisplay* loop = nullptr;
    void showRunState(const std::string& text) override { loop->state = text; }
};
struct SequencerShows : RecordingSequencerDisplay
{
    RecordingLoopDisplay* loop = nullptr;
    void showRunState(const std::string& text) override { loop->state = text; }
};

// The monitor's run machinery over a run sheet loaded from the fixture's files: the sequencer,
// next-layer sequence, layer set-up, loop with its simulated deposition, the optical fits and
// termination rules, the prediction of the simulated signal, and the test's control, driven in
// virtual time.
class OMTestRun : public RunSheetFixture
{
protected:
    // Design ABC gives rows C, B, A: C 80 nm and B 120 nm watched on chip W1 at 550 nm, A by crystal.
    void load(const std::vector<RunSheetLayer>& layers)
    {
        // The design is listed from A to C while the run's rows go from C to A, so row 1 is the 80
        // nm layer and row 3 the 100 nm one.
        writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
        writeRunSheet("RS", "ABC", layers);
        FolderMaterials loadMaterials(m_folders);
        PredictionTestRunner test(loadMaterials, 0.1);
        MonitorLoadResult result = loadRunSheetIntoMonitor(rst("RS"), m_folders, loadMaterials, &test);
        ASSERT_EQ(result.outcome, MonitorLoadOutcome::Loaded) << result.message;
        // The loaded run has to be in the member before build, which hands the member to the parts
        // and reads the layer count from it.
        process = std::move(result.model);
        build();
    }

    static RunSheetLayer watched(const std::string& chip, double nm, const std::string& cutoff = "Auto")
    {
        RunSheetLayer l = layer(cutoff);
        l.opticalChip = chip;
        l.monitorWavelengthNm = nm;
        return l;
    }

    // Creates the parts in the order of their dependencies: the clients for the sequencer, the
    // sequencer and the preparation for the next-layer sequence, the evaluation for the loop, and
    // the grid for the control.
    void build()
    {
        panel.materials = {"A", "B", "C"};
        materials = std::make_unique<FolderMaterials>(m_folders);
        clients = std::make_unique<MonitorClients>(state, scheduler, clock, controller, companion, remote);
        // The three displays are pointed at one state text, so a test can follow the run in
        // display.state no matter which part wrote last.
        seqDisplay.loop = &display;
        setupDisplay.loop = &display;
        testDisplay.loop = &display;
        sequencer = std::make_unique<CommandSequencer>(state, scheduler, *clients, seqDisplay);
        preparation = std::make_unique<LayerPreparation>(state, process, m_folders, panel);
        preparation->inputs = panel.inputs();
        next = std::make_unique<NextLayerSequence>(state, scheduler, clock, process, *preparation, *sequencer,
                                                   nextDisplay);
        setup = std::make_unique<OpticalLayerSetup>(state, scheduler, process, curves, *materials, *sequencer,
                                                    setupDisplay);
        // The first callback reads the run state text at the time of the call, not a copy from
        // now; the second answers false throughout.
        evaluation = std::make_unique<OpticalMonitorJobs>(
            state, scheduler, clock, process, *sequencer, [this] { return state.RunStateText; },
            [] { return false; });
        loop =
            std::make_unique<MonitorLoop>(state, scheduler, clock, process, *sequencer, display, *evaluation);
        prediction = std::make_unique<MonitorPrediction>(process, *materials, &state);
        grid = std::make_unique<ErrorAnalysisGrid>(process, state.Random);
        control = std::make_unique<OMTestControl>(state, scheduler, process, *sequencer, *grid, testDisplay);
        control->setPrediction(prediction.get());
        // The sink is attached for this one prediction, which fills the curves the layer set-up
        // was given as references. Detached again, a later prediction through the same object
        // leaves those traces as they are.
        prediction->sink = &curves;
        prediction->predictRange(1, process.RunLayerCount);
        prediction->sink = nullptr;
        // A fixed seed makes the simulated noise and rate variations repeat from run to run, so
        // the tolerances in the tests meet the same numbers each time.
        state.RandomSeed = 20261213;
        state.MaxPDP = 400;
        state.OMStabilityFactor = 1.0;
    }

    // Runs until `done` holds or `limit` of virtual time has passed; records each layer's end.
    template <class Done> void runUntil(Done done, std::chrono::milliseconds limit = 3600s)
    {
        // The limit is virtual time; the default of one hour comes to at most 72,000 steps of 50
        // ms. Reaching it is not reported here, so callers check their condition again afterwards.
        const auto until = clock.now() + limit;
        while (clock.now() < until && !done()) {
            clock.advance(scheduler, 50ms);
            // An end is recorded on the step at which the termination job is first seen enabled.
            // The job may stay enabled over several steps, and without the comparison with the
            // previous step one layer would be entered more than once.
            const bool ending = scheduler.isEnabled(job::kLayerTermination);
            if (ending && !wasEnding)
                ends.push_back({state.Layer.CurrentLayer, state.Status.ThicknessMeasured});
            wasEnding = ending;
        }
    }
    // Compares only the beginning, because the title goes on with the name of the run sheet, as in
    // "Process End  -  RS".
    bool testEnded() const { return nextDisplay.endTitle.rfind("Process End", 0) == 0; }

    struct End
    {
        int layer;
        // In kilo-angstrom, as the monitor measures it; times 100 gives the nanometres of the
        // grid, so 0.8 stands for 80 nm.
        double thicknessKA;
    };
    std::vector<End> ends;
    // Kept in the fixture and not in runUntil, so that an end spanning two calls is still counted
    // once.
    bool wasEnding = false;

    MonitorProcessModel process;
    MonitorState state;
    VirtualClock clock;
    // Built on the clock, which therefore has to be declared before it.
    TimerScheduler scheduler{clock};
    RecordingOpcClient controller{OpcClientKind::Controller};
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    RecordingLoopDisplay display;
    SequencerShows seqDisplay;
    SetupShows setupDisplay;
    RecordingTestDisplay testDisplay;
    RecordingNextLayerDisplay nextDisplay;
    RecordingPreparationPanel panel;
    RecordedCurves curves;
    // The parts come after the plain members they are built from. Members are destroyed in reverse
    // order, so the parts go first and the state, scheduler and displays outlive them.
    std::unique_ptr<FolderMaterials> materials;
    std::unique_ptr<MonitorClients> clients;
    std::unique_ptr<CommandSequencer> sequencer;
    std::unique_ptr<LayerPreparation> preparation;
    std::unique_ptr<NextLayerSequence> next;
    std::unique_ptr<OpticalLayerSetup> setup;
    std::unique_ptr<OpticalMonitorJobs> evaluation;
    std::unique_ptr<MonitorLoop> loop;
    std::unique_ptr<MonitorPrediction> prediction;
    std::unique_ptr<ErrorAnalysisGrid> grid;
    std::unique_ptr<OMTestControl> control;
};

TEST_F(OMTestRun, StartRunsEveryLayerToItsEndAndShowsWhereItStopped)
{
    // The second layer has a blank chip and stays on W1; the third has the crystal cutoff, so a
    // single run covers both kinds of termination.
    load({watched("W1", 550.0), watched(" ", 550.0), layer("Crystal")});
    // Noise 0.02 % and rate variation 2.5 %, chosen after START (which resets the noise).
    control->selectRate(1);
    control->Start_OMClick(1);
    EXPECT_TRUE(state.OMTestMode);
    EXPECT_EQ(testDisplay.shown.noiseChoice, 0);
    EXPECT_FALSE(testDisplay.shown.exportEnabled);
    EXPECT_TRUE(testDisplay.shown.stop);
    control->selectNoise(2);
    runUntil([&] { return testEnded(); });
    ASSERT_TRUE(testEnded());
    // Has to hold before the loop below, which reads one entry of ends for each of the three rows.
    ASSERT_EQ(ends.size(), 3u);
    // The sequence says the test is over; the control then unlocks the page like RESET.
    ASSERT_EQ(nextDisplay.omTestEnded, 1);
    // The recording display only counts the notice that the test is over, so the test passes it on
    // to the control itself.
    control->testEnded();
    EXPECT_FALSE(state.OMTestMode);
    EXPECT_EQ(display.state, OMTestControl::kEndState);
    EXPECT_TRUE(testDisplay.shown.exportEnabled && testDisplay.shown.start && !testDisplay.shown.stop);

    const GridSheet& g = process.F1Book9;
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ends[static_cast<std::size_t>(r - 1)].layer, r);
        // The optical rows may miss this value by one percent plus 0.5 nm: 1.3 nm for a design of
        // 80 nm and 1.7 nm for 120 nm.
        const double design = g.number(r, ErrorCol::CrystalThickness);
        const double deposited = g.number(r, ErrorCol::DepositedThickness);
        std::printf(
            "layer %d %-2s %-7s crystal %8.3f nm  deposited %8.3f nm  error %+7.3f nm (%+6.2f %%)  S/N %s\n",
            r, g.text(r, ErrorCol::Material).c_str(),
            process.runSheet.F1Book3.text(r, TermCol::Cutoff).c_str(), design, deposited, deposited - design,
            100.0 * (deposited - design) / design, g.text(r, ErrorCol::SignalToNoise).c_str());
        // The sign matters: a layer that ended too thick has a positive difference.
        EXPECT_NEAR(g.number(r, ErrorCol::DeltaThickness), deposited - design, 1e-9);
        if (r == 3) {
            // The crystal layer ends at its target; its S/N is that of the last simulated signal.
            EXPECT_GE(deposited, 0.99996 * design);
            // The window is deliberately lopsided: a design of 100 nm may end between 99.996 and
            // just under 100.2 nm, because the layer ends on reaching its target and may overshoot
            // a little.
            EXPECT_LT(deposited, design + 0.2);
        } else {
            // Optical layers end at their termination level, close to the design.
            EXPECT_NEAR(deposited, design, 0.01 * design + 0.5);
            // With noise the S/N is below the noiseless 80 dB.
            EXPECT_LT(g.number(r, ErrorCol::SignalToNoise), 80.0);
            // 20 dB corresponds to a signal ten times the noise; a lower figure would mean that
            // the noise setting is far stronger than the one chosen.
            EXPECT_GT(g.number(r, ErrorCol::SignalToNoise), 20.0);
        }
    }
}

TEST_F(OMTestRun, StopHoldsTheLayerResumeGoesOnNextEndsItAndResetUnlocks)
{
    // The same three layers as in the full run. Only the first two matter here, since the test is
    // reset during layer 2.
    load({watched("W1", 550.0), watched(" ", 550.0), layer("Crystal")});
    control->Start_OMClick(1);
    // Halfway through the first layer.
    runUntil([&] { return state.Status.ThicknessMeasured > 0.3; });
    ASSERT_EQ(display.state, OMTestControl::kDepositState);
    control->Stop_OMClick();
    EXPECT_EQ(display.state, OMTestControl::kStopState);
    const OMTestPanel& p = testDisplay.shown;
    EXPECT_EQ(p.startCaption, "RESUME");
    EXPECT_TRUE(p.start && p.next && p.reset);
    EXPECT_FALSE(p.stop || p.exportEnabled);
    // Kept for two checks: the thickness must not move while stopped, and it must go on from here
    // after RESUME.
    const double held = state.Status.ThicknessMeasured;
    // The condition never holds, so this simply lets 20 s pass. The exact comparison that follows
    // is possible because a held layer deposits nothing at all.
    runUntil([] { return false; }, 20s);
    EXPECT_EQ(state.Status.ThicknessMeasured, held);
    EXPECT_EQ(state.Layer.CurrentLayer, 1);

    // The same button as START, but after STOP it resumes: the layer and its thickness are kept,
    // and the caption changes back.
    control->Start_OMClick(1);
    // One entry in total for the START above and this RESUME, so the crystal chart is not reset
    // twice for the same layer.
    EXPECT_EQ(testDisplay.chartResets, std::vector<int>{1});
    EXPECT_EQ(p.startCaption, "START");
    EXPECT_EQ(display.state, OMTestControl::kDepositState);
    runUntil([] { return false; }, 2s);
    EXPECT_GT(state.Status.ThicknessMeasured, held);

    // NEXT after STOP ends the layer where it stands and chains the next one.
    control->Stop_OMClick();
    // Read after STOP, when the thickness no longer changes, so that it can be compared with the
    // grid once the layer has been ended.
    const double stopped = state.Status.ThicknessMeasured;
    control->NextL_OMClick();
    EXPECT_TRUE(p.stop);
    EXPECT_FALSE(p.start || p.next || p.reset || p.exportEnabled);
    // Both conditions are needed: the layer number moves on at the start of the change, while the
    // deposit state returns only when the new layer is running.
    runUntil([&] { return state.Layer.CurrentLayer == 2 && display.state == OMTestControl::kDepositState; });
    ASSERT_EQ(state.Layer.CurrentLayer, 2);
    // The grid holds nanometres and the measured value kilo-angstrom, hence the factor 100.
    EXPECT_NEAR(process.F1Book9.number(1, ErrorCol::DepositedThickness), stopped * 100.0, 1e-9);
    EXPECT_LT(process.F1Book9.number(1, ErrorCol::DepositedThickness),
              0.9 * process.F1Book9.number(1, ErrorCol::CrystalThickness));

    // RESET ends the test and leaves its rows for export; the next START empties them.
    control->Stop_OMClick();
    // Taken before RESET to show that the finished row survives it unchanged.
    const double finished = process.F1Book9.number(1, ErrorCol::DepositedThickness);
    control->Reset_OMClick();
    EXPECT_FALSE(state.OMTestMode);
    EXPECT_EQ(process.F1Book9.number(1, ErrorCol::DepositedThickness), finished);
    EXPECT_TRUE(p.start && p.exportEnabled && p.rowCommands && p.cellEditing && p.startLayerEdit);
    EXPECT_FALSE(p.next || p.reset || p.stop);
    EXPECT_FALSE(grid->locked);
}

TEST_F(OMTestRun, StartClearsTheRowsItWillProduceAndLocksTheBoxes)
{
    load({watched("W1", 550.0), watched(" ", 550.0), layer("Crystal")});
    // The value 2.0 in the error column works as a marker: a row that still shows it was left
    // alone, and an empty cell means the row was cleared.
    grid->setError(ErrorAnalysisGrid::Rows::All, 2.0);
    grid->setBox(1, true);
    // A start layer beyond the run changes no row and starts nothing, but locks the page.
    control->Start_OMClick(4);
    EXPECT_FALSE(state.OMTestMode);
    EXPECT_FALSE(scheduler.isEnabled(job::kNextLayer));
    EXPECT_EQ(process.F1Book9.number(3, ErrorAnalysisGrid::kErrorCol), 2.0);
    EXPECT_FALSE(testDisplay.shown.rowCommands);
    // A locked grid refuses the change and returns false; the box on row 1 is still checked
    // further down.
    EXPECT_FALSE(grid->setBox(1, false));
    // STOP followed by RESET takes the page out of the lock, so that the next START begins from an
    // unlocked page.
    control->Stop_OMClick();
    control->Reset_OMClick();

    // Clearing begins at the start layer: rows 2 and 3 are emptied, while row 1 keeps its 2.0.
    control->Start_OMClick(2);
    EXPECT_TRUE(state.OMTestMode);
    EXPECT_EQ(process.F1Book9.number(1, ErrorAnalysisGrid::kErrorCol), 2.0);
    EXPECT_TRUE(process.F1Book9.isEmpty(2, ErrorAnalysisGrid::kErrorCol));
    EXPECT_TRUE(process.F1Book9.isEmpty(3, ErrorCol::DepositedThickness));
    EXPECT_TRUE(grid->checked(1));

    // A production run in the controller's simulation mode empties its rows and locks the page.
    control->Stop_OMClick();
    control->Reset_OMClick();
    // A new marker value, so that what is left in row 2 cannot come from the earlier 2.0.
    grid->setError(ErrorAnalysisGrid::Rows::All, 1.0);
    // As with START, the rows before the given layer are kept: row 2 still has its 1.0 and row 3
    // is empty.
    control->lockForProduction(3);
    EXPECT_EQ(process.F1Book9.number(2, ErrorAnalysisGrid::kErrorCol), 1.0);
    EXPECT_TRUE(process.F1Book9.isEmpty(3, ErrorAnalysisGrid::kErrorCol));
    const OMTestPanel& p = testDisplay.shown;
    EXPECT_FALSE(p.start || p.next || p.reset || p.stop || p.exportEnabled || p.rowCommands || p.signal ||
                 p.startLayerEdit || p.cellEditing);
    EXPECT_TRUE(grid->locked);
}

TEST(OMTestControl, SignalToNoiseFollowsTheNoiseChoice)
{
    // At a signal of 50 %: 80 dB without noise, 20 log10(50 / 0.01) with the 0.01 choice.
    struct Case
    {
        int item;
        double expected;
    };
    // For item 1 the ratio is 50 / 0.01 = 5000, and 20 log10(5000) = 73.9794. Item 13 expects
    // 27.9588, which is 20 log10(25) and so a noise of 2. Item 0 has no noise to divide by and
    // gives the fixed 80.
    for (const Case c : {Case{0, 80.0}, Case{1, 73.9794}, Case{13, 27.9588}}) {
        SCOPED_TRACE(c.item);
        // Built anew for each case, so that a noise choice or a grid row from the previous case
        // cannot carry over.
        LayerFixture layers;
        MonitorRig rig;
        RecordingSequencerDisplay seqDisplay;
        MonitorClients clients{layers.state,   rig.scheduler, rig.clock,
                               rig.controller, rig.companion, rig.remote};
        CommandSequencer seq{layers.state, rig.scheduler, clients, seqDisplay};
        ErrorAnalysisGrid grid{layers.process, layers.state.Random};
        RecordingTestDisplay shown;
        RecordingLoopDisplay loopDisplay;
        shown.loop = &loopDisplay;
        OMTestControl control{layers.state, rig.scheduler, layers.process, seq, grid, shown};
        control.selectNoise(c.item);
        EXPECT_EQ(shown.shown.noiseChoice, c.item);
        // The simulation is not given the control; the noise choice reaches it through the monitor
        // state that both share.
        OMTestSimulation sim{layers.state, rig.scheduler, rig.clock, layers.process, seq};
        layers.state.Status.OMSignal = 50.0;
        // Computes the figure from the signal set just above and enters it in row 1 of the grid,
        // so the signal has to be set first.
        sim.recordErrorAnalysis();
        // The expected values are written with four decimals, and the tolerance of 5e-5 is half a
        // unit of the last one.
        EXPECT_NEAR(layers.process.F1Book9.number(1, ErrorCol::SignalToNoise), c.expected, 5e-5);
    }
}

// The monitor as the continuous simulation sees it.
struct RecordingContinuousHost : ContinuousSimulationHost
{
    // Starts the monitor where the cycle begins: a process that has ended, a run number to carry
    // over, and the controller in simulation mode.
    explicit RecordingContinuousHost(MonitorState& s) : monitor(s)
    {
        monitor.RunStateText = "Process End";
        monitor.RunNumber = "R-17";
        monitor.Status.SimulationMode = true;
    }
    MonitorState& monitor;
    std::vector<std::string> presses;

    void setRunNumber(const std::string& text) override
    {
        monitor.RunNumber = text;
        presses.push_back("run " + text);
    }
    void pressReset() override
    {
        presses.push_back("RESET");
        // Wipes the run number, so the cycle can only enter R-17 again if it took the number
        // before pressing RESET.
        monitor.RunNumber = " ";
        // Leaves "Process End" behind, so the cycle finds no second ended process and the list of
        // presses stays at one round.
        monitor.RunStateText = "Idle";
    }
    void runModeClick() override { presses.push_back("simulation mode"); }
    void selectSimulationNoise(int item) override { presses.push_back("noise " + std::to_string(item)); }
    void checkRateDisturbance() override { presses.push_back("rate disturbance"); }
    void pressStart() override { presses.push_back("START"); }
};

TEST(OMTestControl, ContinuousSimulationCyclesResetSimulationModeAndStart)
{
    LayerFixture layers;
    MonitorRig rig;
    RecordingSequencerDisplay seqDisplay;
    MonitorClients clients{layers.state, rig.scheduler, rig.clock, rig.controller, rig.companion, rig.remote};
    CommandSequencer seq{layers.state, rig.scheduler, clients, seqDisplay};
    ErrorAnalysisGrid grid{layers.process, layers.state.Random};
    RecordingTestDisplay shown;
    RecordingLoopDisplay loopDisplay;
    shown.loop = &loopDisplay;
    OMTestControl control{layers.state, rig.scheduler, layers.process, seq, grid, shown};
    RecordingContinuousHost host{layers.state};
    // The control calls back into the host, and the presses are recorded in the order of those
    // calls.
    control.setContinuousHost(&host);

    control.CheckBox39Click(true);
    rig.clock.advance(rig.scheduler, 29s);
    // After 29 s nothing has been pressed yet: the end of a process is not answered at once.
    EXPECT_TRUE(host.presses.empty());
    rig.clock.advance(rig.scheduler, 150s);
    // The order is part of the check. RESET comes first because it blanks the run number, and
    // START last, once the mode, run number, noise and rate disturbance are set.
    const std::vector<std::string> expected{"RESET",   "simulation mode",  "run R-17",
                                            "noise 3", "rate disturbance", "START"};
    EXPECT_EQ(host.presses, expected);
    // Back at 0, the cycle is ready for the next ended process.
    EXPECT_EQ(control.continuousSimState(), 0);

    // Without the controller's simulation the end of a process is left alone.
    host.presses.clear();
    // Has to be set again because RESET changed the text to "Idle"; with it, the missing
    // simulation mode is the only reason left for the cycle to stay quiet.
    layers.state.RunStateText = "Process End";
    layers.state.Status.SimulationMode = false;
    rig.clock.advance(rig.scheduler, 60s);
    EXPECT_TRUE(host.presses.empty());
    control.CheckBox39Click(false);
    // Clearing the check box switches the job itself off, so the cycle no longer polls the
    // monitor.
    EXPECT_FALSE(rig.scheduler.isEnabled(OMTestControl::kContinuousJob));
}

} // namespace
