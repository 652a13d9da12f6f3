#pragma once

#include <chrono>

// The monitor's time source: milliseconds from an arbitrary start, never going back. The program
// uses the wall clock, tests a virtual clock they advance by hand.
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
