// Which operator command is allowed in which run phase, and the phase read from the run's state.
#include "common/RunPhase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using P = RunPhase;
using C = OperatorCommand;

// The refusals by letter; '+' is allowed.
const std::map<char, std::string> kTexts = {
    {'R', "A run is in progress."},
    {'B', "RESET is in progress; wait until it has finished."},
    {'L', "The link to the controller is lost; RESET restarts the controller."},
    {'Y', "The layer is running; RESUME continues a stopped layer only."},
    {'N', "No layer is stopped."},
    {'C', "The run sheet cannot be closed while a run is in progress.\r\nPress STOP and RESET to end the run "
          "first."},
    {'U', "The configuration cannot be uploaded while a run is in progress."},
    {'O', "The optical-monitor test cannot start while a run is in progress."},
    {'T', "The optical-monitor test is running."},
    {'S', "The optical-monitor test is running.\r\nPress RESET on the OM Error Analysis page to end it "
          "before a run starts."},
    {'M',
     "The Deposition Monitor cannot be closed while a run is in progress.\r\nPress STOP and RESET to end "
     "the run first."},
    {'W', "The controller came back without the run's layer: choose how the run goes on."},
};

TEST(RunPhaseTest, EveryCommandInEveryPhaseIsAllowedOrRefusedWithItsText)
{
    // Columns: START, RESUME, STOP, RESET, Confirm, crystal switch, configuration upload,
    // OM test START, close of the run sheet, close of the monitor.
    const std::map<P, std::string> table = {
        {P::Idle, "+N++++++++"},        {P::Connecting, "+N++++++++"}, {P::Uploading, "+N++++++++"},
        {P::Starting, "R+++++UOCM"},    {P::Depositing, "RY++++UOCM"}, {P::Stopped, "R+++++UOCM"},
        {P::LayerEnding, "RY++++UOCM"}, {P::NextLayer, "R+++++UOCM"},  {P::Resetting, "BB+BBBBBBB"},
        {P::OMTest, "S++++++T++"},      {P::ProcessEnd, "+N++++++++"}, {P::LinkLost, "LL+++LUOCM"},
        {P::Recovering, "WW++++UOCM"},
    };
    ASSERT_EQ(int(table.size()), kRunPhaseCount);
    for (const auto& [phase, row] : table) {
        ASSERT_EQ(int(row.size()), kOperatorCommandCount);
        for (int c = 0; c < kOperatorCommandCount; ++c) {
            const auto command = OperatorCommand(c);
            const CommandVerdict verdict = commandAllowed(phase, command);
            SCOPED_TRACE(std::string(runPhaseName(phase)) + " / " +
                         std::string(operatorCommandName(command)));
            if (row[std::size_t(c)] == '+') {
                EXPECT_TRUE(verdict.allowed);
                EXPECT_EQ(verdict.refusal, "");
            } else {
                EXPECT_FALSE(verdict.allowed);
                EXPECT_EQ(verdict.refusal, kTexts.at(row[std::size_t(c)]));
            }
        }
    }
}

TEST(RunPhaseTest, StopIsAllowedWheneverTheControllerMayDeposit)
{
    for (int p = 0; p < kRunPhaseCount; ++p)
        EXPECT_TRUE(commandAllowed(RunPhase(p), C::Stop).allowed) << runPhaseName(RunPhase(p));
}

TEST(RunPhaseTest, ThePhaseIsReadFromTheRunsState)
{
    const auto with = [](auto change) {
        RunPhaseInputs in;
        in.linkUp = in.linkIndicator = true;
        change(in);
        return runPhaseOf(in);
    };
    EXPECT_EQ(with([](RunPhaseInputs&) {}), P::Idle);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.waitingForServer = true; }), P::Connecting);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.sequencerBusy = true; }), P::Uploading);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.processRunning = true; }), P::Starting);
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processRunning = true;
                  in.stateText = "Deposit";
              }),
              P::Depositing);
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processRunning = in.processStopped = true;
                  in.stateText = "Deposit";
              }),
              P::Stopped);
    // A layer end stops the layer and runs the next-layer steps: the steps are the phase.
    EXPECT_EQ(
        with([](RunPhaseInputs& in) { in.processRunning = in.processStopped = in.nextLayerRunning = true; }),
        P::NextLayer);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.processRunning = in.layerEnding = true; }), P::LayerEnding);
    // A lost link during a run is its own phase; without a run the monitor is idle.
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processRunning = true;
                  in.linkIndicator = false;
              }),
              P::LinkLost);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.linkIndicator = false; }), P::Idle);
    // The link back without the run's layer: the operator's choice of the way on is the phase.
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processRunning = in.waysOnOffered = true;
                  in.stateText = "End of Layer";
              }),
              P::Recovering);
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processRunning = true;
                  in.resetInProgress = true;
              }),
              P::Resetting);
    EXPECT_EQ(with([](RunPhaseInputs& in) { in.omTestMode = true; }), P::OMTest);
    EXPECT_EQ(with([](RunPhaseInputs& in) {
                  in.processEnded = true;
                  in.stateText = "Process End";
              }),
              P::ProcessEnd);
}

TEST(RunPhaseTest, TheTransitionTableKnowsTheRunsPath)
{
    const P path[] = {P::Idle,       P::Starting, P::NextLayer,  P::Depositing, P::LayerEnding, P::NextLayer,
                      P::Depositing, P::Stopped,  P::Depositing, P::NextLayer,  P::ProcessEnd,  P::Idle};
    for (std::size_t i = 1; i < std::size(path); ++i)
        EXPECT_TRUE(runPhaseTransitionAllowed(path[i - 1], path[i]))
            << runPhaseName(path[i - 1]) << " -> " << runPhaseName(path[i]);
    // A run never jumps from idle to depositing, nor from the process end back into a layer.
    EXPECT_FALSE(runPhaseTransitionAllowed(P::Idle, P::Depositing));
    EXPECT_FALSE(runPhaseTransitionAllowed(P::ProcessEnd, P::Depositing));
    EXPECT_FALSE(runPhaseTransitionAllowed(P::Idle, P::LinkLost));
    for (int p = 0; p < kRunPhaseCount; ++p)
        EXPECT_TRUE(runPhaseTransitionAllowed(RunPhase(p), P::Resetting));
}

} // namespace
