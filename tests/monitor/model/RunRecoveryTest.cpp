// The reconnection check's account of where a lost link found the run: in a layer, or in the steps
// between two layers. The phases are fed as the session's phase job sees them.
#include "MonitorFakes.h"

#include "link/ControllerItems.h"
#include "monitor/model/JobNames.h"
#include "monitor/model/run/RunRecovery.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct RecordingRecoveryDisplay : RunRecoveryDisplay
{
    std::vector<std::string> findings;
    void offerWaysOn(const std::string& finding, const std::vector<WayOn>&, const std::vector<std::string>&) override
    {
        findings.push_back(finding);
    }
    void updateWaysOn(const std::string&, const std::vector<std::string>&) override {}
    void withdrawWaysOn() override {}
};

struct RecoveryRig : SequencerRig
{
    RecordingRecoveryDisplay display;
    RunRecovery recovery{state, scheduler, clients, seq, display, [] { return 6; }};

    RecoveryRig()
    {
        // The steps to the next layer and a layer's set-up, which a hold and a way on switch; their
        // own tests are elsewhere.
        for (const char* steps : {job::kNextLayer, job::kOpticalLayerSetup})
            scheduler.addJob(steps, std::chrono::milliseconds(100), [] {});
        controller.connectToServer();
        clients.onRunRead([this](int group, int index, const ItemReading& reading) {
            if (group == ControllerGroup::kLayer && index == LayerItem::kLayerNumber)
                recovery.layerNumberRead(reading.value);
        });
        state.LinkLabelOn = true;
        setRunFlags(state, [](RunFlags& f) { f.ProcessRunning = true; });
    }

    // The controller's report: its state, its thickness and the layer it is on.
    void report(const std::string& dmState, double kA, int layer)
    {
        const auto now = std::chrono::system_clock::now();
        state.Items.store(StatusItem::kDmState, dmState, 192, now);
        state.Items.store(StatusItem::kThicknessMeasured, std::to_string(kA), 192, now);
        state.Status.DMStateText = dmState;
        state.Status.ThicknessMeasured = kA;
        controller.setValue(ControllerGroup::kLayer, LayerItem::kLayerNumber, std::to_string(layer));
    }

    void tick(RunPhase phase, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            recovery.tick(phase);
    }

    // The link lost for a few ticks in `phase` and back with the controller reporting `dmState` at
    // `kA` in `layer`; then ticks until the check is done.
    void loseAndRegainLink(RunPhase phase, const std::string& dmState, double kA, int layer)
    {
        state.LinkLabelOn = false;
        tick(RunPhase::LinkLost, 5);
        report(dmState, kA, layer);
        state.LinkLabelOn = true;
        for (int i = 0; i < 60 && state.ReconnectCheckPending && !recovery.offered(); ++i)
            tick(phase);
    }

    // The question offered first, for a failure's message.
    std::string firstFinding() const { return display.findings.empty() ? std::string() : display.findings[0]; }

    // The loss was one in `layer`, and the controller back depositing it kept the run as it was.
    void expectLossKeptInLayer(int layer) const
    {
        EXPECT_FALSE(state.ReconnectCheckPending);
        EXPECT_FALSE(recovery.offered()) << firstFinding();
        EXPECT_FALSE(recovery.known().betweenLayers);
        EXPECT_EQ(recovery.known().layer, layer);
    }
};

