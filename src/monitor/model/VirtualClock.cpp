#include "monitor/model/VirtualClock.h"

#include "monitor/model/TimerScheduler.h"

void VirtualClock::setNow(std::chrono::milliseconds time)
{
    if (time > m_now)
        m_now = time;
}

void VirtualClock::advance(TimerScheduler& scheduler, std::chrono::milliseconds duration)
{
    const auto end = m_now + duration;
    for (auto due = scheduler.nextDue(); due && *due <= end; due = scheduler.nextDue()) {
        setNow(*due);
        scheduler.runDue();
    }
    setNow(end);
}
