/*
 * Picks the time axis of a chart from a deposition time. Both functions walk an ascending table
 * and take the first entry that still holds the time; the layer version tries finer steps first
 * and hands longer spans to the plain one.
 */
#include "monitor/model/charts/TimeAxisLadder.h"

#include <algorithm>
#include <array>

namespace {

// The limit is in milliseconds for both units, at 0.9 of the maximum: 2.5 min gives 135'000, 1.5 h
// gives 4'860'000.
struct Step
{
    std::int64_t upToMs;
    double maximum;
    bool hours;
};

constexpr std::array<Step, 22> kLadder = {{
    {135'000, 2.5, false},     {189'000, 3.5, false},     {270'000, 5, false},      {405'000, 7.5, false},
    {540'000, 10, false},      {675'000, 12.5, false},    {810'000, 15, false},     {1'080'000, 20, false},
    {1'350'000, 25, false},    {1'620'000, 30, false},    {1'890'000, 35, false},   {2'160'000, 40, false},
    {2'700'000, 50, false},    {3'240'000, 60, false},    {4'860'000, 1.5, true},   {6'480'000, 2, true},
    {8'100'000, 2.5, true},    {9'720'000, 3, true},      {12'960'000, 4, true},    {16'200'000, 5, true},
    {24'300'000, 7.5, true},   {32'400'000, 10, true},
}};

TimeAxisScale scale(double maximum, bool hours)
{
    return {maximum, maximum / 5.0, hours ? "Time [hour]" : "Time [min]", hours ? 60.0 : 1.0};
}

} // namespace

std::optional<TimeAxisScale> timeAxisFor(std::int64_t depositMs)
{
    if (depositMs <= 0)
        return std::nullopt;
    // The first match wins, so the ladder must stay ascending: 200'000 ms passes 189'000 and gets
    // 5 minutes in steps of 1.
    for (const Step& step : kLadder)
        if (depositMs <= step.upToMs)
            return scale(step.maximum, step.hours);
    return scale(20, true);
}

std::optional<TimeAxisScale> timeAxisForLayer(std::int64_t elapsedMs, std::int64_t expectedMs)
{
    if (expectedMs <= 0)
        return timeAxisFor(elapsedMs);
    // With 20 s elapsed of 40 s expected, 40'000 ms exceeds 27'000 but not 54'000, giving a
    // 1-minute axis.
    const std::int64_t spanMs = std::max(elapsedMs, expectedMs);
    if (spanMs > kLadder.front().upToMs)
        return timeAxisFor(spanMs);
    // Each step holds up to 90 % of its maximum, as the ladder's do.
    for (const double minutes : {0.1, 0.25, 0.5, 1.0, 1.5, 2.0})
        if (static_cast<double>(spanMs) <= 0.9 * minutes * 60000.0)
            return scale(minutes, false);
    return scale(kLadder.front().maximum, false);
}
