/*
 * Keeps the run's flags and its phase in step. The phase is derived from the state, through a
 * reader if one is set, and compared with the last one kept in the trail. Changes the run makes go
 * through enterPhase, which can refuse them and put the flags back; reports from outside go
 * through observe, which logs an unknown transition but keeps it. Flags must be stored before the
 * phase is read, because the reading looks at the state itself.
 */
#include "monitor/model/RunPhaseMachine.h"

#include "monitor/model/MonitorState.h"

#include <algorithm>

namespace {

std::string faultText(RunPhase from, RunPhase to)
{
    return "Run phase fault: " + std::string(runPhaseName(from)) + " to " + std::string(runPhaseName(to)) +
           " is no transition of a run";
}

// START: from no run (or a finished one) into the run's first steps.
bool startsRun(RunPhase from, RunPhase to)
{
    const bool noRun = from == RunPhase::Idle || from == RunPhase::Uploading || from == RunPhase::ProcessEnd;
    return noRun && (to == RunPhase::Starting || to == RunPhase::NextLayer);
}

// Filled by position, so the order must match the members of RunFlags. A new flag has to be added
// here and in storeRunFlags, or a change to it is lost.
RunFlags flagsOf(const MonitorState& s)
{
    return {s.ProcessRunning,     s.ProcessStopped, s.ResetInProgress,
            s.TerminateLayerStep, s.NextLayerState, s.RunMode};
}

} // namespace

// The flags' one writer (a friend of RunFlag): callers enter or follow the phase with it.
void storeRunFlags(MonitorState& s, RunFlags flags)
{
    s.ProcessRunning = flags.ProcessRunning;
    s.ProcessStopped = flags.ProcessStopped;
    s.ResetInProgress = flags.ResetInProgress;
    s.TerminateLayerStep = flags.TerminateLayerStep;
    s.NextLayerState = flags.NextLayerState;
    s.RunMode = std::move(flags.RunMode);
}

// The trail starts with one phase and is never emptied, since phase() reads its last element.
RunPhaseMachine::RunPhaseMachine() : m_trail{RunPhase::Idle} {}

bool RunPhaseMachine::enter(RunPhase to, std::string_view why, MessageLog& log)
{
    const RunPhase from = phase();
    // Staying in the same phase succeeds without a table check or a new trail entry.
    if (to == from)
        return true;
    if (!runPhaseTransitionAllowed(from, to)) {
        log.note(faultText(from, to) + " (" + std::string(why) + "); the change was not made.");
        return false;
    }
    keep(to);
    return true;
}

void RunPhaseMachine::observe(RunPhase now, MessageLog& log, std::string_view why)
{
    const RunPhase from = phase();
    if (now == from)
        return;
    if (!runPhaseTransitionAllowed(from, now))
        log.note(faultText(from, now) + (why.empty() ? "" : " (" + std::string(why) + ")") + ".");
    keep(now);
}

void RunPhaseMachine::keep(RunPhase to)
{
    // At a START only the last phase survives: a trail ending in ProcessEnd becomes ProcessEnd,
    // Starting. Otherwise a full trail drops its oldest entry first, so it stays at 1000.
    if (startsRun(phase(), to))
        m_trail.erase(m_trail.begin(), m_trail.end() - 1);
    else if (m_trail.size() >= kTrailLimit)
        m_trail.erase(m_trail.begin());
    m_trail.push_back(to);
}

// ResetInProgress, NextLayerState and RunMode carry over from before. The flags are stored first,
// so that the new phase is read from the cleared state.
void beginRunPhase(MonitorState& s, RunPhaseMachine::Reader reader)
{
    RunFlags flags = flagsOf(s);
    flags.ProcessRunning = false;
    flags.ProcessStopped = false;
    flags.TerminateLayerStep = -1;
    storeRunFlags(s, std::move(flags));
    // The new machine replaces the old trail and reader, so `reader` is called directly here and
    // moved in only afterwards.
    s.Phase = RunPhaseMachine(reader ? reader() : runPhaseOf(runPhaseInputsOf(s)));
    s.Phase.setReader(std::move(reader));
}

