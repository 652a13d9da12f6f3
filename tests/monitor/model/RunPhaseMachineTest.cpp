// The run's stored phase: the run flags change only into the phase named, as the transition table allows.
#include "monitor/model/RunPhaseMachine.h"

#include "monitor/model/MonitorState.h"
#include "support/RunFlagsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// The state's run flags are read-only outside the phase machine: no assignment of a value or of
// another flag compiles, while a whole state still copies.
template <class Flag, class Value>
constexpr bool writable = std::is_assignable_v<Flag&, Value> || std::is_assignable_v<Flag&, const Flag&>;
static_assert(!writable<decltype(MonitorState::ProcessRunning), bool>);
static_assert(!writable<decltype(MonitorState::ProcessStopped), bool>);
static_assert(!writable<decltype(MonitorState::ResetInProgress), bool>);
static_assert(!writable<decltype(MonitorState::TerminateLayerStep), int>);
static_assert(!writable<decltype(MonitorState::NextLayerState), int>);
static_assert(!writable<decltype(MonitorState::RunMode), std::string>);
static_assert(std::is_copy_constructible_v<MonitorState> && std::is_copy_assignable_v<MonitorState>);

// The phase each of the run's own changes below means to enter.
const std::map<std::string, RunPhase> kTargets = {{"START", RunPhase::Starting},
                                                  {"STOP", RunPhase::Stopped},
                                                  {"RESUME", RunPhase::Starting},
                                                  {"RESET", RunPhase::Resetting},
                                                  {"RESET done", RunPhase::Idle}};

int count(const std::vector<std::string>& log, const std::string& line)
{
    return int(std::count(log.begin(), log.end(), line));
}

TEST(RunPhaseMachine, TheRunsChangesEnterTheirPhasesInTurn)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    EXPECT_TRUE(enterPhase(s, RunPhase::Starting, "START", [](RunFlags& f) { f.ProcessRunning = true; }));
    s.Status.DMStateText = "Deposit";
    followRunPhase(s, "controller state");
    EXPECT_TRUE(enterPhase(s, RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; }));
    EXPECT_TRUE(enterPhase(s, RunPhase::Resetting, "RESET", [](RunFlags& f) { f.ResetInProgress = true; }));
    EXPECT_TRUE(enterPhase(s, RunPhase::Resetting, "RESET",
                           [](RunFlags& f) { f.ProcessRunning = f.ProcessStopped = false; }));
    EXPECT_TRUE(enterPhase(s, RunPhase::Idle, "RESET done", [](RunFlags& f) { f.ResetInProgress = false; }));

    // The controller's "Deposit" was followed before STOP was entered.
    const std::vector<RunPhase> expected = {RunPhase::Idle,    RunPhase::Starting,  RunPhase::Depositing,
                                            RunPhase::Stopped, RunPhase::Resetting, RunPhase::Idle};
    EXPECT_EQ(s.Phase.trail(), expected);
    EXPECT_TRUE(s.Messages.lines().empty());
    EXPECT_FALSE(s.ProcessRunning || s.ProcessStopped || s.ResetInProgress);
}