// A layer's start that goes on into its own set-up steps (Starting, then NextLayer, before its
// deposit is seen) ends no layer: a link lost early in that layer's deposit is a loss in the layer,
// and a controller back depositing it further keeps the run as it was. A layer that was seen
// depositing and leaves Deposit (Starting) for the steps to the next layer has ended: a loss
// there is one between layers, and a controller back at that layer's end gets the next layer's
// upload again. The layer that ended is the one the run was in when the phase job last looked, also
// when the steps to the next layer have moved the run's layer on before it looks again.
TEST(RunRecovery, OnlyALayerSeenDepositingEndsFromItsStart)
{
    {
        SCOPED_TRACE("lost early in layer 2's deposit, after its start went into its set-up");
        RecoveryRig rig;
        rig.state.Layer.CurrentLayer = 1;
        rig.report("Deposit", 0.5, 1);
        rig.tick(RunPhase::Depositing, 3);
        rig.tick(RunPhase::NextLayer, 3);
        rig.state.Layer.CurrentLayer = 2;
        rig.tick(RunPhase::Starting, 3);
        rig.tick(RunPhase::NextLayer, 3);
        rig.report("Deposit", 0.01, 2);
        rig.tick(RunPhase::Depositing, 2);
        rig.loseAndRegainLink(RunPhase::Depositing, "Deposit", 0.08, 2);
        rig.expectLossKeptInLayer(2);
    }
    {
        // Seen in an end-to-end run on a loaded machine: the loss in layer 2 was taken as one after
        // layer 2's end, and the controller depositing layer 2 held as a layer the run never began.
        SCOPED_TRACE("lost in layer 2's deposit, the phase job late at layer 1's end");
        RecoveryRig rig;
        rig.state.Layer.CurrentLayer = 1;
        rig.report("Deposit", 0.5, 1);
        rig.tick(RunPhase::Depositing, 3);
        // The steps to the next layer moved the run on to layer 2 before the phase job saw them.
        rig.state.Layer.CurrentLayer = 2;
        rig.tick(RunPhase::NextLayer, 3);
        rig.report("Deposit", 0.01, 2);
        rig.tick(RunPhase::Depositing, 2);
        rig.loseAndRegainLink(RunPhase::Depositing, "Deposit", 0.55, 2);
        rig.expectLossKeptInLayer(2);
    }
    {
        // On a busy window thread layer 1's end-of-layer steps can run late: the controller's end
        // comes in meanwhile and the steps to layer 2 move the run on before they are over. Layer 2
        // was then taken as ended, and the controller depositing it after a lost link held as a
        // layer the run never began (the notes of an end-to-end run that stalled on a loaded machine).
        SCOPED_TRACE("lost in layer 2's deposit, layer 1's end-of-layer steps outlasting the move to layer 2");
        RecoveryRig rig;
        rig.state.Layer.CurrentLayer = 1;
        rig.report("Deposit", 0.5, 1);
        rig.tick(RunPhase::Depositing, 3);
        rig.tick(RunPhase::LayerEnding, 2);
        rig.state.Layer.CurrentLayer = 2;
        rig.tick(RunPhase::LayerEnding, 2);
        rig.tick(RunPhase::NextLayer, 3);
        rig.tick(RunPhase::Stopped, 2);
        rig.tick(RunPhase::Starting, 2);
        rig.report("Deposit", 0.01, 2);
        rig.tick(RunPhase::Depositing, 2);
        rig.loseAndRegainLink(RunPhase::Depositing, "Deposit", 0.46, 2);
        rig.expectLossKeptInLayer(2);
    }
    {
        SCOPED_TRACE("lost after layer 2 was seen depositing and left Deposit");
        RecoveryRig rig;
        rig.state.Layer.CurrentLayer = 2;
        rig.report("Deposit", 0.5, 2);
        rig.tick(RunPhase::Depositing, 3);
        rig.report("End of Layer", 0.9, 2);
        rig.tick(RunPhase::Starting, 2);
        rig.tick(RunPhase::NextLayer, 2);
        rig.state.LinkLabelOn = false;
        rig.tick(RunPhase::LinkLost);
        EXPECT_TRUE(rig.state.ReconnectCheckPending);
        EXPECT_TRUE(rig.recovery.known().betweenLayers);
        EXPECT_EQ(rig.recovery.known().layer, 2);
    }
}