RunPhaseInputs runPhaseInputsOf(const MonitorState& s)
{
    RunPhaseInputs in;
    in.processRunning = s.ProcessRunning;
    in.processStopped = s.ProcessStopped;
    in.resetInProgress = s.ResetInProgress;
    in.omTestMode = s.OMTestMode;
    in.linkUp = s.LinkUp;
    in.linkIndicator = s.LinkLabelOn;
    in.waitingForServer = s.WaitingForOpcServer;
    in.sequencerBusy = s.SequencerBusy;
    // Step 0 already counts as a layer ending; -1 means none.
    in.layerEnding = s.TerminateLayerStep >= 0;
    in.processEnded = s.Layer.ProcessEnded;
    in.stateText = s.Status.DMStateText;
    return in;
}

RunPhase readRunPhase(const MonitorState& s)
{
    const auto& reader = s.Phase.reader();
    return reader ? reader() : runPhaseOf(runPhaseInputsOf(s));
}

void followRunPhase(MonitorState& s, std::string_view why)
{
    s.Phase.observe(readRunPhase(s), s.Messages, why);
}

void setSequencerBusy(MonitorState& s, bool busy)
{
    if (s.SequencerBusy == busy)
        return;
    // Set before the phase is followed, because the reading takes this flag into account.
    s.SequencerBusy = busy;
    followRunPhase(s, busy ? "sequencer busy" : "sequencer idle");
}

RunPhase checkRunPhase(MonitorState& s)
{
    const RunPhase kept = s.Phase.phase();
    const RunPhase now = readRunPhase(s);
    if (now == kept)
        return kept;
    s.Messages.note("Run phase fault: " + std::string(runPhaseName(kept)) + " to " +
                           std::string(runPhaseName(now)) + " was not followed where it was made.");
    // May log a second fault, when the table doesn't know the transition either.
    s.Phase.observe(now, s.Messages);
    return now;
}

void takeControllerReport(MonitorState& s, std::string_view why, const std::function<void(RunFlags&)>& change)
{
    // Settles any earlier difference first, so it is not logged under this report's reason.
    checkRunPhase(s);
    RunFlags flags = flagsOf(s);
    change(flags);
    storeRunFlags(s, std::move(flags));
    s.Phase.observe(readRunPhase(s), s.Messages, why);
}

namespace {

bool amongTargets(RunPhase phase, PhaseTargets to)
{
    return std::find(to.begin(), to.end(), phase) != to.end();
}

std::string targetNames(PhaseTargets to)
{
    std::string names;
    for (const RunPhase phase : to)
        names += (names.empty() ? "" : " or ") + std::string(runPhaseName(phase));
    return names;
}

} // namespace

// Tries the change on the state itself and takes it back if the phase it leads to is refused. Only
// the RunFlags are restored, so `change` should edit nothing else.
bool enterPhase(MonitorState& s, PhaseTargets to, std::string_view why,
                const std::function<void(RunFlags&)>& change)
{
    checkRunPhase(s);
    RunFlags before = flagsOf(s);
    RunFlags after = before;
    change(after);
    storeRunFlags(s, std::move(after));
    // A change that moves no phase is made: the phase above its flags (a RESET, a lost link, the
    // steps between layers) stays, and the flags wait under it.
    const RunPhase landed = readRunPhase(s);
    if (landed != s.Phase.phase() && !amongTargets(landed, to)) {
        s.Messages.note("Run phase fault: " + std::string(why) + " leads to " +
                               std::string(runPhaseName(landed)) + ", not " + targetNames(to) +
                               "; the change was not made.");
        storeRunFlags(s, std::move(before));
        return false;
    }
    if (s.Phase.enter(landed, why, s.Messages))
        return true;
    // enter has already logged the fault, so only the flags need putting back.
    storeRunFlags(s, std::move(before));
    return false;
}

bool enterPhase(MonitorState& s, RunPhase to, std::string_view why,
                const std::function<void(RunFlags&)>& change)
{
    return enterPhase(s, PhaseTargets{to}, why, change);
}

void setNextLayerStep(MonitorState& s, int step)
{
    setNextLayerMode(s, step, s.RunMode);
}

// Checks the phase before storing but doesn't follow it afterwards, as these two flags don't move
// it.
void setNextLayerMode(MonitorState& s, int step, std::string mode)
{
    checkRunPhase(s);
    RunFlags flags = flagsOf(s);
    flags.NextLayerState = step;
    flags.RunMode = std::move(mode);
    storeRunFlags(s, std::move(flags));
}
