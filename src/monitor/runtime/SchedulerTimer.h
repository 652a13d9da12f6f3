#pragma once

#include <QObject>
#include <QTimer>

class Clock;
class TimerScheduler;

// Drives a timer scheduler in the program: one single-shot QTimer armed for the scheduler's next
// due time, re-armed after every run and every change of the schedule.
class SchedulerTimer : public QObject
{
    Q_OBJECT
public:
    SchedulerTimer(TimerScheduler& scheduler, const Clock& clock, QObject* parent = nullptr);
    ~SchedulerTimer() override;

    // Whether a run is pending (some job is enabled).
    bool isArmed() const { return m_timer.isActive(); }

private:
    void arm();
    void fire();

    TimerScheduler& m_scheduler;
    const Clock& m_clock;
    QTimer m_timer;
};
