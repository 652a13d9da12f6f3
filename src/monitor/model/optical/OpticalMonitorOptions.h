#pragma once

#include "monitor/model/charts/ChartZoomRules.h"

#include <functional>
#include <string>

class CommandSequencer;
class MonitorClients;
class TimerScheduler;
struct MonitorState;
struct OpticalFitSettings;

// The operator's switches on the optical-monitor page: Terminate, cycle counting and automatic
// termination of the current layer, the fit's extrapolation factor, the simulation's signal noise
// and rate disturbance, and the zoom rules of its charts. The switches only set flags; the
// termination rules read them at their next tick.
class OpticalMonitorOptions
{
public:
    // Asks a Yes/No/Cancel warning; true for Yes.
    using Question = std::function<bool(const std::string& text)>;

    static constexpr const char* kCyclesQuestion = "Do you want to Disable Cycle Counting'?";
    static constexpr const char* kAutoQuestion = "Do you want to Disable Auto Termination'?";
    static constexpr int kNoiseChoices = 18;
    static constexpr int kDefaultExtrapolationSteps = 2;

    OpticalMonitorOptions(MonitorState& state, TimerScheduler& scheduler, CommandSequencer& sequencer,
                          MonitorClients& clients);

    // The fit whose extrapolation the factor sets (none: only the values here change).
    void setFitSettings(OpticalFitSettings* settings) { m_fit = settings; }

    // Terminate: ends the current layer now with the end-of-layer sequence; a press while that
    // sequence runs changes nothing. True when the sequence was started.
    bool OM_StopClick();
    // The "Cycles" and "Auto" boxes after a change to `checked`; return whether the box stays
    // checked (a refused clear checks it again).
    bool Skip_CyclesClick(bool checked, const Question& ask);
    bool Auto_TermClick(bool checked, const Question& ask);

    // The extrapolation factor (1 to 6, rounded): the steps, their time and the time shown in ms.
    void SpinE2Change(double value);
    int OMExtrapolationSteps() const { return m_steps; }
    double OMExtrapolationMinutes() const { return m_minutes; }
    // "Polynomial Extrapolation Time [msec]" as shown.
    std::string PolyET() const;

    // The noise choice (item 0 to 17) sets the simulated signal noise; returns the noise in %.
    double RadioGClick(int item);
    static double noisePercent(int item);
    static std::string noiseCaption(int item);

    // The rate-disturbance box: sent to the controller's simulation only while it is in simulation
    // mode (`simulationShown`) and its main group is connected. True when written.
    bool RateDisturbClick(bool checked, bool simulationShown);

    // Zoom rules: the signal chart (left at least 1 in 10 steps, bottom at least 0.05 min in 5) and
    // the Graph chart (left at least 1 in 10, top at least 0.05 in 5, bottom at least 0.5 in 5).
    static AxisScale signalZoomLeft(double minimum, double maximum);
    static AxisScale signalZoomBottom(double minimum, double maximum);
    static AxisScale graphZoomLeft(double minimum, double maximum);
    static AxisScale graphZoomTop(double minimum, double maximum);
    static AxisScale graphZoomBottom(double minimum, double maximum);

    // Sampling interval of the optical monitor's fit [ms].
    static constexpr int kSamplingIntervalMs = 500;

private:
    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    CommandSequencer& m_sequencer;
    MonitorClients& m_clients;
    OpticalFitSettings* m_fit = nullptr;
    int m_steps = kDefaultExtrapolationSteps;
    double m_minutes = kDefaultExtrapolationSteps * kSamplingIntervalMs / 60000.0;
};
