#pragma once

#include "monitor/model/Clock.h"

class TimerScheduler;

// A clock that stands still until it is moved, so a run can be driven without waiting.
class VirtualClock : public Clock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    // Moves the clock to the time; a time before the current one is ignored.
    void setNow(std::chrono::milliseconds time);

    // Moves the clock forward by the duration, stopping at every due time of the scheduler's jobs
    // and running them there, as real timers would fire over that span.
    void advance(TimerScheduler& scheduler, std::chrono::milliseconds duration);

private:
    std::chrono::milliseconds m_now{0};
};
