/*
 * Twice a second, shifts the newest measured rate of three sources into fixed arrays and redraws
 * their charts from them. One sample count serves the three arrays, so they advance together. The
 * constructor registers the update as a job that captures this object, which must therefore
 * outlive the job's last run.
 */
#include "monitor/model/run/RateTrends.h"

#include "monitor/model/JobNames.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>

using namespace std::chrono_literals;

RateTrends::RateTrends(MonitorState& state, TimerScheduler& scheduler, RateTrendDisplay& display)
    : m_state(state), m_scheduler(scheduler), m_display(display)
{
    m_scheduler.addJob(
        kJob, 500ms, [this] { UpdateRateTrends(); }, true);
}

std::vector<double> RateTrends::samples(int k) const
{
    const auto& trend = m_trend[static_cast<std::size_t>(k)];
    return {trend.begin(), trend.begin() + m_count};
}

RateTrendDisplay::Axis RateTrends::autoscale(const RateTrendDisplay::Points& points)
{
    if (points.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(
        points.begin(), points.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Without this, a series of zeros would give an axis of no height. Otherwise, rates from 2 to
    // 4 give 1 to 6 in steps of 1.
    if (hi->second == 0.0)
        return {};
    const double maximum = 1.5 * hi->second;
    const double minimum = 0.5 * lo->second;
    return {minimum, maximum, (maximum - minimum) / 5.0};
}

void RateTrends::UpdateRateTrends()
{
    // The counter runs from 1 to 13 over 12 skipped ticks; the following tick clears it and
    // samples again at once.
    if (m_skip > 0 && m_skip < kPauseTicks) {
        ++m_skip;
        return;
    }
    if (m_skip == kPauseTicks)
        m_skip = 0;

    // A layer's optical-monitor set-up: empty charts and trends, then a pause.
    if (m_scheduler.hasJob(job::kOpticalLayerSetup) && m_scheduler.isEnabled(job::kOpticalLayerSetup)) {
        for (auto& trend : m_trend)
            trend.fill(0.0);
        for (int k = 0; k < 3; ++k)
            m_display.showRateTrend(k, {}, {});
        // Set on each tick that still finds the set-up enabled, so the pause counts from the last
        // of them.
        m_skip = 1;
        m_state.Status.SourceRateMeasured = {0.0, 0.0, 0.0};
        return;
    }

    const auto& rates = m_state.Status.SourceRateMeasured;
    if (m_count < kSamples) {
        ++m_count;
    } else {
        // Dropping the oldest sample frees the last slot, which the newest rate then takes.
        for (auto& trend : m_trend)
            std::move(trend.begin() + 1, trend.end(), trend.begin());
    }
    for (std::size_t k = 0; k < 3; ++k)
        m_trend[k][static_cast<std::size_t>(m_count - 1)] = rates[k];

    for (int k = 0; k < 3; ++k) {
        RateTrendDisplay::Points points;
        points.reserve(static_cast<std::size_t>(m_count));
        for (int i = 1; i <= m_count; ++i)
            points.emplace_back((i - m_count - 1) / 2.0,
                                m_trend[static_cast<std::size_t>(k)][std::size_t(i - 1)]);
        m_display.showRateTrend(k, points, autoscale(points));
    }
}
