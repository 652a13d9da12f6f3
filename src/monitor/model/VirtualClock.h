#pragma once

#include "monitor/model/Clock.h"

class TimerScheduler;

// A clock that stands still until it is moved, so a run can be driven without waiting.
class VirtualClock : public ManualClock
{
public:
    // Moves the clock forward by the duration, stopping at every due time of the scheduler's jobs
    // and running them there, as real timers would fire over that span.
    void advance(TimerScheduler& scheduler, std::chrono::milliseconds duration);
};
