#pragma once

#include "monitor/model/run/OMTestSimulation.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class Clock;
class CommandSequencer;
class MonitorLoopDisplay;
class OpticalLayerEvaluation;
class TimerScheduler;
struct MonitorProcessModel;
struct MonitorState;

// The monitor's heartbeat, one tick per 200 ms of the "MonitorTick" job (on from the start, never
// stopped): the clock, then by precedence the optical-monitor test's simulated deposition, the
// blanked read-outs of a lost link, or the plant values, the layer's progress, the crucible and
// crystal panels, the state and its automatic calibration, and the idle, deposition or pause branch
// with the run's clocks. A depositing, optically terminated layer is handed to the optical
// evaluation each tick. The loop writes no controller item; it acts only by switching jobs.
class MonitorLoop
{
public:
    static constexpr const char* kJob = "MonitorTick";
    static constexpr const char* kChipChangeState = "OM Chip Change / SO Idle Time";
    static constexpr const char* kOMTestDepositState = "Deposit - OM Test";

    MonitorLoop(MonitorState& state, TimerScheduler& scheduler, const Clock& clock, MonitorProcessModel& process,
                CommandSequencer& sequencer, MonitorLoopDisplay& display, OpticalLayerEvaluation& evaluation);

    void MonitorTick();

    OMTestSimulation& simulation() { return m_simulation; }

    // The source's crucible is in position (the controller's input 4 is lit); set by the session.
    std::function<bool()> crucibleInPosition;

    // The remaining time of a timed state in ms (its planned duration less the time it has run),
    // and whether the state is timed.
    bool remainingStateTime(const std::string& state, std::int64_t elapsedMs, std::int64_t& remainingMs) const;

private:
    // A read-out shown and kept in MonitorState::RunPanelTexts.
    void showText(const std::string& control, const std::string& text);
    void omTestTick();
    void linkDownTick();
    void showSourcePanels();
    void showLayerProgress();
    void showCrucibles();
    void showCrystals();
    void armAutoCalibration(const std::string& state);
    void idleTick(const std::string& state);
    void depositTick();
    void pauseTick();
    void showRunClocks();
    void showStateTime(const std::string& state);
    void feedCrystalChart();
    void stopOpticalFit();
    bool crystalTerminated() const;
    void showState(std::int64_t ms, bool elapsedHeading);
    std::int64_t msSince(std::chrono::milliseconds stamp) const;
    std::int64_t msSince(std::chrono::system_clock::time_point stamp) const;

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    MonitorProcessModel& m_process;
    MonitorLoopDisplay& m_display;
    OpticalLayerEvaluation& m_evaluation;
    OMTestSimulation m_simulation;
    // The previous tick ran the optical-monitor test; a test that starts seeds the generator.
    bool m_inOMTest = false;
};
