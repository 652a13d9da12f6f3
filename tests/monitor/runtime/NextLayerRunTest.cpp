// A loaded run going from layer to layer on its own against the controller simulator, driven by
// the program's timer: START's pending layer 1 is prepared and uploaded, each Layer END the
// controller reports uploads the next layer, and the last one ends the process.
#include "common/NumberFormat.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/LayerFixture.h"
#include "monitor/model/MonitorFakes.h"
#include "SimulatorLink.h"
#include "support/RunSheetFixture.h"
#include "support/SimulatorProcess.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

namespace {

struct PassingTest final : RunSheetTestRunner
{
    RunSheetTestOutcome runRunSheetTest(MonitorProcessModel&) override { return {true, false, 0.4}; }
};

struct NoCurves final : PredictedLayerCurves
{
    std::vector<double> layerSignals(int) const override { return {}; }
};

class NextLayerRunTest : public RunSheetFixture
{
};

} // namespace

TEST_F(NextLayerRunTest, LayersFollowTheControllersLayerEndsUntilTheProcessEnds)
{
    // Rows 1 to 3 read C, B, A; each is terminated by the optical monitor, so the simulator ends a
    // layer only when the test says so.
    writeDesign("ABC", {{"A", 100}, {"B", 120}, {"C", 80}});
    std::vector<RunSheetLayer> rows;
    for (int i = 0; i < 3; ++i) {
        RunSheetLayer l = layer("Auto");
        l.opticalChip = i == 0 ? "W1" : " ";
        l.monitorWavelengthNm = 550.0;
        rows.push_back(l);
    }
    writeRunSheet("RS", "ABC", rows);
    FolderMaterials materials(m_folders);
    PassingTest runSheetTest;
    MonitorLoadResult loaded = loadRunSheetIntoMonitor(rst("RS"), m_folders, materials, &runSheetTest);
    ASSERT_EQ(loaded.outcome, MonitorLoadOutcome::Loaded) << loaded.message;
    const MonitorProcessModel process = std::move(loaded.model);
    ASSERT_EQ(process.RunLayerCount, 3);

    TempFolder stateFolder("layerrun");
    const QString socket = uniqueSocketName("layerrun");
    SimulatorProcess sim(QStringList{"--socket", socket, "--state-dir",
                                     QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                                     "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    const int probePort = sim.reported("probe-port");
    ASSERT_GT(probePort, 0);
    const auto get = [&](const std::string& id) {
        return SimulatorProcess::controlRun({"get", QString::fromStdString(id)}, socket)
            .output.trimmed()
            .toStdString();
    };
    const auto set = [&](const std::string& id, const std::string& value) {
        return SimulatorProcess::controlRun(
                   {"set", QString::fromStdString(id), QString::fromStdString(value)}, socket)
            .output.trimmed()
            .toStdString();
    };

    SimulatorLink link(socket, probePort);
    WallClock& clock = link.clock;
    TimerScheduler& scheduler = link.scheduler;
    SocketOpcClient& controller = link.controller;
    MonitorState& state = link.state;
    MonitorJobs& jobs = link.jobs;
    state.ControllerConfigured = true;
    state.MonitorCalibration.MFC1Size = 100.0;
    state.MonitorCalibration.MFC2Size = 100.0;
    RecordingSequencerDisplay sequencerDisplay;
    state.RunSheetName = "RS";
    CommandSequencer sequencer(state, scheduler, jobs.clients(), sequencerDisplay);
    RecordingPreparationPanel panel;
    panel.materials = {"A", "B", "C", "CO", "D"}; // the machine's sources in order
    LayerPreparation preparation(state, process, m_folders, panel);
    preparation.inputs = panel.inputs();
    RecordingNextLayerDisplay display;
    NextLayerSequence sequence(state, scheduler, clock, process, preparation, sequencer, display);
    NoCurves curves;
    RecordingSetupDisplay setupDisplay;
    OpticalLayerSetup setup(state, scheduler, process, curves, materials, sequencer, setupDisplay);

    controller.connectToServer();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp && controller.group(3).isConnected(); }, 8000));

    // START at layer 1: the start block, then the sequence with the pending layer.
    setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    sequencer.startBlock(CommandBlock::Start);
    state.Layer.CurrentLayer = 1;
    state.Layer.StartLayerPending = true;
    setRunFlags(state, [](RunFlags& f) {
        f.NextLayerState = -1;
        f.RunMode = "Auto";
    });
    scheduler.start(job::kNextLayer, std::chrono::milliseconds(100));

    // A controller reports a layer's end only after the layer has deposited for a while.
    const auto deposit = [] { waitUntil([] { return false; }, 1000); };
    const auto uploaded = [&](const std::string& layerNumber) {
        return waitUntil(
            [&] {
                return !scheduler.isEnabled(job::kNextLayer) &&
                       !scheduler.isEnabled(job::kOpticalLayerSetup) && !sequencer.active() &&
                       state.LayerParameterSet.Group3[1] == layerNumber;
            },
            // A layer takes about 5 s of real time (the next-layer states and the upload's 25 ms
            // steps); the bound leaves room for a loaded machine.
            60000);
    };
    ASSERT_TRUE(uploaded("1")) << display.refused;
    ASSERT_TRUE(sequencer.lastOutcome() && sequencer.lastOutcome()->ok);
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "C");
    EXPECT_EQ(get("VCX-20.Number.Layer Number"), "1");
    EXPECT_EQ(get("VCX-20.Number.Material Number"), "3");
    EXPECT_EQ(get("VCX-20.String.Termination"), "Auto");
    EXPECT_EQ(get("VCX-20.Float.Delta Thickness (kA)"), "1000");
    EXPECT_EQ(get("VCX-20.Number.Source"), "3");
    EXPECT_EQ(get("VCX-20.Float.Rate Set Point (A/s)"), "3");
    EXPECT_EQ(get("VCX-20.Flag.Upload Material Data"), "True");
    double target = 0.0, prepared = -1.0;
    EXPECT_TRUE(parseNumber(get("VCX-20.Float.Thickness Target (kA)"), target));
    EXPECT_TRUE(parseNumber(state.LayerParameterSet.Group3[5], prepared));
    EXPECT_GT(prepared, 0.0);
    EXPECT_NEAR(target, prepared, 1e-9);
    EXPECT_EQ(state.Layer.CurrentLayer, 1);
    EXPECT_EQ(setupDisplay.panels["Panel170"], "C");

    // The controller reports the end of layer 1: layer 2 follows.
    deposit();
    EXPECT_EQ(set("VCX-20.Flag.Layer END", "True"), "ok");
    ASSERT_TRUE(uploaded("2")) << display.refused;
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "B");
    EXPECT_EQ(get("VCX-20.Number.Layer Number"), "2");
    EXPECT_EQ(get("VCX-20.Flag.Layer END"), "False");
    EXPECT_EQ(display.title, "Layer 2      B");

    deposit();
    EXPECT_EQ(set("VCX-20.Flag.Layer END", "True"), "ok");
    ASSERT_TRUE(uploaded("3")) << display.refused;
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "A");

    // The last layer's end ends the process.
    deposit();
    EXPECT_EQ(set("VCX-20.Flag.Layer END", "True"), "ok");
    ASSERT_TRUE(waitUntil([&] { return state.Layer.ProcessEnded && !sequencer.active(); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return get("VCX-20.String.DM-State") == "Process End"; }, 5000))
        << get("VCX-20.String.DM-State");
    EXPECT_EQ(display.endTitle, "Process End  -  RS");
    EXPECT_EQ(display.runEnded, 1);
    EXPECT_EQ(state.Layer.CurrentLayer, 3);
    EXPECT_TRUE(display.refused.empty());
    EXPECT_TRUE(sequencerDisplay.failures.empty());
}
