#pragma once

#include <chrono>
#include <string>

class Clock;
class HostCheck;
class LinkDisplay;
class MonitorClients;
struct MonitorState;

// The controller link's watchdog and the switching of the controller's groups.
//
// Every 500 ms the watchdog decides whether the link is up: the controller answers the network
// check (up to three tries), the controller's group 0 is connected, the serial heartbeat link is
// up and the heartbeat counter moved within the last eight ticks. It keeps the link indicator and
// the connection log, and mirrors the manual panel's mode into the controller's "Select Manual"
// flag. A lost link does not end the run: the run's flags stay, the state reads "Time Out" and
// supervision goes on when the link returns. A frozen heartbeat keeps the link down until the
// counter moves again. When the controller's server went away (its client closed), the watchdog
// reopens the client with group 0 once the controller answers again; the client's failures are
// logged with their cause and retried the same way, also before the link was ever up. A link held
// down by the serial heartbeat port alone is logged and shown once with the port's problem. A server
// that sends frames the client cannot take is tried again only after a pause that doubles with each
// such failure (1 s up to 30 s) until the link is up again.
//
// Every 500 ms the switching keeps either the configuration groups (1, 2) or the process groups
// (3 to 6) connected, by whether the controller holds the computer's configuration.
class LinkWatchdog
{
public:
    LinkWatchdog(MonitorState& state, MonitorClients& clients, HostCheck& network, const Clock& clock,
                 LinkDisplay& display, std::string controllerAddress);

    static constexpr std::chrono::milliseconds kFirstRetryPause{1000};
    static constexpr std::chrono::milliseconds kLongestRetryPause{30000};

    // One tick of the watchdog job.
    void tick();
    // One tick of the group switching job.
    void switchGroups();
    // The controller's client failed or lost its connection for the cause: logged and shown once
    // per cause until the link is up again; the watchdog's ticks retry the connection.
    void clientFailed(const std::string& cause);

private:
    enum class Cause
    {
        None,
        NoEcho,
        GroupNotConnected,
        HeartbeatFrozen,
        SerialLink,
    };
    bool pingController();
    void linkUp();
    void linkDown(Cause cause);
    void selectManualHandshake();
    void reopenClient(bool reachable);
    void reportSerialProblem(bool logIt);
    // Every group a run writes (layer, process) is connected.
    bool processGroupsConnected() const;

    MonitorState& m_state;
    MonitorClients& m_clients;
    HostCheck& m_network;
    const Clock& m_clock;
    LinkDisplay& m_display;
    std::string m_address;
    // The heartbeat counter value found frozen; the link stays down while it holds.
    bool m_frozen = false;
    long long m_frozenCounter = 0;
    bool m_reopening = false;
    // The pause before the next reopening after a faulty server's failures, and when it ends.
    std::chrono::milliseconds m_retryPause{0};
    std::chrono::milliseconds m_retryAt{0};
};