TEST(RunPhaseMachine, ARefusedChangeIsLoggedAndLeavesTheFlagsAsTheyWere)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    setRunFlags(s, [](RunFlags& f) { f.TerminateLayerStep = -1; });
    // A stopped run with no START before it; then an end of layer out of the steps to the next
    // layer, read through the session's reader.
    EXPECT_FALSE(enterPhase(s, RunPhase::Stopped, "STOP",
                            [](RunFlags& f) { f.ProcessRunning = f.ProcessStopped = true; }));
    EXPECT_FALSE(s.ProcessRunning || s.ProcessStopped);
    EXPECT_EQ(count(s.Messages.lines(), "Run phase fault: Idle to Stopped is no transition of a run (STOP); the "
                                  "change was not made."),
              1);

    bool nextLayerRunning = true;
    s.Phase.setReader([&] {
        RunPhaseInputs in = runPhaseInputsOf(s);
        in.nextLayerRunning = nextLayerRunning;
        return runPhaseOf(in);
    });
    ASSERT_TRUE(enterPhase(s, RunPhase::NextLayer, "START", [](RunFlags& f) { f.ProcessRunning = true; }));
    EXPECT_EQ(s.Phase.phase(), RunPhase::NextLayer);
    EXPECT_FALSE(
        enterPhase(s, RunPhase::LayerEnding, "end of layer", [](RunFlags& f) { f.TerminateLayerStep = 0; }));
    EXPECT_EQ(s.TerminateLayerStep, -1);
    EXPECT_EQ(s.Phase.phase(), RunPhase::NextLayer);
    // STOP between layers moves no phase: the steps to the next layer stay over the stopped flag.
    EXPECT_TRUE(enterPhase(s, RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; }));
    EXPECT_TRUE(s.ProcessStopped);
    EXPECT_EQ(int(s.Messages.lines().size()), 2);

    // Once they are over, a change that lands elsewhere than the phase it names is refused.
    nextLayerRunning = false;
    followRunPhase(s, "next layer done");
    ASSERT_EQ(s.Phase.phase(), RunPhase::Stopped);
    EXPECT_FALSE(
        enterPhase(s, RunPhase::Stopped, "layer uploaded", [](RunFlags& f) { f.ProcessStopped = false; }));
    EXPECT_TRUE(s.ProcessStopped);
    EXPECT_EQ(s.Phase.phase(), RunPhase::Stopped);
    EXPECT_EQ(s.Messages.lines().back(),
              "Run phase fault: layer uploaded leads to Starting, not Stopped; the change was not made.");
    EXPECT_TRUE(enterPhase(s, {RunPhase::Starting, RunPhase::Depositing}, "layer uploaded",
                           [](RunFlags& f) { f.ProcessStopped = false; }));
    EXPECT_EQ(s.Phase.phase(), RunPhase::Starting);
    EXPECT_EQ(int(s.Messages.lines().size()), 3);
}

// The next-layer steps' flags move no phase and need none.
TEST(RunPhaseMachine, TheNextLayerStepsSetTheirFlagsWithoutAPhase)
{
    MonitorState s;
    setNextLayerMode(s, 0, "Manual");
    setNextLayerStep(s, s.NextLayerState + 1);
    EXPECT_EQ(s.NextLayerState, 1);
    EXPECT_EQ(s.RunMode, "Manual");
    EXPECT_EQ(s.Phase.phase(), RunPhase::Idle);
    EXPECT_TRUE(s.Messages.lines().empty());
}

TEST(RunPhaseMachine, AChangeFromOutsideTheRunIsKeptAndAnUnknownOneLogged)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    ASSERT_TRUE(enterPhase(s, RunPhase::Starting, "START", [](RunFlags& f) { f.ProcessRunning = true; }));
    // The link lost in the run: a transition of a run.
    s.LinkLabelOn = false;
    followRunPhase(s, "link down");
    EXPECT_EQ(s.Phase.phase(), RunPhase::LinkLost);
    // The optical-monitor test out of a lost link is none, but it is what the state shows.
    s.OMTestMode = true;
    followRunPhase(s, "test started");
    EXPECT_EQ(s.Phase.phase(), RunPhase::OMTest);
    EXPECT_EQ(s.Messages.lines(), std::vector<std::string>{"Run phase fault: LinkLost to OMTest is no transition of a "
                                                     "run (test started)."});
}

