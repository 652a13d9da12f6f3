/*
 * Wires the monitor's link runtime together: clients, status decoder and watchdog are built over
 * one shared state, and periodic scheduler jobs then drive them. The jobs and the failure hook
 * capture this object, so it must stay where it is for as long as they can run.
 */
#include "monitor/model/link/MonitorJobs.h"

#include "monitor/model/MonitorState.h"
#include "monitor/model/TimerScheduler.h"

using namespace std::chrono_literals;

MonitorJobs::MonitorJobs(MonitorState& state, TimerScheduler& scheduler, const Clock& clock,
                         OpcClient& controller, OpcClient& companion, OpcClient& remote, HostCheck& network,
                         StatusDisplay& statusDisplay, LinkDisplay& linkDisplay,
                         const std::string& controllerAddress)
    : m_clients(state, scheduler, clock, controller, companion, remote),
      m_decoder(state, scheduler, clock, statusDisplay),
      m_watchdog(state, m_clients, network, clock, linkDisplay, controllerAddress)
{
    m_clients.setUp();
    // A failed or lost controller connection is shown with its cause and retried by the watchdog.
    if (state.CommMode == 0)
        controller.onFailure = [this, &scheduler](const std::string& cause) {
            // The cause is handed over before the job starts, so no watchdog tick can run ahead of
            // it.
            m_watchdog.clientFailed(cause);
            scheduler.start(kWatchdogJob);
        };
    scheduler.addJob(
        kStatusJob, 200ms, [this] { m_decoder.tick(); }, true);
    scheduler.addJob(
        kWatchdogJob, 500ms, [this] { m_watchdog.tick(); }, false);
    scheduler.addJob(
        kGroupSwitchJob, 500ms, [this] { m_watchdog.switchGroups(); }, true);
}
