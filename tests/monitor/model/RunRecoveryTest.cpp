// A run through a lost controller link: what the controller reports when it is back, compared with
// what the monitor knew, and the ways on the operator is offered.
#include "monitor/model/run/RunRecovery.h"

#include "link/ControllerItems.h"
#include "monitor/model/MonitorFakes.h"
#include "monitor/model/run/NextLayerSequence.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using W = WayOn;

TEST(ReconnectCheck, TheControllersReportGivesTheSoundWaysOn)
{
    // The run was in layer 3 at 0.7258 kA, depositing, layer 2 ended last.
    const LinkLossRecord known{3, 0.7258, "Deposit", 2, false};
    struct Case
    {
        const char* name;
        ControllerReport report;
        bool kept;
        std::vector<WayOn> ways;
    };
    const std::vector<Case> cases = {
        {"restarted, the layer kept", {"Deposit", 0.7301, 2}, true, {}},
        {"restarted stopped in the layer", {"Process Stopped", 0.7258, 2}, true, {}},
        {"the reading's last digit short", {"Soak 1", 0.7250, 2}, true, {}},
        {"back from an older state file", {"End of Layer", 0.6120, 2}, false, {W::ResumeLayer, W::EndLayer}},
        {"the layer started again from 0", {"Deposit", 0.0198, 2}, false, {W::ResumeLayer, W::EndLayer}},
        {"an earlier layer running", {"Deposit", 0.9000, 1}, false, {W::ResumeLayer, W::EndLayer}},
        {"no process", {"Standby", 0.0, 0}, false, {W::ResumeLayer, W::EndLayer}},
        {"the layer ended meanwhile", {"End of Layer", 0.8955, 3}, false, {W::NextLayer}},
        {"the run ended meanwhile", {"Process End", 0.8955, 3}, false, {W::NextLayer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReconnectVerdict v = checkReconnect(known, c.report);
        EXPECT_EQ(v.kept, c.kept);
        EXPECT_EQ(v.ways, c.ways);
        EXPECT_EQ(v.finding.empty(), c.kept);
    }
    EXPECT_EQ(checkReconnect(known, {"End of Layer", 0.6120, 2}).finding,
              "The controller does not hold layer 3 any more (it was restarted). The controller reports \"End of "
              "Layer\" at 0.612 kA, layer 2 ended last; the run was in layer 3 at 0.726 kA.");

    EXPECT_EQ(wayOnCaption(W::ResumeLayer, known, 5), "Resume layer 3 from 0.726 kA");
    EXPECT_EQ(wayOnCaption(W::EndLayer, known, 5), "End layer 3 at 0.726 kA and go on with layer 4");
    EXPECT_EQ(wayOnCaption(W::NextLayer, known, 5), "Go on with layer 4");
    EXPECT_EQ(wayOnCaption(W::EndLayer, known, 3), "End layer 3 at 0.726 kA and end the run");
    EXPECT_EQ(wayOnCaption(W::NextLayer, known, 3), "End the run");
}

struct RecordingRecoveryDisplay : RunRecoveryDisplay
{
    std::string finding;
    std::vector<WayOn> ways;
    std::vector<std::string> captions;
    int withdrawn = 0;
    void offerWaysOn(const std::string& f, const std::vector<WayOn>& w, const std::vector<std::string>& c) override
    {
        finding = f;
        ways = w;
        captions = c;
    }
    void withdrawWaysOn() override
    {
        ++withdrawn;
        ways.clear();
    }
};

// The link jobs, the sequencer and the recovery over a recording controller whose heartbeat rises
// while it is connected; a run in layer 3.
struct RecoveryRig : MonitorRig
{
    RecoveryRig()
    {
        state.SerialLinkUp = true;
        state.ControllerConfigured = true;
        controller.connectToServer();
        scheduler.addJob(
            "heartbeat", 300ms,
            [this] {
                if (controller.isConnected())
                    controller.deliverDataChange(0, StatusItem::kHeartbeat, std::to_string(++beat));
            },
            true);
        scheduler.addJob(NextLayerSequence::kJob, 100ms, [this] { ++nextLayerTicks; });
        report("Deposit", "0.7258", "2", "True", "False");
        clock.advance(scheduler, 2s);
        state.ProcessRunning = true;
        state.Layer.CurrentLayer = 3;
        state.LayerParameterSet.Group3[LayerItem::kLayerMaterial] = "SiO2";
        clock.advance(scheduler, 1s);
    }
    void report(const std::string& dmState, const std::string& thickness, const std::string& lastLayer,
                const std::string& running, const std::string& layerEnd)
    {
        controller.deliverDataChange(0, StatusItem::kDmState, dmState);
        controller.deliverDataChange(0, StatusItem::kThicknessMeasured, thickness);
        controller.deliverDataChange(0, StatusItem::kFirstLastLayer + 1, lastLayer);
        controller.deliverDataChange(0, StatusItem::kProcessRunning, running);
        controller.deliverDataChange(0, StatusItem::kLayerEnd, layerEnd);
    }
    // The controller goes away for a while and comes back reporting the given state.
    void restart(const std::string& dmState, const std::string& thickness, const std::string& lastLayer,
                 const std::string& running, const std::string& layerEnd)
    {
        network.answer = false;
        controller.dropConnection();
        clock.advance(scheduler, 3s);
        EXPECT_TRUE(state.ReconnectCheckPending);
        network.answer = true;
        clock.advance(scheduler, 1500ms);
        ASSERT_TRUE(controller.isConnected());
        report(dmState, thickness, lastLayer, running, layerEnd);
        clock.advance(scheduler, 3s);
    }
    RecordingSequencerDisplay seqDisplay;
    CommandSequencer seq{state, scheduler, jobs.clients(), seqDisplay};
    RecordingRecoveryDisplay display;
    RunRecovery recovery{state, scheduler, jobs.clients(), seq, display, [] { return 5; }};
    long long beat = 100;
    int nextLayerTicks = 0;
};

// A controller restarted from an older state (the end of layer 2) while the run was in layer 3: its
// stale layer end and idle process do not end the monitor's layer or its run; the operator is
// asked, and resuming uploads layer 3 again from the thickness reached after a start block.
TEST(RunRecovery, AControllerBackWithoutTheLayerAsksAndResumesFromTheThicknessReached)
{
    RecoveryRig r;
    ASSERT_TRUE(r.state.LinkLabelOn);
    ASSERT_TRUE(r.state.ProcessRunning);
    r.restart("End of Layer", "0.6120", "2", "False", "True");
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_EQ(r.nextLayerTicks, 0);
    ASSERT_TRUE(r.recovery.offered());
    EXPECT_EQ(r.display.ways, (std::vector<WayOn>{W::ResumeLayer, W::EndLayer}));
    EXPECT_EQ(r.display.captions,
              (std::vector<std::string>{"Resume layer 3 from 0.726 kA", "End layer 3 at 0.726 kA and go on with layer 4"}));
    EXPECT_EQ(r.state.MessageLog.back(), r.display.finding);

    EXPECT_FALSE(r.recovery.choose(W::NextLayer)); // not offered
    r.controller.clearWrites();
    ASSERT_TRUE(r.recovery.choose(W::ResumeLayer));
    EXPECT_FALSE(r.recovery.offered());
    EXPECT_EQ(r.display.withdrawn, 1);
    while (r.seq.active())
        r.clock.advance(r.scheduler, 25ms);
    ASSERT_TRUE(r.seq.lastOutcome() && r.seq.lastOutcome()->ok);
    EXPECT_EQ(r.seq.lastOutcome()->block, CommandBlock::LayerUpload);
    EXPECT_EQ(r.controller.value(0, StatusItem::kProcessRunning), "1"); // the start block went first
    EXPECT_EQ(r.controller.value(3, LayerItem::kInitialThickness), "0.726");
    EXPECT_EQ(r.controller.value(3, LayerItem::kLayerMaterial), "SiO2");
    EXPECT_EQ(r.controller.value(3, LayerItem::kAutoDeposition), "1");
    EXPECT_TRUE(r.state.ProcessRunning);
    EXPECT_FALSE(r.state.ProcessStopped);
    EXPECT_FALSE(r.state.ReconnectCheckPending);
    EXPECT_EQ(r.state.Layer.CurrentLayer, 3);

    // A layer end the controller reports afterwards is the run's again.
    r.controller.deliverDataChange(0, StatusItem::kLayerEnd, "False");
    r.clock.advance(r.scheduler, 300ms);
    r.controller.deliverDataChange(0, StatusItem::kLayerEnd, "True");
    r.clock.advance(r.scheduler, 300ms);
    EXPECT_GT(r.nextLayerTicks, 0);
}

TEST(RunRecovery, EndingTheLayerOrAControllerThatKeptItGoOnWithTheRun)
{
    {
        SCOPED_TRACE("end the layer");
        RecoveryRig r;
        r.restart("Standby", "0.0000", "0", "False", "False");
        ASSERT_TRUE(r.recovery.choose(W::EndLayer));
        r.clock.advance(r.scheduler, 300ms);
        EXPECT_GT(r.nextLayerTicks, 0);
        EXPECT_TRUE(r.state.ProcessStopped);
        EXPECT_TRUE(r.state.ProcessRunning);
        EXPECT_EQ(r.state.MessageLog.back(), "Layer 3 ended at 0.726 kA.");
    }
    {
        SCOPED_TRACE("the controller ended the layer itself");
        RecoveryRig r;
        r.restart("End of Layer", "0.8955", "3", "True", "True");
        EXPECT_EQ(r.display.ways, (std::vector<WayOn>{W::NextLayer}));
        EXPECT_EQ(r.nextLayerTicks, 0);
        ASSERT_TRUE(r.recovery.choose(W::NextLayer));
        EXPECT_FALSE(r.seq.active()); // the controller runs: no start block
        r.clock.advance(r.scheduler, 300ms);
        EXPECT_GT(r.nextLayerTicks, 0);
    }
    {
        SCOPED_TRACE("kept");
        RecoveryRig r;
        r.restart("Deposit", "0.7301", "2", "True", "False");
        EXPECT_FALSE(r.recovery.offered());
        EXPECT_FALSE(r.state.ReconnectCheckPending);
        EXPECT_TRUE(r.display.ways.empty());
        EXPECT_EQ(r.state.MessageLog.back(), "The link is back and the controller kept layer 3; the run goes on.");
        EXPECT_TRUE(r.state.ProcessRunning);
        EXPECT_FALSE(r.state.ProcessStopped);
    }
}

} // namespace
