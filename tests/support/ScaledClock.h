#pragma once

#include "monitor/model/Clock.h"

#include <chrono>

// The monitor's clock running a fixed number of times faster than real time, so that the monitor's
// jobs keep in step with a simulator started with the same time scale.
class ScaledClock : public Clock
{
public:
    explicit ScaledClock(double scale) : m_scale(scale), m_start(std::chrono::steady_clock::now()) {}
    std::chrono::milliseconds now() const override
    {
        const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - m_start;
        return std::chrono::milliseconds(static_cast<long long>(real.count() * m_scale));
    }
    double rate() const override { return m_scale; }
    // The steady clock's reading at which now() was 0: a reading of now() maps back to the
    // machine's monotonic time as start() + now() / scale.
    std::chrono::steady_clock::time_point start() const { return m_start; }

private:
    double m_scale;
    std::chrono::steady_clock::time_point m_start;
};
