/*
 * Counts scheduler ticks between asking for data and building the summary; press() both starts the
 * count and ends it, and tick() ends it by calling press() itself, so an early second press builds
 * through the same path.
 */
#include "monitor/model/reports/SummaryTablesJob.h"

#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

using namespace std::chrono_literals;

SummaryTablesJob::SummaryTablesJob(MonitorState& state, TimerScheduler& scheduler,
                                   std::function<void()> startSystem1, std::function<void()> build)
    : m_state(state), m_scheduler(scheduler), m_startSystem1(std::move(startSystem1)), m_build(std::move(build))
{
    m_scheduler.addJob(kJob, 100ms, [this] { tick(); });
}

bool SummaryTablesJob::running() const
{
    return m_scheduler.isEnabled(kJob);
}

void SummaryTablesJob::press()
{
    if (!running()) {
        m_ticks = 0;
        m_scheduler.setEnabled(kJob, true);
        return;
    }
    // Off before the build, so that no further tick presses again for this count.
    m_scheduler.setEnabled(kJob, false);
    if (m_build)
        m_build();
}

void SummaryTablesJob::tick()
{
    ++m_ticks;
    if (m_ticks == 1) {
        if (m_state.LinkUp) {
            if (m_startSystem1)
                m_startSystem1();
        } else {
            // With the link down there is no answer to wait for: the next tick counts 5 and
            // builds.
            m_ticks = 4;
        }
    }
    // The job is still enabled here, so press() takes its build branch instead of restarting the
    // count.
    if (m_ticks >= 5 && m_ticks <= 9)
        press();
}
