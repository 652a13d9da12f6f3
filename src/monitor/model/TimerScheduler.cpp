/*
 * Keeps named jobs in the order they were added and runs those whose due time has come. Each job
 * carries its own due time on the clock's scale; enabling a job or setting its period counts that
 * time anew from now. A driver asks nextDue when to wake and then calls runDue. Changes are
 * reported through onScheduleChanged, but runDue does not report the due times it moves itself, so
 * the driver must ask nextDue again after each pass.
 */
#include "monitor/model/TimerScheduler.h"

#include <algorithm>
#include <stdexcept>

void TimerScheduler::addJob(const std::string& name, Duration period, std::function<void()> action, bool enabled)
{
    if (period < Duration(1))
        throw std::invalid_argument("Timer job " + name + " needs a period of at least 1 ms");
    const bool taken = std::any_of(m_jobs.begin(), m_jobs.end(), [&name](const Job& j) { return j.name == name; });
    if (taken)
        throw std::invalid_argument("Timer job " + name + " exists already");
    m_jobs.push_back(Job{name, period, std::move(action), enabled, m_clock.now() + period});
    scheduleChanged();
}

TimerScheduler::Job& TimerScheduler::job(const std::string& name)
{
    // Casting const away is sound because this overload is only reached on a non-const scheduler.
    return const_cast<Job&>(static_cast<const TimerScheduler&>(*this).job(name));
}

const TimerScheduler::Job& TimerScheduler::job(const std::string& name) const
{
    for (const Job& j : m_jobs)
        if (j.name == name)
            return j;
    throw std::out_of_range("No timer job " + name);
}

bool TimerScheduler::hasJob(const std::string& name) const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [&name](const Job& j) { return j.name == name; });
}

void TimerScheduler::removeJobsFrom(std::size_t count)
{
    if (count >= m_jobs.size())
        return;
    m_jobs.erase(m_jobs.begin() + std::ptrdiff_t(count), m_jobs.end());
    scheduleChanged();
}

bool TimerScheduler::start(const std::string& name, Duration period)
{
    if (!hasJob(name))
        return false;
    // The period goes first, so enabling counts from the new one. A job already enabled is
    // restarted by setPeriod alone.
    setPeriod(name, period);
    setEnabled(name, true);
    return true;
}

bool TimerScheduler::start(const std::string& name)
{
    if (!hasJob(name))
        return false;
    setEnabled(name, true);
    return true;
}

void TimerScheduler::setEnabled(const std::string& name, bool enabled)
{
    Job& j = job(name);
    // Returning here keeps the due time, so repeated starts cannot push a job back for ever.
    if (j.enabled == enabled)
        return;
    j.enabled = enabled;
    // The due time of a disabled job may be long past; without this it would run at once.
    if (enabled)
        j.due = m_clock.now() + j.period;
    scheduleChanged();
    if (onJobSwitched)
        onJobSwitched(name, enabled);
}

bool TimerScheduler::isEnabled(const std::string& name) const
{
    return job(name).enabled;
}

void TimerScheduler::setPeriod(const std::string& name, Duration period)
{
    if (period < Duration(1))
        throw std::invalid_argument("Timer job " + name + " needs a period of at least 1 ms");
    Job& j = job(name);
    j.period = period;
    j.due = m_clock.now() + period;
    scheduleChanged();
}

TimerScheduler::Duration TimerScheduler::period(const std::string& name) const
{
    return job(name).period;
}

std::optional<TimerScheduler::Duration> TimerScheduler::nextDue() const
{
    std::optional<Duration> next;
    for (const Job& j : m_jobs)
        if (j.enabled && (!next || j.due < *next))
            next = j.due;
    return next;
}

int TimerScheduler::runDue()
{
    const Duration now = m_clock.now();
    // Indexes, not references: an action may add jobs.
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].enabled && m_jobs[i].due <= now)
            due.push_back(i);
    std::stable_sort(due.begin(), due.end(), [this](std::size_t a, std::size_t b) { return m_jobs[a].due < m_jobs[b].due; });

    int run = 0;
    for (const std::size_t i : due) {
        // An earlier action may have removed, disabled or restarted the job.
        if (i >= m_jobs.size() || !m_jobs[i].enabled || m_jobs[i].due > now)
            continue;
        Job& j = m_jobs[i];
        // Moved on before the action runs, so an action that changes its own period or switches
        // itself off has the last word. With a period of 100 and due at 1000, a run at 1030 is
        // next due at 1100; a run at 1250 skips to 1350.
        j.due += j.period;
        if (j.due <= now)
            j.due = now + j.period;
        const auto action = j.action; // the job list may grow while it runs
        if (action)
            action();
        ++run;
    }
    return run;
}

void TimerScheduler::scheduleChanged()
{
    if (onScheduleChanged)
        onScheduleChanged();
}
