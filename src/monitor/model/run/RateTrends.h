#pragma once

#include <array>
#include <utility>
#include <vector>

class TimerScheduler;
struct MonitorState;

// The crystal page's rate trend charts (Chart6, Chart7, Chart8: sources X, Y, Z). The window
// implements it; tests record the calls.
class RateTrendDisplay
{
public:
    struct Axis
    {
        double minimum = 0.0;
        double maximum = 10.0;
        double increment = 2.0;
    };
    using Points = std::vector<std::pair<double, double>>;

    virtual ~RateTrendDisplay() = default;
    // Chart 0, 1 or 2 (X, Y, Z) shows exactly these points on this vertical axis.
    virtual void showRateTrend(int chart, const Points& points, const Axis& axis) = 0;
};

// The "RateTrends" job (500 ms, on for the window's life): rolling trends of the last 119 measured
// rates of sources X, Y and Z, drawn at their age in seconds (-59.5 .. -0.5). While a layer's
// optical-monitor set-up runs the trends are reset and then pause for 12 ticks (6 s).
class RateTrends
{
public:
    static constexpr const char* kJob = "RateTrends";
    static constexpr int kSamples = 119;
    static constexpr int kPauseTicks = 13;

    RateTrends(MonitorState& state, TimerScheduler& scheduler, RateTrendDisplay& display);

    void UpdateRateTrends();

    int sampleCount() const { return m_count; }
    int skipCount() const { return m_skip; }
    // The held samples of source k (0 X, 1 Y, 2 Z), oldest first.
    std::vector<double> samples(int k) const;

    // The vertical axis for a series: 0..10 when its largest value is 0, else from half the
    // smallest to 1.5 times the largest in five steps.
    static RateTrendDisplay::Axis autoscale(const RateTrendDisplay::Points& points);

private:
    MonitorState& m_state;
    TimerScheduler& m_scheduler;
    RateTrendDisplay& m_display;
    std::array<std::array<double, kSamples>, 3> m_trend{};
    int m_count = 0;
    int m_skip = 0;
};
