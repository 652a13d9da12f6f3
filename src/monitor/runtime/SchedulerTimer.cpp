/*
 * Control runs in a loop: arm() turns the scheduler's next due time into a timer wait, the timeout
 * calls fire(), and fire() runs the due work and arms again, while a schedule change enters at
 * arm().
 */
#include "monitor/runtime/SchedulerTimer.h"

#include "monitor/model/Clock.h"
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <cmath>

SchedulerTimer::SchedulerTimer(TimerScheduler& scheduler, const Clock& clock, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SchedulerTimer::fire);
    m_scheduler.onScheduleChanged = [this]() { arm(); };
    arm();
}

SchedulerTimer::~SchedulerTimer()
{
    m_scheduler.onScheduleChanged = nullptr;
}

void SchedulerTimer::arm()
{
    const auto due = m_scheduler.nextDue();
    if (!due) {
        m_timer.stop();
        return;
    }
    // The wait in real time, for a clock that may run faster than real time.
    const double rate = m_clock.rate() > 0.0 ? m_clock.rate() : 1.0;
    // Rounded up so that the timer does not aim before the due time: 5 left at rate 2 waits 3, and
    // an overdue job waits 0.
    const auto wait =
        std::max<long long>(0, static_cast<long long>(std::ceil((*due - m_clock.now()).count() / rate)));
    // The cap of 86,400,000 ms keeps the cast within int; after a capped wait fire() arms again
    // for the rest.
    m_timer.start(static_cast<int>(std::min<long long>(wait, 24LL * 3600 * 1000)));
}

void SchedulerTimer::fire()
{
    m_scheduler.runDue();
    arm();
}
