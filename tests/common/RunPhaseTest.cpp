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
    {'Z', "No layer is running."},
    {'P', "The layer is stopped; RESUME continues it."},
};

TEST(RunPhaseTest, EveryCommandInEveryPhaseIsAllowedOrRefusedWithItsText)
{
    // Columns: START, RESUME, STOP, RESET, Confirm, crystal switch, configuration upload,
    // OM test START, close of the run sheet, close of the monitor.
    const std::map<P, std::string> table = {
        {P::Idle, "+NZ+++++++"},        {P::Connecting, "+NZ+++++++"}, {P::Uploading, "+NZ+++++++"},
        {P::Starting, "R+++++UOCM"},    {P::Depositing, "RY++++UOCM"}, {P::Stopped, "R+P+++UOCM"},
        {P::LayerEnding, "RY++++UOCM"}, {P::NextLayer, "R+++++UOCM"},  {P::Resetting, "BBBBBBBBBB"},
        {P::OMTest, "S+Z++++T++"},      {P::ProcessEnd, "+NZ+++++++"}, {P::LinkLost, "LL+++LUOCM"},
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

// The run buttons' verdict beyond the phase: START and RESUME wait for the plant, RESUME and RESET
// for the controller to have stopped, STOP for a layer the controller may deposit while neither
// START nor RESET is offered.
TEST(RunPhaseTest, TheRunButtonsWaitForThePlantAndTheControllersState)
{
    // A monitor ready for a run: machine, link, configuration held, a run sheet loaded.
    RunCommandContext ready;
    ready.linkUp = ready.machineChosen = ready.configurationHeld = ready.runSheetLoaded = true;
    ready.stateText = " ";
    const auto with = [&](auto change) {
        RunCommandContext c = ready;
        change(c);
        return c;
    };
    const auto halted = [](RunCommandContext& c) {
        c.phase = P::Stopped;
        c.processRunning = c.processStopped = true;
        c.stateText = "Process Stopped - Sensor Fail";
    };
    struct Case
    {
        const char* name;
        RunCommandContext context;
        bool start, reset, stop; // START's button runs RESUME in a run
        const char* startRefusal;
    };
    const Case cases[] = {
        {"ready", ready, true, false, false, ""},
        {"ready, the controller stopped", with([](auto& c) { c.stateText = "Process Stopped"; }), true, true,
         false, ""},
        {"no machine", with([](auto& c) { c.machineChosen = false; }), false, false, false,
         "No machine is chosen for the Deposition Monitor."},
        {"no link", with([](auto& c) { c.linkUp = false; }), false, false, false,
         "The controller is not linked."},
        {"configuration not held", with([](auto& c) { c.configurationHeld = false; }), false, false, false,
         "The controller does not hold the machine's configuration; upload it on the Controller Configuration "
         "page first."},
        {"alarm", with([](auto& c) { c.alarmPending = true; }), false, false, false,
         "The controller's alarm is set; press Reset Alarm first."},
        // Right after a RESET the link is back before the layer and process groups are.
        {"process groups not connected yet", with([](auto& c) { c.processGroupsPending = true; }), false, false,
         false, "The controller's link is coming back: its layer and process groups are not connected yet."},
        {"stopped, the process groups not connected yet",
         with([&](auto& c) {
             halted(c);
             c.processGroupsPending = true;
         }),
         false, true, false, "The controller's link is coming back: its layer and process groups are not connected yet."},
        {"no run sheet", with([](auto& c) { c.runSheetLoaded = false; }), false, false, false,
         "No run sheet is loaded."},
        {"run sheet opening", with([](auto& c) { c.runSheetOpening = true; }), false, false, false,
         "A run sheet is being opened."},
        {"manual mode", with([](auto& c) { c.stateText = "Manual Mode"; }), false, false, false,
         "The controller is in manual mode."},
        {"first layer pending",
         with([](auto& c) {
             c.phase = P::Starting;
             c.processRunning = c.startLayerPending = true;
             c.stateText = "Process Started";
         }),
         false, false, false, "The layer is running; RESUME continues a stopped layer only."},
        {"depositing",
         with([](auto& c) {
             c.phase = P::Depositing;
             c.processRunning = true;
             c.stateText = "Deposit";
         }),
         false, false, true, "The layer is running; RESUME continues a stopped layer only."},
        // The next layer may begin before the monitor hears of it: STOP is at hand through the
        // change, until the operator's STOP holds the layer.
        {"next layer initialised",
         with([](auto& c) {
             c.phase = P::NextLayer;
             c.processRunning = c.processStopped = true;
             c.stateText = "Initializing Next Layer";
         }),
         false, false, true, "The controller has not stopped the layer yet."},
        {"next layer initialised, held by STOP",
         with([](auto& c) {
             c.phase = P::NextLayer;
             c.processRunning = c.processStopped = c.stopHeld = true;
             c.stateText = "Initializing Next Layer";
         }),
         false, false, false, "The controller has not stopped the layer yet."},
        {"next layer uploaded, its first state not read yet",
         with([](auto& c) {
             c.phase = P::Starting;
             c.processRunning = true;
             c.stateText = "Initializing Next Layer";
         }),
         false, false, true, "The layer is running; RESUME continues a stopped layer only."},
        // The controller holds the layer for a chip change: STOP first, then RESUME.
        {"held for a chip change",
         with([](auto& c) {
             c.phase = P::Starting;
             c.processRunning = true;
             c.stateText = "Process Stopped";
         }),
         false, false, true, "The layer is running; RESUME continues a stopped layer only."},
        {"stopped by the controller", with(halted), true, true, false, ""},
        // A sensor switched during a stop: RESUME and RESET are taken and wait for the switch's end.
        {"stopped, a sensor switching",
         with([&](auto& c) {
             halted(c);
             c.stateText = "Sensor Switching";
         }),
         true, true, false, ""},
        {"depositing, a sensor switching",
         with([](auto& c) {
             c.phase = P::Depositing;
             c.processRunning = true;
             c.stateText = "Sensor Switching";
         }),
         false, false, true, "The layer is running; RESUME continues a stopped layer only."},
        {"stopped, the link down",
         with([&](auto& c) {
             halted(c);
             c.linkUp = false;
         }),
         false, false, false, "The controller is not linked."},
        {"stopped, the alarm set",
         with([&](auto& c) {
             halted(c);
             c.alarmPending = true;
         }),
         false, false, false, "The controller's alarm is set; press Reset Alarm first."},
        {"process end",
         with([](auto& c) {
             c.phase = P::ProcessEnd;
             c.stateText = "Process End";
         }),
         true, true, false, ""},
        {"link lost in a layer",
         with([](auto& c) {
             c.phase = P::LinkLost;
             c.processRunning = true;
             c.stateText = "Time Out";
         }),
         false, true, false, "The link to the controller is lost; RESET restarts the controller."},
        {"resetting",
         with([](auto& c) {
             c.phase = P::Resetting;
             c.stateText = "Process Stopped";
         }),
         false, false, false, "RESET is in progress; wait until it has finished."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandVerdict start = commandAllowed(c.context, startCommand(c.context));
        EXPECT_EQ(start.allowed, c.start);
        EXPECT_EQ(start.refusal, c.startRefusal);
        EXPECT_EQ(commandAllowed(c.context, C::Reset).allowed, c.reset);
        EXPECT_EQ(commandAllowed(c.context, C::Stop).allowed, c.stop);
        // The other commands have no button of the run: the phase alone decides them.
        EXPECT_EQ(commandAllowed(c.context, C::Close).allowed, commandAllowed(c.context.phase, C::Close).allowed);
        const RunButtons buttons = runButtonsOf(c.context);
        EXPECT_EQ(buttons.startEnabled, c.start);
        EXPECT_EQ(buttons.startCaption, c.context.processStopped ? "RESUME" : "START");
    }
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
    // An optically ended layer shows as deposited again until the controller flags its end; a
    // chip change's wait shows as starting until STOP.
    const P path[] = {P::Idle,       P::Starting,    P::NextLayer,  P::Depositing, P::LayerEnding,
                      P::NextLayer,  P::Depositing,  P::LayerEnding, P::Depositing, P::NextLayer,
                      P::Depositing, P::Stopped,     P::Depositing, P::Starting,   P::Stopped,
                      P::Depositing, P::NextLayer,   P::ProcessEnd,
                      P::Idle};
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
