// The monitor's run control and command sequencer against the controller simulator in-process, on
// one clock the test moves: a crystal layer stopped short of its target and resumed to a target
// confirmed by hand.
#include "ControllerSimulator.h"
#include "InProcessLink.h"
#include "InProcessOpcClient.h"
#include "LayerUpload.h"
#include "SimulationLoop.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "link/RecordingOpcClient.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/MonitorFakes.h"
#include "monitor/model/run/RunControl.h"
#include "support/TempFolder.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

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

// The run buttons' panel.
struct ResumeDisplay : RunControlDisplay
{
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
    void noteResetProblem(const std::string&) override {}
    void showOperatorNote(const std::string&) override {}
};

// The controller simulator behind its in-process link, and the monitor's link jobs, sequencer and
// run control over the controller's client, all on one loop.
struct ResumeRig
{
    // The initialisers run in the order in which the members are declared, not in the order
    // written here. The controller gets references to the clock and trace, so both must be
    // declared before it.
    explicit ResumeRig(const std::filesystem::path& traceFile)
        : trace(traceFile), controller(clock, options(), &trace), link(controller, clock),
          client(OpcClientKind::Controller, link), folders(deriveDataFolders(tmp.path())), loop(clock)
    {
        std::filesystem::create_directories(folders.LogDataFolder);
        std::filesystem::create_directories(folders.LogEventFolder);
        loop.add(controller);
        loop.add(link);
        loop.add(scheduler);
        // The monitor's state is set by hand to a run in deposit with a configured controller, so
        // the test need not go through the steps that lead there.
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        state.RunStateText = "Deposit";
        state.RunNumber = "R1";
        state.RunSheetName = "RS";
    }
    ControllerSimulator::Options options()
    {
        ControllerSimulator::Options o;
        // The plant's monotonic time comes from the test's clock, not the machine's. The lambda
        // keeps a pointer to this rig, so the rig must stay where it was built.
        o.plant.monotonicMs = [this] { return static_cast<double>(clock.now().count()); };
        return o;
    }
    void runBlock(CommandBlock block)
    {
        sequencer.startBlock(block);
        // A failed assertion here returns only from this helper; the calling test goes on to its
        // next line.
        ASSERT_TRUE(loop.runUntil([&] { return !sequencer.active(); }, 30s)) << CommandSequencer::blockName(block);
        // The sequencer is also inactive after a block that failed, so the outcome has to be
        // checked separately.
        ASSERT_TRUE(sequencer.lastOutcome() && sequencer.lastOutcome()->ok);
    }
    std::string value(int group, int index) const
    {
        // Reads the controller itself, not the monitor's client, so the value does not depend on
        // what the link has delivered so far.
        return controller.item(opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index)))
            .value;
    }

    // The declaration order matters: members that hold references, such as jobs, sequencer and
    // run, come after the objects they refer to and are destroyed before them.
    TempFolder tmp{"resume"};
    ManualClock clock;
    RunTrace trace;
    ControllerSimulator controller;
    InProcessLink link;
    InProcessOpcClient client;
    RecordingOpcClient companion{OpcClientKind::Companion};
    RecordingOpcClient remote{OpcClientKind::Remote};
    DataFolders folders;
    SimulationLoop loop;
    TimerScheduler scheduler{clock};
    MonitorState state;
    FakeHostCheck network;
    RecordingStatusDisplay statusDisplay;
    RecordingLinkDisplay linkDisplay;
    MonitorJobs jobs{state, scheduler, clock, client, companion, remote, network, statusDisplay, linkDisplay, "127.0.0.1"};
    RecordingSequencerDisplay sequencerDisplay;
    CommandSequencer sequencer{state, scheduler, jobs.clients(), sequencerDisplay};
    NoSamples samples;
    DataLogging logging{state, scheduler, clock, folders, samples, samples};
    ResumeDisplay display;
    RunControl run{state, scheduler, clock, sequencer, logging, client, {}, display, [] { return 3; }};
};

// The trace's crystal thickness samples, in kA, in time order.
std::vector<double> thicknessSamples(const std::filesystem::path& traceFile)
{
    // A file that cannot be opened gives an empty list, which the caller's check on the number of
    // samples catches.
    std::ifstream in(traceFile);
    std::vector<double> out;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(" thickness=");
        if (line.rfind("sample ", 0) != 0 || at == std::string::npos)
            continue;
        // 11 is the length of " thickness=" with its leading blank. The value runs to the next
        // blank; if none follows, the length passed to substr is larger than the rest and the
        // value runs to the line's end.
        const auto start = at + 11;
        double v = 0.0;
        if (parseNumber(line.substr(start, line.find(' ', start) - start), v))
            out.push_back(v);
    }
    return out;
}