// The run ended layer 2 by its signal and gave the controller's end command, which the link lost
// (a socket the client still took as connected): the controller, its state kept (its heartbeat
// counter went on), still deposits layer 2 when the link is back. That is the run's own layer, not
// one from an older state: it is neither held nor made a question (the run waited for ever for a
// way on no one took). The end is sent again at once with a note naming what was deposited past
// it, and the run's own steps to layer 3 follow. A run that gave no end command for the layer
// keeps the question.
TEST(RunRecovery, ALayerEndTheLinkLostIsSentAgainWithoutAQuestion)
{
    for (const bool endGiven : {true, false}) {
        SCOPED_TRACE(endGiven ? "the run gave layer 2's end" : "the run gave no end of layer 2");
        RecoveryRig rig;
        rig.state.Layer.CurrentLayer = 2;
        rig.state.Items.store(StatusItem::kFirstLastLayer + 1, "1", 192, std::chrono::system_clock::now());
        rig.report("Deposit", 0.5, 2);
        rig.tick(RunPhase::Depositing, 3);
        if (endGiven) {
            rig.seq.terminateLayer();
            for (int i = 0; i < 40 && rig.scheduler.isEnabled(job::kLayerTermination); ++i)
                rig.seq.terminateTick();
        }
        rig.tick(RunPhase::NextLayer, 2);
        const auto endCommands = [&] {
            return std::count(rig.controller.writes().begin(), rig.controller.writes().end(),
                              RecordingOpcClient::Write{ControllerGroup::kLayer, LayerItem::kDeltaThickness, "0"});
        };
        EXPECT_EQ(endCommands(), endGiven ? 1 : 0);
        rig.loseAndRegainLink(RunPhase::NextLayer, "Deposit", 0.62, 2);
        const auto noted = [&](const std::string& text) {
            return std::ranges::any_of(rig.state.Messages.lines(),
                                       [&](const std::string& n) { return n.find(text) != std::string::npos; });
        };
        if (!endGiven) {
            EXPECT_TRUE(rig.recovery.offered());
            continue;
        }
        EXPECT_FALSE(rig.recovery.offered()) << rig.firstFinding();
        EXPECT_FALSE(rig.state.ReconnectCheckPending);
        EXPECT_EQ(endCommands(), 2);
        EXPECT_TRUE(noted("The link came back with the controller still depositing layer 2, whose end the run had "
                          "taken at 0.500 kA: the end had not reached it and is sent again. The controller "
                          "deposited 0.120 kA past that end (0.620 kA)."));
        EXPECT_FALSE(noted("it is held until a way on is taken"));
        EXPECT_FALSE(rig.seq.stopHeld());
        // The run's own steps to layer 3, with layer 2 left.
        EXPECT_TRUE(rig.scheduler.isEnabled(job::kNextLayer));
        EXPECT_EQ(rig.state.LayerLeftByWayOn, 2);
        // Until the controller reports layer 2 ended, its deposit is not held as a layer the run
        // did not upload.
        rig.tick(RunPhase::NextLayer, 5);
        EXPECT_FALSE(rig.seq.stopHeld());
        EXPECT_FALSE(noted("it is held, and layer 3 is uploaded again"));
    }
}

// A controller back from an older state, held and resumed: until the run's upload after the way has
// gone through, what the controller reports is its older state's; after it, the controller runs the
// run's layer (its "Process Stopped" may be the run's own stop). A new loss starts the account anew.
TEST(RunRecovery, TheWaysUploadMakesTheControllersStateTheRunsAgain)
{
    RecoveryRig rig;
    rig.state.Layer.CurrentLayer = 3;
    rig.report("Deposit", 0.25, 3);
    rig.tick(RunPhase::Depositing, 3);
    rig.loseAndRegainLink(RunPhase::Depositing, "Deposit", 0.07, 3);
    ASSERT_TRUE(rig.recovery.offered()) << rig.firstFinding();
    EXPECT_FALSE(rig.recovery.wayUploaded());
    rig.report("Process Stopped", 0.08, 3);
    rig.tick(RunPhase::Depositing, 2);
    ASSERT_TRUE(rig.recovery.choose(WayOn::ResumeLayer));
    EXPECT_FALSE(rig.recovery.wayUploaded());
    for (int i = 0; i < 5000 && rig.seq.active(); ++i) {
        rig.seq.stepTick();
        if (i < 20) {
            EXPECT_FALSE(rig.recovery.wayUploaded()) << "step " << i;
        }
    }
    ASSERT_FALSE(rig.seq.active());
    EXPECT_TRUE(rig.recovery.wayUploaded());
    rig.state.LinkLabelOn = false;
    rig.tick(RunPhase::LinkLost, 2);
    EXPECT_FALSE(rig.recovery.wayUploaded());
}

} // namespace