// A change nobody followed leaves the kept phase behind; the check finds it, logs it and catches up,
// and a run change after it is checked from the phase the state shows.
TEST(RunPhaseMachine, AChangeThatWasNotFollowedIsFoundByTheCheck)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    ASSERT_TRUE(enterPhase(s, RunPhase::Starting, "START", [](RunFlags& f) { f.ProcessRunning = true; }));
    s.LinkLabelOn = false;
    EXPECT_EQ(s.Phase.phase(), RunPhase::Starting);
    EXPECT_EQ(checkRunPhase(s), RunPhase::LinkLost);
    EXPECT_EQ(s.Messages.lines(), std::vector<std::string>{"Run phase fault: Starting to LinkLost was not followed "
                                                     "where it was made."});
    s.LinkLabelOn = true;
    EXPECT_TRUE(enterPhase(s, RunPhase::Stopped, "STOP", [](RunFlags& f) { f.ProcessStopped = true; }));
    EXPECT_EQ(s.Phase.phase(), RunPhase::Stopped);
    EXPECT_EQ(s.Messages.lines().size(), 2u);
    EXPECT_EQ(checkRunPhase(s), RunPhase::Stopped);
    EXPECT_EQ(s.Messages.lines().size(), 2u);
}

// The trail is the current run's path from the phase it started from, and a run that flips
// between two phases for long keeps only the latest.
TEST(RunPhaseMachine, TheTrailIsTheCurrentRunsPathAndStaysBounded)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    const auto run = [&](const char* why, const std::function<void(RunFlags&)>& edit) {
        ASSERT_TRUE(enterPhase(s, kTargets.at(why), why, edit)) << why;
    };
    run("START", [](RunFlags& f) { f.ProcessRunning = true; });
    run("STOP", [](RunFlags& f) { f.ProcessStopped = true; });
    run("RESET", [](RunFlags& f) { f.ResetInProgress = true; });
    run("RESET", [](RunFlags& f) { f.ProcessRunning = f.ProcessStopped = false; });
    run("RESET done", [](RunFlags& f) { f.ResetInProgress = false; });
    run("START", [](RunFlags& f) { f.ProcessRunning = true; });
    EXPECT_EQ(s.Phase.trail(), (std::vector<RunPhase>{RunPhase::Idle, RunPhase::Starting}));

    for (std::size_t i = 0; i < RunPhaseMachine::kTrailLimit; ++i) {
        run("STOP", [](RunFlags& f) { f.ProcessStopped = true; });
        run("RESUME", [](RunFlags& f) { f.ProcessStopped = false; });
    }
    const auto& trail = s.Phase.trail();
    EXPECT_EQ(trail.size(), RunPhaseMachine::kTrailLimit);
    EXPECT_EQ(trail.back(), RunPhase::Starting);
    EXPECT_EQ(trail[trail.size() - 2], RunPhase::Stopped);
    EXPECT_TRUE(s.Messages.lines().empty());
}

TEST(RunPhaseMachine, WhatTheControllerReportsIsTakenEvenWhereTheTableDoesNotKnowIt)
{
    MonitorState s;
    s.LinkUp = s.LinkLabelOn = true;
    ASSERT_TRUE(enterPhase(s, RunPhase::Starting, "START", [](RunFlags& f) { f.ProcessRunning = true; }));
    takeControllerReport(s, "controller stop", [](RunFlags& f) { f.ProcessStopped = true; });
    EXPECT_EQ(s.Phase.phase(), RunPhase::Stopped);
    EXPECT_TRUE(s.Messages.lines().empty());
    // The controller's process ended in the run: the monitor follows it, and the fault is told.
    ASSERT_TRUE(enterPhase(s, RunPhase::Starting, "RESUME", [](RunFlags& f) { f.ProcessStopped = false; }));
    takeControllerReport(s, "controller process ended", [](RunFlags& f) { f.ProcessRunning = false; });
    EXPECT_FALSE(s.ProcessRunning);
    EXPECT_EQ(s.Phase.phase(), RunPhase::Idle);
    EXPECT_EQ(s.Messages.lines(),
              std::vector<std::string>{"Run phase fault: Starting to Idle is no transition of a run "
                                       "(controller process ended)."});
}

} // namespace