// Layer 3 (target 0.8955 kA) stopped at about 0.795 kA and resumed to 1.200 kA confirmed by hand:
// the controller goes on from the thickness reached and ends the layer at the new target, within
// one process step of the rate; the thickness never starts again from 0.
TEST(InProcessResume, AConfirmedTargetEndsTheLayerThereFromTheThicknessReached)
{
    TempFolder folder("resumetrace");
    const auto traceFile = folder.path() / "run.trace";
    ResumeRig rig(traceFile);
    rig.client.connectToServer();
    // Group 3 must be connected as well as the link, since the layer's parameters are written to
    // its items.
    ASSERT_TRUE(rig.loop.runUntil([&] { return rig.state.LinkUp && rig.client.group(3).isConnected(); }, 10s));

    constexpr double kRate = 5.0; // A/s
    setRunFlags(rig.state, [](RunFlags& f) { f.ProcessRunning = true; });
    rig.runBlock(CommandBlock::Start);
    // The upload list covers several groups; only the texts of group 3 go into the parameter set,
    // each at its own item index, before the LayerUpload block runs.
    for (const auto& [group, item, text] : layerUploadWrites({3, "SiO2", "Crystal", 0.8955, kRate, 0, 0}))
        if (group == 3)
            rig.state.LayerParameterSet.Group3[static_cast<std::size_t>(item)] = text;
    rig.runBlock(CommandBlock::LayerUpload);
    // Waits for the thickness the monitor has read, which can trail the controller's own. At 5
    // A/s, 0.795 kA takes about 159 s of deposition, well inside the limit.
    ASSERT_TRUE(rig.loop.runUntil([&] { return rig.state.Status.ThicknessMeasured >= 0.795; }, 300s));

    rig.run.stop();
    ASSERT_TRUE(rig.loop.runUntil([&] { return !rig.sequencer.active(); }, 10s));
    rig.loop.advance(2s);
    EXPECT_EQ(rig.value(0, 24), "Process Stopped");
    // Taken only once the controller stands still, as the exact value against which the resume is
    // measured.
    const double reached = rig.controller.process().crystalThicknessKA();
    EXPECT_LT(reached, 0.8955);

    // The confirmed target has to be in place before start(), which resumes the stopped layer
    // here.
    rig.state.ManualTarget = "1.200";
    rig.run.start();
    ASSERT_TRUE(rig.loop.runUntil([&] { return !rig.sequencer.active(); }, 10s));
    double initial = -1.0;
    ASSERT_TRUE(parseNumber(rig.value(3, 4), initial));
    // 0.0005 kA is half a step in the third decimal, so a thickness of 0.7953 written as "0.795"
    // still passes.
    EXPECT_NEAR(initial, reached, 0.0005);
    double target = 0.0;
    ASSERT_TRUE(parseNumber(rig.value(3, 5), target));
    EXPECT_DOUBLE_EQ(target, 1.2);
    EXPECT_EQ(rig.value(3, 10), "Crystal");

    ASSERT_TRUE(rig.loop.runUntil([&] { return rig.value(0, 24) == "End of Layer"; }, 300s));
    // One step of the process at the rate: 0.1 s at 5 A/s.
    const double oneStepKA = kRate * 0.1 / 1000.0;
    EXPECT_GE(rig.controller.process().crystalThicknessKA(), 1.2);
    // With steps of 0.0005 kA the layer may end at 1.2005 kA at most; the 1e-9 only absorbs
    // rounding in the sum.
    EXPECT_LE(rig.controller.process().crystalThicknessKA(), 1.2 + oneStepKA + 1e-9);

    const std::vector<double> samples = thicknessSamples(traceFile);
    // Also guards the call to back() below, which needs at least one sample.
    ASSERT_GT(samples.size(), 100u);
    double lowestAfterStop = samples.back();
    for (std::size_t k = 1; k < samples.size(); ++k) {
        // The slack allows for the small drop when the controller takes over the rounded initial
        // thickness on resume.
        EXPECT_GE(samples[k], samples[k - 1] - 0.0005) << "the thickness went back at sample " << k;
        // Looks at the sample after each one that had already come up to the stopped thickness. A
        // restart from 0 would follow such a sample and pull the lowest value down to 0, failing
        // the check after the loop.
        if (samples[k - 1] >= reached - 0.0005)
            lowestAfterStop = std::min(lowestAfterStop, samples[k]);
    }
    EXPECT_GE(lowestAfterStop, reached - 0.0005);
}

} // namespace
