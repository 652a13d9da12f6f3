#pragma once

class Clock;
class CommandSequencer;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The simulated deposition of the optical-monitor test, one 200 ms tick at a time: a rate drawn
// around the layer's set point, the thickness it builds, the layer clock, the layer's row of the
// error-analysis grid, the simulated signal's job ("OMTestSignal") every second tick, and the end of a
// crystal-terminated layer at its target. The row bookkeeping also serves the controller's own
// simulation mode.
class OMTestSimulation
{
public:
    // A crystal layer ends once it is this close to its target [kA].
    static constexpr double kCrystalEndMarginKA = 0.00004;

    OMTestSimulation(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                     MonitorProcessModel& process, CommandSequencer& sequencer);

    // Seeds the run's generator once for a run: from the state's seed when it is set, else from
    // the clock.
    void seedRun();
    // A rate [A/s] drawn uniformly in steps of 0.0001 from the set point less the variation up to,
    // not including, the set point plus the variation.
    double drawRate();
    // One tick of a depositing layer: rate, thickness (rate / 5000 kA), layer clock, the row, and the
    // end of a crystal-terminated layer, which stops at its target within the tick.
    void depositTick();
    // The layer's error-analysis row from the thickness and the signal; every second call starts the
    // simulated signal's job.
    void recordErrorAnalysis();

private:
    static constexpr int kTickMs = 200;

    bool crystalTerminated() const;
    void endCrystalLayer();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    MonitorProcessModel& m_process;
    CommandSequencer& m_sequencer;
};
