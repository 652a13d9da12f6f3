#pragma once

#include "common/RunPhase.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class MessageLog;
struct MonitorState;

// The run's flags that its phase is read from or that step it along. MonitorState keeps them as
// fields under these names for the logs, files and menus that read them; they change only through
// enterPhase() and the next-layer steps' setters.
struct RunFlags
{
    bool ProcessRunning = false;
    bool ProcessStopped = false;
    bool ResetInProgress = false;
    int TerminateLayerStep = -1;
    int NextLayerState = 0;
    std::string RunMode;
};

// The run's phase as last entered, with the phases it went through. A change the run makes is
// entered and checked against the transition table: a refused one is a logged fault and is not
// made. A change from outside the run (the link, the controller's state, the session's jobs, the
// recovery's offer) is followed where it is made and kept, with a fault logged when the table does
// not know it.
class RunPhaseMachine
{
public:
    using Reader = std::function<RunPhase()>;

    RunPhaseMachine();
    // A machine whose trail begins at `phase`.
    explicit RunPhaseMachine(RunPhase phase) : m_trail{phase} {}

    // What the run's state and the session's jobs show, which a change is followed to and the kept
    // phase is checked against. Without one, the phase is read from the state alone.
    void setReader(Reader reader) { m_reader = std::move(reader); }
    const Reader& reader() const { return m_reader; }

    RunPhase phase() const { return m_trail.back(); }
    // The current run's path: it begins anew at a START with the phase the run started from, and
    // keeps at most kTrailLimit phases (the latest), so a long session does not grow it.
    const std::vector<RunPhase>& trail() const { return m_trail; }
    static constexpr std::size_t kTrailLimit = 1000;

    // Enters `to` when the table allows it from the phase kept; otherwise logs the fault to `log`
    // and keeps the phase.
    bool enter(RunPhase to, std::string_view why, MessageLog& log);
    // Keeps `now`, a change the run did not make; logs a fault to `log` when the table does not
    // know it.
    void observe(RunPhase now, MessageLog& log, std::string_view why = {});

private:
    void keep(RunPhase to);

    Reader m_reader;
    std::vector<RunPhase> m_trail;
};

// A new session's run: no run in progress, no layer ending, and the phase kept anew from what
// `reader` shows then.
void beginRunPhase(MonitorState& state, RunPhaseMachine::Reader reader);

// What the phase is read from in the state alone (no scheduler jobs, no way on offered).
RunPhaseInputs runPhaseInputsOf(const MonitorState& state);

// The phase as the state's reader sees it now.
RunPhase readRunPhase(const MonitorState& state);

// An outside change that may move the phase (the link, the controller's state, the next-layer
// jobs, the recovery's offer) follows the phase to what the state shows now, where it is made.
// Such a change is a fact, so it is kept; one the table does not know is logged as a fault.
void followRunPhase(MonitorState& state, std::string_view why);

// The sequencer's busy flag, which outside a run makes the phase Uploading.
void setSequencerBusy(MonitorState& state, bool busy);

// The kept phase against what the state shows: a difference is a change that was not followed
// where it was made. It is logged as a fault and the phase taken, so the run goes on. Returns the
// phase.
RunPhase checkRunPhase(MonitorState& state);

// The phases a change of the run's flags means to enter: the one it names, or the few that what the
// controller reports or the session's jobs decide between.
using PhaseTargets = std::initializer_list<RunPhase>;

// The one way the run makes its flags change: `change` edits a copy, and the phase the edited flags
// lead to must be one of `to` (or the phase kept, when a phase above the flags stays) and a
// transition the table allows. A change that lands elsewhere or that the table refuses is logged as
// a fault, the flags stay as they were, and false tells the caller the change was not made.
[[nodiscard]] bool enterPhase(MonitorState& state, PhaseTargets to, std::string_view why,
                              const std::function<void(RunFlags&)>& change);
[[nodiscard]] bool enterPhase(MonitorState& state, RunPhase to, std::string_view why,
                              const std::function<void(RunFlags&)>& change);

// The next-layer steps' own flags (their step and the run's mode), which no phase is read from:
// they change without a phase to enter.
void setNextLayerStep(MonitorState& state, int step);
void setNextLayerMode(MonitorState& state, int step, std::string mode);

// A change of the run's flags the controller reports (its stop, its layer end, its process ended):
// made in any case, since the controller has made it, and logged as a fault when the table does
// not know the phase it leads to.
void takeControllerReport(MonitorState& state, std::string_view why,
                          const std::function<void(RunFlags&)>& change);
