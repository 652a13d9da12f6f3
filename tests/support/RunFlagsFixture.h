#pragma once

#include "monitor/model/MonitorState.h"
#include "monitor/model/RunPhaseMachine.h"

#include <functional>
#include <utility>

// A fixture's run flags, set where the test needs its run to begin: past the transition table (a
// fixture may begin in any phase) and with the kept phase moved to what the flags show, so the
// session neither refuses the test's next step nor logs the fixture as a fault.
inline void setRunFlags(MonitorState& state, const std::function<void(RunFlags&)>& edit)
{
    RunFlags f{state.ProcessRunning,     state.ProcessStopped, state.ResetInProgress,
               state.TerminateLayerStep, state.NextLayerState, state.RunMode};
    edit(f);
    state.ProcessRunning = f.ProcessRunning;
    state.ProcessStopped = f.ProcessStopped;
    state.ResetInProgress = f.ResetInProgress;
    state.TerminateLayerStep = f.TerminateLayerStep;
    state.NextLayerState = f.NextLayerState;
    state.RunMode = std::move(f.RunMode);
    RunPhaseMachine begun(readRunPhase(state));
    begun.setReader(state.Phase.reader());
    state.Phase = std::move(begun);
}
