/*
 * Steps the clock from one due time to the next, asking nextDue afresh because actions may change
 * the schedule.
 */
#include "monitor/model/VirtualClock.h"

#include "monitor/model/TimerScheduler.h"

void VirtualClock::advance(TimerScheduler& scheduler, std::chrono::milliseconds duration)
{
    const auto end = now() + duration;
    for (auto due = scheduler.nextDue(); due && *due <= end; due = scheduler.nextDue()) {
        setNow(*due);
        scheduler.runDue();
    }
    setNow(end);
}
