#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The time axis of the crystal and optical-monitor charts for a deposition time: 0 to a maximum with
// five steps, in minutes up to 60 and in hours beyond. The charts' points stay in minutes; an hour
// axis shows them divided by minutesPerUnit (60).
struct TimeAxisScale
{
    double maximum = 0.0;
    double increment = 0.0;
    std::string title;
    double minutesPerUnit = 1.0;
};

// The axis for `depositMs`; empty (the axis stays as it is) while the time is 0 or less. Each step
// of the ladder holds up to 90 % of its maximum.
std::optional<TimeAxisScale> timeAxisFor(std::int64_t depositMs);

// The axis for a layer expected to deposit for `expectedMs` and deposited for `elapsedMs` so far:
// it spans the longer of the two, in finer steps (0.1 to 2.5 minutes) below the ladder's first, so
// that a layer of seconds fills the chart. With no expectation (0 or less) it is timeAxisFor().
std::optional<TimeAxisScale> timeAxisForLayer(std::int64_t elapsedMs, std::int64_t expectedMs);
