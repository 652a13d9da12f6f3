#pragma once

#include <functional>
#include <string>

class TimerScheduler;
struct MonitorState;

// The optical monitor's calibration: the percent that 10 V stands for (maximum), that 0 V stands
// for (minimum) and a reference inside them, kept consistent as the operator types; the signal in
// percent of the last reading; and the automatic calibration ("OM_AutoC") the monitoring loop
// arms after a monitor-chip change, which takes the reference from the layer's start signal.
//
// Maximum and minimum go to the monitor state at once, so the status decoding applies them to the
// next reading; Calibrate applies them to the last reading now.
class OpticalMonitorCalibration
{
public:
    static constexpr double kLeastRange = 2.0;      // maximum - minimum, %
    static constexpr double kReferenceMargin = 0.1; // reference to maximum and minimum, %
    static constexpr double kConverterSteps = 4095.0;
    // The edits' values when the monitor window is created.
    static constexpr double kDesignMaximum = 100.0;
    static constexpr double kDesignMinimum = 50.0;
    static constexpr double kDesignReference = 92.0;

    // `startSignalCell` reads the current layer's start-signal cell of the process table
    // ("R=92.00", "T=88.50"; empty without one).
    OpticalMonitorCalibration(MonitorState& state, TimerScheduler& scheduler,
                              std::function<std::string()> startSignalCell);

    // A changed edit: the corrected value it must show (its limits 0 to 100, the reference 0.01 to
    // 100, apply on top).
    double OM_MaxSChange(double typed);
    double OM_MinSChange(double typed);
    double OM_SetSChange(double typed);

    // Calibrate: the signal of the last reading with the current limits.
    void OM_CalibClick();
    // The automatic calibration: reference from the start-signal cell, then Calibrate; the job ends
    // after this one attempt. A cell without a number leaves reference and calibration as they are.
    void OM_AutoCTimer();

    double maximum() const;
    double minimum() const;
    double reference() const { return m_reference; }
    // One converter step in percent, "0.000" (" " before the first calibration).
    const std::string& resolutionText() const { return m_resolution; }
    // The signal of the last calibration, "0.00" (" " before the first).
    const std::string& signalText() const { return m_signal; }

    // Called after every change of the edits' values or of the displays; may be empty.
    std::function<void()> onChanged;

private:
    void changed();

    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    std::function<std::string()> m_startSignalCell;
    double m_reference = kDesignReference;
    std::string m_resolution = " ";
    std::string m_signal = " ";
};
