#pragma once

#include "monitor/model/run/CrystalOverrunGuard.h"
#include "monitor/model/optical/LayerTermination.h"
#include "monitor/model/run/OpticalLayerEvaluation.h"
#include "monitor/model/optical/OpticalSignalFit.h"

#include <functional>
#include <string>

class Clock;
class CommandSequencer;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The optical monitor of a depositing layer on the scheduler: the stability fit's 500 ms job
// ("Timer10"), the evaluation the monitoring loop hands each deposit tick to, and the display
// hold after a turning point ("Timer40", 100 ms, 60 ticks while depositing). A layer the rules
// end gets the end-of-layer sequence ("Timer11") once. The last tick of each is kept for the
// window's charts and read-outs. A layer whose crystal passes its guard is stopped instead.
class OpticalMonitorJobs : public OpticalLayerEvaluation
{
public:
    static constexpr const char* kHoldJob = "Timer40";

    // `statePanel` reads the run's state text; `group0Active` tells whether the controller's
    // Group0 is active. Both are asked each tick.
    OpticalMonitorJobs(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                       const MonitorProcessModel& process, CommandSequencer& sequencer,
                       std::function<std::string()> statePanel, std::function<bool()> group0Active);

    void evaluate(bool omTest) override;
    // One tick of the stability fit.
    void fitTick();
    void holdTick();

    OpticalSignalFit& fit() { return m_fit; }
    LayerTermination& termination() { return m_termination; }
    const OpticalFitTick& lastFit() const { return m_lastFit; }
    const TerminationTick& lastTermination() const { return m_lastTermination; }
    // Fits and evaluations run since construction, for the window to know what is new.
    int fitCount() const { return m_fitCount; }
    int evaluationCount() const { return m_evaluationCount; }
    // Called after each fit and each evaluation; may be empty.
    std::function<void()> onFit, onEvaluation;
    // Stops the layer as the operator's STOP would, with the guard's note; whether it did (may be
    // empty: no guard).
    std::function<bool(const std::string&)> onOverrun;

private:
    bool opticallyTerminated() const;
    // A layer whose quarter wave spans too few samples ends when its crystal reaches the run
    // sheet's thickness, with a note unless the operator was told before it started.
    void endByCrystal(bool omTest);
    double expectedCrystalKA(int row) const;
    bool stoppedByGuard();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    const MonitorProcessModel& m_process;
    CommandSequencer& m_sequencer;
    std::function<std::string()> m_statePanel;
    std::function<bool()> m_group0Active;
    OpticalSignalFit m_fit;
    LayerTermination m_termination;
    CrystalOverrunGuard m_guard;
    OpticalFitTick m_lastFit;
    TerminationTick m_lastTermination;
    int m_fitCount = 0, m_evaluationCount = 0, m_holdTicks = 0;
    int m_unresolvedNoted = 0;
};
