#pragma once

#include "monitor/model/link/LinkWatchdog.h"
#include "monitor/model/link/MonitorClients.h"
#include "monitor/model/link/StatusDecoder.h"

#include <string>

class HostCheck;
class LinkDisplay;
class StatusDisplay;

// The monitor's link runtime as one piece: the clients set up by the communication mode, and the
// scheduler's jobs over them: the status decoding (200 ms, always on), the link watchdog (500 ms,
// started by the first heartbeat) and the group switching (500 ms, always on).
class MonitorJobs
{
public:
    static constexpr const char* kStatusJob = "StatusDecoding";
    static constexpr const char* kWatchdogJob = StatusDecoder::kWatchdogJob;
    static constexpr const char* kGroupSwitchJob = "GroupSwitch";

    MonitorJobs(MonitorState& state, TimerScheduler& scheduler, const Clock& clock, OpcClient& controller,
                OpcClient& companion, OpcClient& remote, HostCheck& network, StatusDisplay& statusDisplay,
                LinkDisplay& linkDisplay, const std::string& controllerAddress);

    MonitorClients& clients() { return m_clients; }
    StatusDecoder& decoder() { return m_decoder; }
    LinkWatchdog& watchdog() { return m_watchdog; }

private:
    MonitorClients m_clients;
    StatusDecoder m_decoder;
    LinkWatchdog m_watchdog;
};
