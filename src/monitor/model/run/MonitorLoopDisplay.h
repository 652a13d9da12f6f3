#pragma once

#include "monitor/model/charts/TimeAxisLadder.h"

#include <array>
#include <chrono>
#include <string>

// The monitor window's side of the monitoring loop: the read-outs it writes. Texts go to controls
// by their window names (Panel35, Rate_X, S1C, JvGHP4, AVLabel165, ...). The window implements it;
// tests record the calls.
class MonitorLoopDisplay
{
public:
    virtual ~MonitorLoopDisplay() = default;

    // The tool bar's date and time.
    virtual void showClock(std::chrono::system_clock::time_point now) = 0;
    virtual void showText(const std::string& control, const std::string& text) = 0;
    // The process-time and state panels turn green (the link or the test is alive).
    virtual void showRunPanelsLive() = 0;
    // The layer's progress bar, 0 to 1000.
    virtual void showProgress(int position) = 0;
    // The optical monitor's slope bar goes to 0.
    virtual void resetSlopeBar() = 0;
    // Crystal k (1 to 4): its LED, frequency and life labels and whether the labels are enabled.
    virtual void showCrystal(int k, bool lit, const std::string& frequency, const std::string& life,
                             bool enabled) = 0;
    // One point on each of the crystal chart's four lines (rate, rate deviation, power, thickness)
    // at x minutes, then the chart's time axis.
    virtual void addCrystalChartPoints(double minutes, const std::array<double, 4>& values) = 0;
    virtual void setCrystalChartAxis(const TimeAxisScale& axis) = 0;
    // The simulated deposition changed the error-analysis grid's row of this layer.
    virtual void showErrorAnalysisRow(int row) = 0;
};
