#pragma once

#include "monitor/model/Clock.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The monitor's timers without Qt: named jobs, each with a period and an enabled flag, run when
// due by whoever drives the scheduler (one QTimer in the program, a virtual clock in tests).
//
// An enabled job is due one period after it was enabled, and then every period after its last
// due time. Enabling a job that is already enabled changes nothing; changing the period of an
// enabled job restarts it from now. A job that is run late is not run again for the periods it
// missed: its next due time is one period after now.
class TimerScheduler
{
public:
    using Duration = std::chrono::milliseconds;

    explicit TimerScheduler(const Clock& clock) : m_clock(clock) {}

    // Adds a job; throws std::invalid_argument for a name already taken or a period below 1 ms.
    void addJob(const std::string& name, Duration period, std::function<void()> action, bool enabled = false);

    bool hasJob(const std::string& name) const;
    // The number of jobs added so far, and the removal of every job added after the first
    // `count`: a part that goes before the scheduler takes its jobs with it.
    std::size_t jobCount() const { return m_jobs.size(); }
    void removeJobsFrom(std::size_t count);
    // Enables a job and sets its period when the job exists; jobs of parts not yet set up are
    // left alone. True when the job exists.
    bool start(const std::string& name, Duration period);
    bool start(const std::string& name);

    // Throw std::out_of_range for a name that is not a job.
    void setEnabled(const std::string& name, bool enabled);
    bool isEnabled(const std::string& name) const;
    void setPeriod(const std::string& name, Duration period);
    Duration period(const std::string& name) const;

    // The earliest due time of the enabled jobs; empty when none is enabled.
    std::optional<Duration> nextDue() const;

    // Runs every enabled job that is due at the clock's time, in order of due time (jobs due at
    // the same time in the order they were added). A job disabled by an earlier one in the same
    // pass does not run. Returns the number of jobs run.
    int runDue();

    // Called after every change of the schedule (a job added, enabled, disabled, its period set)
    // so that a driver can re-arm its timer; may be empty.
    std::function<void()> onScheduleChanged;
    // Called when a job is enabled or disabled (not when it is added or removed); may be empty.
    std::function<void(const std::string& name, bool enabled)> onJobSwitched;

private:
    struct Job
    {
        std::string name;
        Duration period{0};
        std::function<void()> action;
        bool enabled = false;
        Duration due{0};
    };

    Job& job(const std::string& name);
    const Job& job(const std::string& name) const;
    void scheduleChanged();

    const Clock& m_clock;
    std::vector<Job> m_jobs;
};
