#pragma once

#include <chrono>

// A time source: milliseconds from an arbitrary start, never going back. The programs use the
// wall clock (the simulator a scaled one), tests a clock they move by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    // Clock milliseconds per real millisecond: 1 for the wall clock; a test clock may run faster.
    virtual double rate() const { return 1.0; }
    // The calendar time for the date and time texts of logs; a virtual clock counts from
    // 1 January 2026, 00:00 UTC.
    virtual std::chrono::system_clock::time_point dateTime() const
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)) + now();
    }
};

// Real elapsed time, from a monotonic clock so that setting the computer's time moves no timer.
class WallClock : public Clock
{
public:
    WallClock() : m_start(std::chrono::steady_clock::now()) {}
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     m_start);
    }
    std::chrono::system_clock::time_point dateTime() const override { return std::chrono::system_clock::now(); }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Real elapsed time run a number of times faster (the simulator's time scale). Changing the rate
// keeps the time reached: the clock goes on from there at the new rate.
class ScaledWallClock : public Clock
{
public:
    explicit ScaledWallClock(double rate = 1.0) : m_rate(rate), m_since(std::chrono::steady_clock::now()) {}
    std::chrono::milliseconds now() const override
    {
        const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - m_since;
        return m_base + std::chrono::milliseconds(static_cast<long long>(real.count() * m_rate));
    }
    double rate() const override { return m_rate; }
    void setRate(double rate)
    {
        m_base = now();
        m_since = std::chrono::steady_clock::now();
        m_rate = rate;
    }

private:
    double m_rate;
    std::chrono::steady_clock::time_point m_since;
    std::chrono::milliseconds m_base{0};
};

// A clock that stands still until it is moved, so a run can be driven without waiting.
class ManualClock : public Clock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    double rate() const override { return m_rate; }
    // Moves the clock to the time; a time before the current one is ignored.
    void setNow(std::chrono::milliseconds time)
    {
        if (time > m_now)
            m_now = time;
    }
    // The rate the clock claims (clock ms per real ms) for the parts that count real durations.
    void setRate(double rate) { m_rate = rate; }

private:
    std::chrono::milliseconds m_now{0};
    double m_rate = 1.0;
};
