// A plant operator's commands against the controller simulator, driven by the program's timer:
// START, a layer upload, STOP and RESUME, read back from the simulator's items.
#include "common/NumberFormat.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/SchedulerTimer.h"
#include "monitor/runtime/SocketOpcClient.h"

#include "monitor/model/MonitorFakes.h"
#include "SimulatorLink.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A one-material layer as the layer preparation fills it: a text of the item's kind for every item
// of the layer group.
LayerParameters fixtureLayer()
{
    LayerParameters set;
    const auto& ids = opcGroupItems(OpcClientKind::Controller, 3);
    // Every item gets a text that parses as its kind, derived from its index: a Number item at 7
    // gets "2", a Float item at 4 gets "4.5". The test's later wait for a measured thickness of
    // 4.5 depends on this pattern, so changing it means changing that wait too.
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::string& id = ids[k];
        if (id.starts_with("VCX-20.Flag."))
            set.Group3[k] = "0";
        else if (id.starts_with("VCX-20.Number."))
            set.Group3[k] = std::to_string(k % 5);
        else if (id.starts_with("VCX-20.Float."))
            set.Group3[k] = std::to_string(k) + ".5";
        else
            set.Group3[k] = "Text " + std::to_string(k);
    }
    // These fixed values replace what the loop wrote, so they must come after it. The test reads
    // "SiO2", "1.234" and "Optical" back by item name, which also shows that each position lands
    // on the intended item.
    set.Group3[0] = "SiO2";
    set.Group3[5] = "1.234";
    set.Group3[10] = "Optical";
    set.Group3[62] = "1";
    return set;
}

TEST(CommandSequencerRun, StartUploadStopAndResumeReachTheController)
{
    // Declared before the simulator, so it is destroyed after it and the state directory exists
    // for as long as the simulator object does.
    TempFolder stateFolder("seqrun");
    const QString socket = uniqueSocketName("seqrun");
    SimulatorProcess sim(QStringList{"--socket", socket, "--state-dir",
                                     QString::fromStdString(stateFolder.path().string()), "--probe-port", "0",
                                     "--heartbeat-ms", "100"});
    ASSERT_TRUE(sim.start());
    // The simulator was started with probe port 0, so the port actually in use has to be read back
    // before the link can be built.
    const int probePort = sim.reported("probe-port");
    ASSERT_GT(probePort, 0);
    // Asks the simulator itself through a separate control command, so the checks don't rest on
    // the monitor's own copy of the values. Trimming removes the line end that would break the
    // exact comparisons.
    const auto get = [&](const std::string& id) {
        return SimulatorProcess::controlRun({"get", QString::fromStdString(id)}, socket)
            .output.trimmed()
            .toStdString();
    };

    SimulatorLink link(socket, probePort);
    TimerScheduler& scheduler = link.scheduler;
    SocketOpcClient& controller = link.controller;
    MonitorState& state = link.state;
    MonitorJobs& jobs = link.jobs;
    RecordingLinkDisplay& linkDisplay = link.linkDisplay;
    state.ControllerConfigured = true;
    RecordingSequencerDisplay display;
    state.RunSheetName = "Bandpass";
    state.RunNumber = "12";
    CommandSequencer sequencer(state, scheduler, jobs.clients(), display);

    controller.connectToServer();
    // LinkUp alone is not enough: the layer group, 3, must be connected as well before a block is
    // started.
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp && controller.group(3).isConnected(); }, 8000));
    // Starts one block and waits until the sequencer is idle again, so blocks never overlap. The
    // ASSERT keeps an absent outcome from being dereferenced, but it leaves only this lambda; the
    // test body carries on after it.
    const auto runBlock = [&](CommandBlock block) {
        sequencer.startBlock(block);
        EXPECT_TRUE(waitUntil([&] { return !sequencer.active(); }, 10000))
            << CommandSequencer::blockName(block);
        ASSERT_TRUE(sequencer.lastOutcome());
        EXPECT_TRUE(sequencer.lastOutcome()->ok) << sequencer.lastOutcome()->message;
    };

    runBlock(CommandBlock::Start);
    EXPECT_EQ(get("VCX-20.Flag.Process Start"), "True");
    EXPECT_EQ(get("VCX-20.Flag.Process IS Running"), "True");
    // The sheet name and run number set in the state are joined with two spaces before "Run#".
    EXPECT_EQ(get("VCX-20.String.Last Process Run Sheet"), "Bandpass  Run# 12");

    // The layer must be in the state before the upload block starts.
    state.LayerParameterSet = fixtureLayer();
    runBlock(CommandBlock::LayerUpload);
    EXPECT_EQ(get("VCX-20.Flag.Upload Material Data"), "True");
    EXPECT_EQ(get("VCX-20.String.Layer Material"), "SiO2");
    EXPECT_EQ(get("VCX-20.Float.Thickness Target (kA)"), "1.234");
    EXPECT_EQ(get("VCX-20.String.Termination"), "Optical");
    EXPECT_EQ(get("VCX-20.Number.FIRST Material"), "1");
    EXPECT_TRUE(controller.group(0).isConnected());
    EXPECT_FALSE(state.ProcessStopped);

    // The controller takes the layer once the upload's writes have settled: its crystal starts from
    // the upload's initial thickness.
    EXPECT_TRUE(waitUntil([&] { return state.Status.ThicknessMeasured >= 4.5 - 0.0005; }, 10000));
    runBlock(CommandBlock::Stop);
    EXPECT_EQ(get("VCX-20.Flag.AUTO-Deposition"), "False");
    EXPECT_EQ(get("VCX-20.Flag.Stravu Process Stopped"), "True");

    // The monitor has read the stopped controller's thickness.
    EXPECT_TRUE(waitUntil(
        [&] {
            double controllerKA = -1.0;
            return parseNumber(get("VCX-20.Float.Thickness Measured (kA)"), controllerKA) &&
                   std::abs(state.Status.ThicknessMeasured - controllerKA) < 0.0005;
        },
        10000));
    // Taken before RESUME, while deposition is off, because the measured thickness can move again
    // once the layer goes on.
    const double atStop = state.Status.ThicknessMeasured;
    runBlock(CommandBlock::Resume);
    EXPECT_EQ(get("VCX-20.Flag.AUTO-Deposition"), "True");
    EXPECT_EQ(get("VCX-20.Flag.Stravu Process Stopped"), "False");
    // The layer goes on from the thickness the monitor read last.
    double initial = -1.0;
    // The starting value of -1 makes the comparison below fail too if the text can't be parsed.
    EXPECT_TRUE(parseNumber(get("VCX-20.Float.Initial Thickness (kA)"), initial));
    EXPECT_NEAR(initial, atStop, 0.0005);

    // Covers all four blocks, since the same display recorded the whole run.
    EXPECT_TRUE(display.failures.empty());
    EXPECT_TRUE(state.LinkUp);
    EXPECT_FALSE(linkDisplay.timeOut);
}

} // namespace
